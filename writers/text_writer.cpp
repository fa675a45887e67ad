// Plain text: a line per paragraph, tabs as tabs, leading blanks as they
// came; or, with a width, paragraphs wrapped as a reader of text reads them.
#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "writers/formats.h"
#include "reader/sink.h"
#include "writers/support.h"

namespace totalword::writers {

using namespace totalword::reader;

namespace {

// Raised and lowered runs are written as shownText gives them.
constexpr unsigned kRaisedLowered = kSuperscript | kSubscript;

// Plain UTF-8 text: a line per paragraph, tabs kept, a form feed per page break.
class TextWriter final : public DocumentSink {
public:
    TextWriter(std::ostream& out, WritingOptions options);

private:
    void paragraph(const Paragraph& paragraph) override;
    void pageBreak() override;
    bool documentEnd(const DocumentEnd& end, std::string& error) override;
    void writeWrapped(const Paragraph& paragraph);
    void writeTabbed(const ParagraphSettings& settings, const std::vector<std::string>& segments, unsigned firstIndent,
                     unsigned restIndent, unsigned lineEnd);

    std::ostream& out_;
    WritingOptions options_;
};

// Columns of the wrapped text: column 0 stands one inch from the left page
// edge, where the layouts' usual margin is, and a column is a tenth of an
// inch (the format's own columns).
constexpr std::int32_t kColumnTwips = 144;
constexpr std::int32_t kWrapOrigin = 1440;
constexpr unsigned kNarrowest = 10;  // columns a paragraph keeps, whatever its indents

unsigned columnsOf(std::int32_t twips) {
    return twips <= kWrapOrigin ? 0u : static_cast<unsigned>((twips - kWrapOrigin) / kColumnTwips);
}

TextWriter::TextWriter(std::ostream& out, WritingOptions options)
    : out_(out), options_(std::move(options)) {}

// Straight into the stream's buffer; a short write marks the stream bad,
// and a stream that is not good takes nothing more, as with its own output
// operations.
void TextWriter::paragraph(const Paragraph& paragraph) {
    if (options_.width != 0) {
        writeWrapped(paragraph);
        return;
    }
    std::streambuf* buffer = out_.rdbuf();
    if (buffer == nullptr || !out_.good()) {
        out_.setstate(std::ios::failbit);
        return;
    }
    using Traits = std::streambuf::traits_type;
    // Text that follows the text before it in memory goes out with it: the
    // runs and tabs of a paragraph as the reader made it are its bytes in
    // order, so that mostly a paragraph is one write, or a few around its
    // raised and lowered runs.
    bool written = true;
    std::string_view pending;
    auto flush = [&] {
        const auto size = static_cast<std::streamsize>(pending.size());
        written = written && buffer->sputn(pending.data(), size) == size;
        pending = {};
    };
    auto write = [&](std::string_view text) {
        if (text.empty()) return;
        if (!pending.empty() && pending.data() + pending.size() == text.data()) {
            pending = {pending.data(), pending.size() + text.size()};
            return;
        }
        flush();
        pending = text;
    };
    const std::string_view bytes = paragraph.bytes();
    const std::less<const char*> before;
    std::string shown;
    bool first = true;
    for (const Segment& segment : paragraph.segments) {
        if (!first) {
            // The tab's own byte when it is the next of the paragraph's.
            const char* next = pending.data() + pending.size();
            const bool inBytes = !pending.empty() && !before(next, bytes.data()) && before(next, bytes.data() + bytes.size());
            write(inBytes && *next == '\t' ? std::string_view(next, 1) : std::string_view("\t"));
        }
        first = false;
        for (const Run& run : segment.runs) {
            const std::string* text = (run.style.attributes & kRaisedLowered) != 0 ? shownText(run, shown) : nullptr;
            if (text == nullptr) {
                write(run.text);
                continue;
            }
            write(*text);
            flush();  // before the buffer is used again
        }
    }
    flush();
    written = written && !Traits::eq_int_type(buffer->sputc('\n'), Traits::eof());
    if (!written) out_.setstate(std::ios::badbit);
}

// Columns of the text from the layout's stops: where a tab at `column`
// goes (the stop after it; past the last, the default ones every half inch
// from the stops' origin) and how that stop aligns the text after it.
TabStop nextStop(const ParagraphSettings& settings, unsigned column) {
    const std::int32_t pen = kWrapOrigin + static_cast<std::int32_t>(column) * kColumnTwips;
    for (const TabStop& tab : settings.tabs) {
        if (settings.tabOrigin + tab.position > pen) {
            TabStop stop = tab;
            stop.position += settings.tabOrigin;
            return stop;
        }
    }
    TabStop stop;
    stop.position = settings.tabOrigin + ((pen - settings.tabOrigin) / kDefaultTabInterval + 1) * kDefaultTabInterval;
    return stop;
}

// A paragraph's text split at blanks: each word with the blanks before it
// (more than one where the document put them), which a line start drops.
struct Word {
    std::size_t gap;
    std::string text;
};

std::vector<Word> wordsOf(const std::string& text) {
    std::vector<Word> words;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = std::min(text.find_first_not_of(' ', at), text.size());
        if (start == text.size()) break;
        const std::size_t end = std::min(text.find(' ', start), text.size());
        words.push_back(Word{start - at, text.substr(start, end - start)});
        at = end;
    }
    return words;
}

// Where a stop of this kind starts a text `width` columns wide whose
// alignment character (decimal stops) is `before` columns in.
unsigned alignedStart(TabKind kind, unsigned stopColumn, std::size_t width, std::size_t before) {
    std::size_t back = 0;
    switch (kind) {
        case TabKind::Left: back = 0; break;
        case TabKind::Right: back = width; break;
        case TabKind::Centre: back = width / 2; break;
        case TabKind::Decimal: back = before; break;
    }
    return back >= stopColumn ? 0u : static_cast<unsigned>(stopColumn - back);
}

}  // namespace

