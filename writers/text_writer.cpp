// Plain text: a line per paragraph, tabs as tabs, leading blanks as they
// came; or, with a width, paragraphs wrapped as a reader of text reads them.
#include <algorithm>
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

// Plain UTF-8 text: a line per paragraph, tabs kept, a form feed per page break.
class TextWriter final : public DocumentSink {
public:
    TextWriter(std::ostream& out, WritingOptions options);

private:
    void paragraph(const Paragraph& paragraph) override;
    void pageBreak() override;
    bool documentEnd(const DocumentEnd& end, std::string& error) override;
    void writeWrapped(const Paragraph& paragraph);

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

}  // namespace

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
    bool written = true;
    bool first = true;
    std::string shown;
    for (const Segment& segment : paragraph.segments) {
        if (!first) written = written && !Traits::eq_int_type(buffer->sputc('\t'), Traits::eof());
        first = false;
        for (const Run& run : segment.runs) {
            const std::string* converted = run.style.attributes == 0 ? nullptr : shownText(run, shown);
            const std::string& text = converted != nullptr ? *converted : run.text;
            const auto size = static_cast<std::streamsize>(text.size());
            written = written && buffer->sputn(text.data(), size) == size;
        }
    }
    written = written && !Traits::eq_int_type(buffer->sputc('\n'), Traits::eof());
    if (!written) out_.setstate(std::ios::badbit);
}

// The paragraph's words filled into lines of the width less its indents,
// each line set by the paragraph's alignment (a justified paragraph's last
// line is left-aligned). Tabs advance to the layout's next stop (a left
// stop, the default ones every half inch past the last); a word longer than
// a line stands on a line of its own.
void TextWriter::writeWrapped(const Paragraph& paragraph) {
    const ParagraphSettings& settings = paragraph.settings;
    const unsigned width = options_.width;
    const unsigned rightIndent = columnsOf(settings.right);  // the right indent counts from the right page edge alike
    auto lineWidth = [&](unsigned indent) {
        const unsigned taken = indent + rightIndent;
        return taken + kNarrowest <= width ? width - taken : kNarrowest;
    };
    const unsigned firstIndent = paragraph.continuation ? columnsOf(settings.left) : columnsOf(settings.firstLine);
    const unsigned restIndent = columnsOf(settings.left);

    // The text with tabs expanded, in columns from the first line's indent.
    std::string text;
    std::string shown;
    std::size_t column = 0;
    for (std::size_t k = 0; k < paragraph.segments.size(); ++k) {
        if (k != 0) {
            const std::int32_t pen = static_cast<std::int32_t>(kWrapOrigin + (firstIndent + column) * kColumnTwips);
            std::int32_t stop = 0;
            for (const TabStop& tab : settings.tabs) {
                if (settings.tabOrigin + tab.position > pen) {
                    stop = settings.tabOrigin + tab.position;
                    break;
                }
            }
            if (stop == 0) stop = settings.tabOrigin + ((pen - settings.tabOrigin) / kDefaultTabInterval + 1) * kDefaultTabInterval;
            const std::size_t target = columnsOf(stop) > firstIndent ? columnsOf(stop) - firstIndent : column + 1;
            const std::size_t blanks = target > column ? target - column : 1;
            text.append(blanks, ' ');
            column += blanks;
        }
        for (const Run& run : paragraph.segments[k].runs) {
            const std::string* converted = shownText(run, shown);
            const std::string& piece = converted != nullptr ? *converted : run.text;
            text += piece;
            column += characterCount(piece);
        }
    }

    // Leading blanks stay on the first line; words are split at blanks,
    // each with the blanks before it (more than one where a tab or the
    // document put them), which a line start drops.
    struct Word {
        std::size_t gap;
        std::string text;
    };
    const std::size_t lead = std::min(text.find_first_not_of(' '), text.size());
    std::vector<Word> words;
    for (std::size_t at = lead; at < text.size();) {
        const std::size_t start = std::min(text.find_first_not_of(' ', at), text.size());
        if (start == text.size()) break;
        const std::size_t end = std::min(text.find(' ', start), text.size());
        words.push_back(Word{start - at, text.substr(start, end - start)});
        at = end;
    }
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

// Paragraphs end with their line feed, so the form feed starts a line.
void TextWriter::pageBreak() { out_.put(options_.pageBreaks ? '\f' : '\n'); }

bool TextWriter::documentEnd(const DocumentEnd&, std::string& error) {
    return FlushOutput(out_, "the text", error);
}

std::unique_ptr<DocumentSink> MakeTextWriter(std::ostream& out, const WritingOptions& options) {
    return std::make_unique<TextWriter>(out, options);
}

}  // namespace totalword::writers