// The paragraph's words filled into lines that end at the layout's right
// margin or at the width, whichever comes first, less its indents; each
// line set by the paragraph's alignment (a justified paragraph's last line
// is left-aligned). A word longer than a line stands on a line of its own.
// A paragraph with tabs is laid out by its stops instead (tabbedLines).
void TextWriter::writeWrapped(const Paragraph& paragraph) {
    const ParagraphSettings& settings = paragraph.settings;
    const unsigned lineEnd = std::min<unsigned>(options_.width, columnsOf(kPageWidth - settings.right));
    auto lineWidth = [&](unsigned indent) { return indent + kNarrowest <= lineEnd ? lineEnd - indent : kNarrowest; };
    const unsigned firstIndent = paragraph.continuation ? columnsOf(settings.left) : columnsOf(settings.firstLine);
    const unsigned restIndent = columnsOf(settings.left);

    std::vector<std::string> segments;
    std::string shown;
    for (const Segment& segment : paragraph.segments) {
        std::string& text = segments.emplace_back();
        for (const Run& run : segment.runs) {
            const std::string* converted = shownText(run, shown);
            text += converted != nullptr ? std::string_view(*converted) : run.text;
        }
    }
    if (segments.size() > 1) {
        writeTabbed(settings, segments, firstIndent, restIndent, std::max(lineEnd, restIndent + kNarrowest));
        return;
    }

    // Leading blanks stay on the first line.
    const std::string& text = segments.front();
    const std::size_t lead = std::min(text.find_first_not_of(' '), text.size());
    const std::vector<Word> words = wordsOf(text);
    std::string out;
    if (words.empty()) {
        out_ << '\n';
        return;
    }
    std::size_t next = 0;
    bool firstLine = true;
    while (next < words.size()) {
        const unsigned indent = firstLine ? firstIndent : restIndent;
        const std::size_t available = lineWidth(indent);
        std::size_t used = firstLine ? lead : 0;
        std::size_t end = next;
        while (end < words.size()) {
            const std::size_t needed = used + (end > next ? words[end].gap : 0) + characterCount(words[end].text);
            if (end > next && needed > available) break;
            used = needed;
            ++end;
        }
        const bool last = end == words.size();
        const std::size_t gaps = end - next - 1;
        const std::size_t slack = available > used ? available - used : 0;
        std::size_t pad = 0;
        std::string line(firstLine ? lead : 0, ' ');
        const bool justify = settings.alignment == Alignment::Justified && !last && gaps > 0;
        for (std::size_t w = next; w < end; ++w) {
            if (w > next) {
                const std::size_t gap = w - next - 1;  // which gap, from 0
                line.append(words[w].gap + (justify ? slack / gaps + (gap < slack % gaps ? 1 : 0) : 0), ' ');
            }
            line += words[w].text;
        }
        if (settings.alignment == Alignment::Right) pad = slack;
        if (settings.alignment == Alignment::Centre) pad = slack / 2;
        out.append(indent + pad, ' ');
        out += line;
        out += '\n';
        next = end;
        firstLine = false;
    }
    out_ << out;
}

// A paragraph with tabs, as the HTML page sets it: the text after each tab
// starts at, ends at, is centred on, or has its decimal character at the
// layout's next stop, never over the text before it (one blank at least
// between them). Where the text after a tab does not fit, it wraps at its
// blanks and goes on below its own start (a column of a table), or at the
// left indent when that column leaves no room; text that the stop would put
// past the line's end goes to the next line first, and starts that line
// when the stop is past its end too. The stops set the
// columns, so the paragraph's alignment does not apply.
void TextWriter::writeTabbed(const ParagraphSettings& settings, const std::vector<std::string>& segments,
                             unsigned firstIndent, unsigned restIndent, unsigned lineEnd) {
    std::string out;
    std::string line(firstIndent, ' ');
    unsigned written = firstIndent;  // columns of line
    unsigned column = firstIndent;   // where the next text goes
    bool lineHasText = false;
    auto breakLine = [&](unsigned indent) {
        out += line;
        out += '\n';
        line.assign(indent, ' ');
        written = column = indent;
        lineHasText = false;
    };
    for (std::size_t k = 0; k < segments.size(); ++k) {
        const std::string& text = segments[k];
        const std::vector<Word> words = wordsOf(text);
        unsigned hang = restIndent;  // where the segment's wrapped lines start
        if (k != 0) {
            const std::size_t width = characterCount(text);
            for (int attempt = 0; attempt < 2; ++attempt) {
                const TabStop stop = nextStop(settings, column);
                const unsigned stopColumn = columnsOf(stop.position);
                const std::size_t point = stop.kind == TabKind::Decimal ? text.find(stop.alignChar) : std::string::npos;
                const std::size_t before = point == std::string::npos ? width : characterCount(text.substr(0, point));
                const unsigned earliest = lineHasText ? column + 1 : column;
                unsigned start = std::max(alignedStart(stop.kind, stopColumn, width, before), earliest);
                const std::size_t first = words.empty() ? 0 : words.front().gap + characterCount(words.front().text);
                if (start + first > lineEnd) {
                    if (attempt == 0 && lineHasText) {
                        breakLine(restIndent);
                        continue;
                    }
                    // A stop past the end of a line of its own: the text starts the line.
                    if (!lineHasText) start = earliest;
                }
                column = start;
                break;
            }
            hang = column;
        }
        for (std::size_t w = 0; w < words.size(); ++w) {
            const std::size_t length = characterCount(words[w].text);
            std::size_t gap = words[w].gap;
            if (lineHasText && column + gap + length > lineEnd) {
                breakLine(hang + length <= lineEnd ? hang : restIndent);
                gap = 0;
            }
            column += static_cast<unsigned>(gap);
            if (column > written) line.append(column - written, ' ');
            line += words[w].text;
            column += static_cast<unsigned>(length);
            written = column;
            lineHasText = true;
        }
        // Blanks that end a segment still move the next tab's start.
        if (!text.empty() && text.back() == ' ' && !words.empty())
            column += static_cast<unsigned>(text.size() - text.find_last_not_of(' ') - 1);
    }
    if (!lineHasText) line.clear();
    out += line;
    out += '\n';
    out_ << out;
}

// Paragraphs end with their line feed, so the form feed starts a line.
void TextWriter::pageBreak() { out_.put(options_.pageBreaks ? '\f' : '\n'); }

bool TextWriter::documentEnd(const DocumentEnd&, std::string& error) {
    return FlushOutput(out_, "the text", error);
}

std::unique_ptr<DocumentSink> MakeTextWriter(std::ostream& out, const WritingOptions& options) {
    return std::make_unique<TextWriter>(out, options);
}

}  // namespace totalword::writers
