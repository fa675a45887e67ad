// The HTML page. Every length is in points (twips / 20), measured on a page
// of the document's own width, so that the geometry does not depend on the
// window. The face is monospaced: at 12 points one character is one of the
// format's tenth-of-an-inch columns.
//
// Tabs are placed at the layout's stops: the text between tabs is set in
// inline boxes of explicit widths, so that a left stop's text starts at the
// stop, a right stop's ends at it, a centre stop's is centred on it and a
// decimal stop has its alignment character at it, whatever the face's exact
// advance. The choice of stop (the first one past the end of the text
// before the tab) uses the face's nominal advance, 0.6 em, and so does the
// breaking of a tabbed paragraph into lines where text before a tab wraps:
// the page then has explicit line breaks, so that every tab is placed on the
// line it stands on.
#include <charconv>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "writers/formats.h"
#include "reader/sink.h"
#include "writers/support.h"

namespace totalword::writers {

using namespace totalword::reader;

namespace {

enum class BoxAlign { Left, Right, Centre };

// One piece of a tabbed line: a gap (the tab) and a box of text.
struct Piece {
    bool tabBefore = false;
    double gap = 0;     // twips from the end of the piece before
    double width = 0;   // twips
    BoxAlign align = BoxAlign::Left;
    bool flowing = false;  // the line's last text, left to wrap freely
    // The segment's runs where the piece is a whole segment, else its own
    // (the halves of a segment cut at a decimal stop's character, a line's
    // share of text that wraps).
    const std::vector<Run>* segment = nullptr;
    std::vector<Run> own{};
    bool breakBefore = false;  // the piece starts a new line, at the paragraph's left indent
    const std::vector<Run>& runs() const { return segment != nullptr ? *segment : own; }
};

// The style attribute of the paragraph written last and what it was made
// from: paragraphs mostly follow one like them, whose numbers need not be
// formatted again.
struct ParagraphStyleMemo {
    bool made = false;
    std::int32_t left = 0, right = 0, indent = 0;
    std::uint32_t lineHeight = 0;
    unsigned fontSize = 0;
    Alignment alignment = Alignment::Left;
    std::string attribute;
};

// One standalone HTML5 page set in a monospaced face, every position in points.
class HtmlWriter final : public DocumentSink {
public:
    HtmlWriter(std::ostream& out, WritingOptions options);

private:
    void paragraph(const Paragraph& paragraph) override;
    void pageBreak() override;
    bool documentEnd(const DocumentEnd& end, std::string& error) override;
    void furnitureLine(const FurnitureCommand&, const Paragraph&, const PageFurniture& inForce) override {
        furniture_.take(inForce);
    }
    void writeHead();
    void openPage();
    void closePage();
    // The paragraph's element, on the end of html.
    void paragraphHtml(std::string& html, const Paragraph& paragraph);
    std::string furnitureBand(FurnitureKind kind);

    std::ostream& out_;
    WritingOptions options_;
    bool headWritten_ = false;
    bool pageOpen_ = false;
    bool breakPending_ = false;  // a page break written since the last page closed
    unsigned pageNumber_ = 0;    // of the page open or closed last, from 1
    // The headers and footers of the open page, and the CSS page name that
    // prints them (empty: the document's plain page).
    PageFurniture pageFurniture_;
    std::string pageName_;
    unsigned namedVersion_ = 0;  // the furniture pageName_ was made for
    unsigned pageNames_ = 0;
    FurnitureInForce furniture_;
    std::string html_;  // the paragraph being written
    ParagraphStyleMemo styleMemo_;
    std::vector<Piece> pieces_;  // the tabbed paragraph's, kept for the next
    std::vector<std::vector<Run>> spareRuns_;  // the run lists of pieces written
};

}  // namespace

namespace {

constexpr double kAdvancePerPoint = 12.0;  // twips per character per point of font size

// A length in twips as CSS points, without needless digits, on the end of out.
void appendPoints(std::string& out, double twips) {
    // Whole twips (every length the filter gives) have at most two
    // decimals as points: written without printf, whose float formatting
    // was a fifth of a small page's time.
    if (twips == std::floor(twips) && std::fabs(twips) < 1e15) {
        const auto whole = static_cast<long long>(twips);
        const unsigned long long size = whole < 0 ? 0ULL - static_cast<unsigned long long>(whole)
                                                  : static_cast<unsigned long long>(whole);
        char text[32];  // made whole, then one append
        char* at = text;
        if (whole < 0) *at++ = '-';
        const auto [end, failed] = std::to_chars(at, text + 24, size / 20);
        (void)failed;  // 20 digits always fit
        at = end;
        const auto hundredths = static_cast<unsigned>(size % 20) * 5;
        if (hundredths != 0) {
            *at++ = '.';
            *at++ = static_cast<char>('0' + hundredths / 10);
            if (hundredths % 10 != 0) *at++ = static_cast<char>('0' + hundredths % 10);
        }
        *at++ = 'p', *at++ = 't';
        out.append(text, at);
        return;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", twips / 20.0);
    std::string text(buffer);
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    out += text;
    out += "pt";
}

// The characters that need a reference in text and attribute values.
constexpr ByteSet kNeedsReference = ByteSetOf("&<>\"");

void escape(std::string& out, std::string_view text) {
    AppendMarking(out, text, kNeedsReference, [](std::string& to, char c) {
        to += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : "&quot;";
    });
}

double widthOf(const std::vector<Run>& runs) {
    double width = 0;
    for (const Run& run : runs) width += static_cast<double>(characterCount(run.text)) * run.style.fontSize * kAdvancePerPoint;
    return width;
}

// The inline elements of one character style, outermost first.
struct Element {
    unsigned attribute;
    const char* open;
    const char* close;
};
constexpr Element kElements[] = {
    {kBold, "<b>", "</b>"},          {kItalic, "<i>", "</i>"},         {kUnderline, "<u>", "</u>"},
    {kStrike, "<s>", "</s>"},        {kSuperscript, "<sup>", "</sup>"}, {kSubscript, "<sub>", "</sub>"},
};

// The elements of every combination of attributes, opened (outermost
// first) or closed: a run's tags are two appends.
struct Tags {
    std::array<char, 32> bytes{};
    std::size_t size = 0;
    constexpr void add(const char* tag) {
        while (*tag != 0) bytes[size++] = *tag++;
    }
    std::string_view view() const { return {bytes.data(), size}; }
};
constexpr std::array<Tags, 64> TagsOf(bool open) {
    std::array<Tags, 64> all{};
    for (unsigned attributes = 0; attributes < 64; ++attributes) {
        for (std::size_t k = 0; k < std::size(kElements); ++k) {
            const Element& element = kElements[open ? k : std::size(kElements) - 1 - k];
            if (attributes & element.attribute) all[attributes].add(open ? element.open : element.close);
        }
    }
    return all;
}
constexpr std::array<Tags, 64> kOpenTags = TagsOf(true);
constexpr std::array<Tags, 64> kCloseTags = TagsOf(false);

// A run larger than its paragraph's text makes its line grow: the layout's
// line pitch at the run's size (single spacing at 24 points is 24 points),
// so that the run neither overlaps the lines around it nor is cut at a page
// end. Smaller runs keep the paragraph's pitch. (The span of the size last
// met is kept for the runs after it.)
void writeRuns(std::string& out, const std::vector<Run>& runs, const ParagraphSettings& settings) {
    constexpr std::string_view kCommandOpen = "<span class=\"cmd\">";
    constexpr std::string_view kSpanClose = "</span>";
    const unsigned paragraphSize = settings.fontSize;
    unsigned sizeSpanFor = 0;  // the size sizeSpan is for; 0: none made
    char sizeSpan[96];
    std::size_t sizeSpanLength = 0;
    for (const Run& run : runs) {
        if (run.style.command) out += kCommandOpen;
        if (run.style.fontSize != paragraphSize) {
            if (run.style.fontSize != sizeSpanFor) {
                std::string span = "<span style=\"font-size:";
                appendPoints(span, run.style.fontSize * 20.0);
                if (run.style.fontSize > paragraphSize && settings.lineHeight != 0 && paragraphSize != 0) {
                    span += ";line-height:";
                    appendPoints(span, static_cast<double>(settings.lineHeight) * run.style.fontSize / paragraphSize);
                }
                span += "\">";
                if (span.size() > sizeof sizeSpan) {
                    out += span;  // never so long; not kept
                    sizeSpanFor = 0;
                } else {
                    std::memcpy(sizeSpan, span.data(), span.size());
                    sizeSpanLength = span.size();
                    sizeSpanFor = run.style.fontSize;
                }
            }
            if (sizeSpanFor == run.style.fontSize) out.append(sizeSpan, sizeSpanLength);
        }
        const unsigned attributes = run.style.attributes & 63u;
        out += kOpenTags[attributes].view();
        escape(out, run.text);
        out += kCloseTags[attributes].view();
        if (run.style.fontSize != paragraphSize) out += kSpanClose;
        if (run.style.command) out += kSpanClose;
    }
}

// Cuts runs before the first `mark` character: the text ahead of it goes to
// `before`, the mark and the rest to `after`. False when there is no mark.
bool splitAt(const std::vector<Run>& runs, char mark, std::vector<Run>& before, std::vector<Run>& after) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::size_t at = runs[i].style.command ? std::string::npos : runs[i].text.find(mark);
        if (at == std::string::npos) continue;
        before.assign(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(i));
        if (at > 0) before.push_back(Run{runs[i].style, runs[i].text.substr(0, at)});
        after.push_back(Run{runs[i].style, runs[i].text.substr(at)});
        after.insert(after.end(), runs.begin() + static_cast<std::ptrdiff_t>(i) + 1, runs.end());
        return true;
    }
    return false;
}

// The stop a tab reaches from `pen`: the first past it, else the next
// default stop. Positions here are from the left page edge.
TabStop nextStop(const ParagraphSettings& settings, double pen) {
    for (const TabStop& stop : settings.tabs) {
        if (stop.position + settings.tabOrigin > pen) {
            TabStop reached = stop;
            reached.position += settings.tabOrigin;
            return reached;
        }
    }
    TabStop stop;
    const double steps = std::floor((pen - settings.tabOrigin) / kDefaultTabInterval) + 1;
    stop.position = settings.tabOrigin + static_cast<std::int32_t>(steps) * kDefaultTabInterval;
    return stop;
}

bool isLeadByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Run lists of pieces laid out before, emptied, for new pieces to take
// instead of allocating their own.
using SpareRuns = std::vector<std::vector<Run>>;

// The runs from character place (run, byte) `from` to `to`, in `slice`
// (emptied first).
void sliceRuns(const std::vector<Run>& runs, std::size_t fromRun, std::size_t fromByte, std::size_t toRun,
               std::size_t toByte, std::vector<Run>& slice) {
    slice.clear();
    for (std::size_t i = fromRun; i <= toRun && i < runs.size(); ++i) {
        const std::size_t begin = i == fromRun ? fromByte : 0;
        const std::size_t end = i == toRun ? toByte : runs[i].text.size();
        if (end > begin) slice.push_back(Run{runs[i].style, runs[i].text.substr(begin, end - begin)});
    }
}

// Text that flows from `x`, wrapped as the browser wraps pre-wrap text: after
// spaces (which hang at a line's end), a word wider than a whole line cut
// where it reaches the right margin, a word that does not fit after the text
// already on the line moved whole to the next. The parts, a line each, go on
// the end of pieces (the first after the tab `gap`); the pen's place after
// the last part is returned.
double flowText(const std::vector<Run>& runs, double x, double gap, bool tabBefore, bool lineEmpty, double lineLeft,
                double lineEnd, std::vector<Piece>& pieces, SpareRuns* spare) {
    constexpr double kSlack = 0.5;  // twips: rounding never wraps a line that fits
    std::size_t partRun = 0, partByte = 0;     // where the line's part starts
    double partX = x;                          // and where on the line
    double used = 0, content = 0;              // its advance, and without trailing spaces
    bool haveBreak = false;                    // a break after spaces in this part
    std::size_t breakRun = 0, breakByte = 0;
    double breakUsed = 0, breakContent = 0;
    bool afterSpace = false;
    bool first = true;
    auto emit = [&](std::size_t toRun, std::size_t toByte, double width) {
        Piece piece;
        piece.tabBefore = first && tabBefore;
        piece.gap = first ? gap : 0;
        piece.breakBefore = !first;
        piece.width = width;
        if (spare != nullptr && !spare->empty()) {
            piece.own = std::move(spare->back());
            spare->pop_back();
        }
        sliceRuns(runs, partRun, partByte, toRun, toByte, piece.own);
        pieces.push_back(std::move(piece));
        first = false;
    };
    // Every length here is a whole number of half twips, which doubles hold
    // exactly: `used > roomBefore` is partX + used + advance > lineEnd + kSlack.
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::string_view text = runs[i].text;
        const double advance = runs[i].style.fontSize * kAdvancePerPoint;
        double roomBefore = lineEnd + kSlack - partX - advance;
        for (std::size_t b = 0; b < text.size(); ++b) {
            const char c = text[b];
            if (!isLeadByte(c)) continue;
            if (c == ' ') {
                used += advance;
                afterSpace = true;
                continue;
            }
            if (afterSpace && used > 0) {
                haveBreak = true, breakRun = i, breakByte = b, breakUsed = used, breakContent = content;
            }
            afterSpace = false;
            if (used <= roomBefore) {
                used += advance;
                content = used;
                continue;
            }
            while (partX + used + advance > lineEnd + kSlack) {
                if (haveBreak) {
                    emit(breakRun, breakByte, breakContent);
                    partRun = breakRun, partByte = breakByte;
                    used -= breakUsed;
                    content = used;  // no spaces since the break
                } else if (lineEmpty && used > 0) {
                    emit(i, b, content);  // a word wider than the line: cut
                    partRun = i, partByte = b;
                    used = content = 0;
                } else if (!lineEmpty) {
                    emit(partRun, partByte, 0);  // nothing of it fits after what is on the line
                } else {
                    break;  // one character wider than the line: it stands alone
                }
                partX = lineLeft;
                lineEmpty = true;
                haveBreak = false;
                if (partX + used + advance <= lineEnd + kSlack) break;
            }
            roomBefore = lineEnd + kSlack - partX - advance;
            used += advance;
            content = used;
        }
    }
    emit(runs.size() - 1, runs.empty() ? 0 : runs.back().text.size(), used);
    return partX + used;
}

// Lays out the segments of a paragraph with tabs, line by line: every tab
// goes to the first stop past the pen on the line where it stands (or the
// next default stop), and a tab that reaches past the right margin goes to
// the next line and to its first stop there. When `lastFlows`, text after
// the last tab that starts at a left stop is left to the browser to wrap.
void layOutTabs(const Paragraph& paragraph, bool lastFlows, std::vector<Piece>& pieces, SpareRuns* spare = nullptr) {
    const ParagraphSettings& settings = paragraph.settings;
    const double lineStart = paragraph.continuation ? settings.left : settings.firstLine;
    const double lineLeft = settings.left;
    const double lineEnd = kPageWidth - settings.right;
    double x = lineStart;  // where the last box ends
    bool lineEmpty = true;
    bool breakPending = false;
    const std::size_t last = paragraph.segments.size() - 1;
    for (std::size_t k = 0; k <= last; ++k) {
        const std::vector<Run>& runs = paragraph.segments[k].runs;
        const double width = widthOf(runs);
        const std::size_t before = pieces.size();
        if (k == 0) {
            if (x + width <= lineEnd + 0.5 || (last == 0 && lastFlows)) {
                pieces.push_back(Piece{false, 0, width, BoxAlign::Left, false, &runs});
                x += width;
            } else {
                x = flowText(runs, x, 0, false, true, lineLeft, lineEnd, pieces, spare);
            }
            lineEmpty = width == 0 && pieces.size() == before + 1;
            continue;
        }
        TabStop stop = nextStop(settings, x);
        if (stop.position > lineEnd && !lineEmpty) {
            breakPending = true;
            x = lineLeft;
            lineEmpty = true;
            stop = nextStop(settings, x);
        }
        const double at = stop.position;
        std::vector<Run> beforeMark, afterMark;
        const bool decimal = stop.kind == TabKind::Decimal && splitAt(runs, stop.alignChar, beforeMark, afterMark);
        double start = at;
        switch (stop.kind) {
            case TabKind::Left: start = at; break;
            case TabKind::Right: start = at - width; break;
            case TabKind::Centre: start = at - width / 2; break;
            case TabKind::Decimal: start = at - (decimal ? widthOf(beforeMark) : width); break;
        }
        if (start < x) start = x;  // text never runs back over the text before it
        bool boxed = stop.kind != TabKind::Left;
        if (boxed && start + width > lineEnd) {
            // Figures keep their alignment character on a decimal stop
            // within the line, what follows it running into the right
            // margin (a column of figures lines up); other aligned text that
            // would run past the margin ends at it. Text that cannot do
            // either flows from where the stop puts it.
            const bool markAtStop = decimal && start == at - widthOf(beforeMark) && at <= lineEnd &&
                                    start + width <= kPageWidth;
            if (!markAtStop) {
                if (lineEnd - width >= x) start = lineEnd - width;
                else boxed = false;
            }
        }
        if (boxed) {
            if (decimal && start == at - widthOf(beforeMark)) {
                const double beforeWidth = widthOf(beforeMark);
                pieces.push_back(Piece{true, start - x, beforeWidth, BoxAlign::Right, false, nullptr, std::move(beforeMark)});
                // What runs into the margin overflows its box: the line's
                // boxes never outgrow it, so the browser keeps them on one line.
                const double afterWidth = std::min(width - beforeWidth, std::max(0.0, lineEnd - at));
                pieces.push_back(Piece{false, 0, afterWidth, BoxAlign::Left, false, nullptr, std::move(afterMark)});
            } else {
                const BoxAlign align = stop.kind == TabKind::Centre ? BoxAlign::Centre : BoxAlign::Right;
                pieces.push_back(Piece{true, start - x, width, align, false, &runs});
            }
            x = start + width;
        } else if (k == last && lastFlows) {
            pieces.push_back(Piece{true, start - x, width, BoxAlign::Left, true, &runs});
        } else if (start + width <= lineEnd + 0.5) {
            pieces.push_back(Piece{true, start - x, width, BoxAlign::Left, false, &runs});
            x = start + width;
        } else {
            x = flowText(runs, start, start - x, true, false, lineLeft, lineEnd, pieces, spare);
        }
        if (breakPending) pieces[before].breakBefore = true;
        breakPending = false;
        lineEmpty = false;
    }
}

// The paragraph's style attribute, when it needs one, on the end of out.
void appendParagraphStyle(std::string& out, const Paragraph& paragraph, ParagraphStyleMemo& memo) {
    const ParagraphSettings& settings = paragraph.settings;
    const std::int32_t indent = paragraph.continuation ? 0 : settings.firstLine - settings.left;
    if (memo.made && memo.left == settings.left && memo.right == settings.right && memo.indent == indent &&
        memo.lineHeight == settings.lineHeight && memo.fontSize == settings.fontSize && memo.alignment == settings.alignment) {
        out += memo.attribute;
        return;
    }
    memo.made = true;
    memo.left = settings.left, memo.right = settings.right, memo.indent = indent;
    memo.lineHeight = settings.lineHeight, memo.fontSize = settings.fontSize, memo.alignment = settings.alignment;
    const std::size_t from = out.size();
    bool any = false;
    auto add = [&](const char* property) {
        out += any ? ";" : " style=\"";
        any = true;
        out += property;
        out += ':';
    };
    if (settings.left != 0) add("margin-left"), appendPoints(out, settings.left);
    if (settings.right != 0) add("margin-right"), appendPoints(out, settings.right);
    if (indent != 0) add("text-indent"), appendPoints(out, indent);
    switch (settings.alignment) {
        case Alignment::Left: break;
        case Alignment::Right: add("text-align"), out += "right"; break;
        case Alignment::Centre: add("text-align"), out += "center"; break;
        case Alignment::Justified: add("text-align"), out += "justify"; break;
    }
    if (settings.lineHeight != 0) add("line-height"), appendPoints(out, settings.lineHeight);
    if (settings.fontSize != kDefaultFontSize) add("font-size"), appendPoints(out, settings.fontSize * 20.0);
    if (any) out += '"';
    memo.attribute.assign(out, from);
}

// The document's monospaced face, for the page and its printed margin boxes.
#define TOTALWORD_FACE "font-family: \"TotalWord Mono\", \"Liberation Mono\", \"DejaVu Sans Mono\", \"Courier New\", Courier, monospace; font-size: 12pt;"

// Liberation Mono's advance is 1229/2048 em, a little over the 0.6 em of a
// column: a line that fills its layout's width would run over it by a
// fraction of a point and wrap a word early. "TotalWord Mono" is the face
// scaled to 0.6 em exactly (size-adjust 0.6 / (1229/2048)).
#define TOTALWORD_FACE_RULE(weight, style, name) \
    "@font-face { font-family: \"TotalWord Mono\"; font-weight: " weight "; font-style: " style \
    "; src: local(\"" name "\"); size-adjust: 99.98373%; }\n"

constexpr const char* kStyleSheet = TOTALWORD_FACE_RULE("normal", "normal", "Liberation Mono")
    TOTALWORD_FACE_RULE("bold", "normal", "Liberation Mono Bold")
    TOTALWORD_FACE_RULE("normal", "italic", "Liberation Mono Italic")
    TOTALWORD_FACE_RULE("bold", "italic", "Liberation Mono Bold Italic")
    "@font-face { font-family: \"TotalWord Fine\"; src: local(\"Liberation Mono\"); size-adjust: 8.331978%; unicode-range: U+A0; }\n"
    R"(html { background: #fff; color: #000; }
body { margin: 0; }
.page { width: 612pt; margin: 0 auto; padding: 36pt 0; )" TOTALWORD_FACE R"( }
.furniture { color: #444; }
.furniture.header { border-bottom: 1px solid #ccc; margin-bottom: 12pt; }
.furniture.footer { border-top: 1px solid #ccc; margin-top: 12pt; }
p { margin: 0; text-indent: 0; white-space: pre-wrap; overflow-wrap: break-word; }
.tab, .seg { display: inline-block; white-space: pre; text-indent: 0; text-align: left; vertical-align: baseline; }
.seg.right { text-align: right; }
.seg.centre { text-align: center; }
sup, sub { font-size: 58%; line-height: 0; }
sup { vertical-align: 0.6em; }
sub { vertical-align: -0.2em; }
.cmd { color: #666; background: #eee; }
hr.page-break { break-before: page; page-break-before: always; border: 0; border-top: 1px dashed #888; margin: 6pt 0; }
@page { size: 612pt 792pt; margin: 72pt 0; }
@media print { .page { padding: 0; } hr.page-break { border: 0; margin: 0; } .furniture { display: none; } }
)";

// Text in a CSS string: what could end the string or the style sheet is
// written as an escape.
constexpr ByteSet kCssStringMarked = ByteSetOf("\"\\<>\n\t");

void cssStringText(std::string& out, std::string_view text) {
    AppendMarking(out, text, kCssStringMarked, [](std::string& to, char c) {
        switch (c) {
            case '"': to += "\\22 "; break;
            case '\\': to += "\\5C "; break;
            case '<': to += "\\3C "; break;
            case '>': to += "\\3E "; break;
            case '\n': to += "\\A "; break;
            default: to += "\\9 "; break;  // a tab
        }
    });
}

// A printed header or footer line is placed in its margin box by spaces, the
// face being monospaced, and the part of a column left over by fine spaces:
// U+00A0 in "TotalWord Fine", the face at a twelfth of its size (a margin
// box holds one string, so no element can carry a line's margins).
constexpr int kFineSteps = 12;

// The printed header or footer lines of one page side, in one margin box as
// wide as the paper: each line where its paragraph puts it (its margins,
// indent, alignment and tab stops), the lines stacked in order, wrapped at
// the right margin as on screen. One face, size and pitch for the box: the
// first line's (a line of other sizes is placed by its own).
void marginBox(std::string& css, const std::vector<Paragraph>& lines, bool top) {
    const Paragraph* model = nullptr;
    for (const Paragraph& line : lines)
        if (line.hasContent()) {
            model = &line;
            break;
        }
    if (model == nullptr) return;
    const unsigned size = model->settings.fontSize;
    const double advance = size * kAdvancePerPoint;
    const double fine = advance / kFineSteps;
    std::string content;
    double pen = 0;  // twips from the paper's left edge, on the line being written
    auto padTo = [&](double target) {
        if (target <= pen) return;
        auto spaces = static_cast<long>(std::floor((target - pen) / advance + 1e-9));
        auto steps = static_cast<long>((target - pen - static_cast<double>(spaces) * advance) / fine + 0.5);
        if (steps >= kFineSteps) ++spaces, steps = 0;
        content.append(static_cast<std::size_t>(spaces), ' ');
        for (long i = 0; i < steps; ++i) content += "\\A0 ";
        pen += static_cast<double>(spaces) * advance + static_cast<double>(steps) * fine;
    };
    std::string shown;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) content += "\\A ";
        pen = 0;
        if (!lines[i].hasContent()) continue;
        const Paragraph& line = lines[i];
        std::vector<Piece> pieces;
        layOutTabs(line, false, pieces);
        const ParagraphSettings& settings = line.settings;
        const double lineEnd = kPageWidth - settings.right;
        // Row by row: where its text ends, then each piece's text where the
        // row's alignment shifts it, as it shifts a line box.
        std::size_t from = 0;
        double rowStart = line.continuation ? settings.left : settings.firstLine;
        while (from < pieces.size()) {
            std::size_t to = from + 1;
            while (to < pieces.size() && !pieces[to].breakBefore) ++to;
            double x = rowStart, end = rowStart;
            for (std::size_t k = from; k < to; ++k) {
                x += pieces[k].gap + pieces[k].width;
                if (!pieces[k].runs().empty()) end = x;
            }
            double shift = 0;
            if (end < lineEnd && settings.alignment == Alignment::Right) shift = lineEnd - end;
            if (end < lineEnd && settings.alignment == Alignment::Centre) shift = (lineEnd - end) / 2;
            x = rowStart + shift;
            for (std::size_t k = from; k < to; ++k) {
                x += pieces[k].gap;
                padTo(x);
                x += pieces[k].width;
                for (const Run& run : pieces[k].runs()) {
                    const std::string* text = shownText(run, shown);
                    std::string plain(text != nullptr ? std::string_view(*text) : run.text);
                    // The document's own no-break spaces are spaces here: the fine ones are the box's.
                    for (std::size_t at; (at = plain.find("\xC2\xA0")) != std::string::npos;) plain.replace(at, 2, " ");
                    cssStringText(content, plain);
                    pen += static_cast<double>(characterCount(plain)) * advance;
                }
            }
            if (to < pieces.size()) content += "\\A ", pen = 0;
            rowStart = settings.left;
            from = to;
        }
    }
    css += top ? " @top-center { content: \"" : " @bottom-center { content: \"";
    css += content;
    css += "\"; width: 612pt; box-sizing: border-box; margin: 0; padding: 0; text-align: left; white-space: pre; vertical-align: ";
    css += top ? "bottom" : "top";
    css += "; font-family: \"TotalWord Fine\", \"TotalWord Mono\", \"Liberation Mono\", \"DejaVu Sans Mono\", monospace; font-size: ";
    appendPoints(css, size * 20.0);
    css += "; line-height: ";
    if (model->settings.lineHeight != 0) appendPoints(css, model->settings.lineHeight);
    else css += "normal";
    css += "; }";
}

// The bytes a data URL keeps as they are: letters, digits and the marks a
// URL allows unescaped; every other byte is written %XX.
bool keptInUrl(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-._~!$'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

HtmlWriter::HtmlWriter(std::ostream& out, WritingOptions options) : out_(out), options_(std::move(options)) {}

void HtmlWriter::writeHead() {
    if (headWritten_) return;
    headWritten_ = true;
    std::string head = "<!DOCTYPE html>\n<html lang=\"und\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta name=\"generator\" content=\"totalword\">\n<title>";
    escape(head, options_.title.empty() ? std::string("TotalWord document") : validUtf8(options_.title));
    head += "</title>\n<style>\n";
    head += kStyleSheet;
    head += "</style>\n</head>\n<body>\n";
    out_ << head;
}

// A page opens at its first paragraph, with the headers and footers in
// force then. On screen they are bands at the top and the bottom of the
// page's box; in print, the margin boxes of a named page (odd pages are
// right pages, the first page one of them).
void HtmlWriter::openPage() {
    if (pageOpen_) return;
    writeHead();
    const PageFurniture& furniture = *furniture_.lines;
    if (furniture.empty()) {
        pageName_.clear();
    } else if (pageName_.empty() || namedVersion_ != furniture_.version) {
        pageName_ = "furniture" + std::to_string(++pageNames_);
        namedVersion_ = furniture_.version;
        std::string css;
        for (bool even : {false, true}) {
            css += "@page " + pageName_ + (even ? ":left {" : ":right {");
            marginBox(css, furniture.of(FurnitureKind::Header, even), true);
            marginBox(css, furniture.of(FurnitureKind::Footer, even), false);
            css += " }\n";
        }
        // The page's rules come as the document does, so they cannot be in
        // the head's style sheet: a style sheet link, which may stand in the
        // body, carries them (a data URL: the page stays one file).
        std::string link = "<link rel=\"stylesheet\" href=\"data:text/css;charset=utf-8,";
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (const char c : css) {
            const auto byte = static_cast<unsigned char>(c);
            if (keptInUrl(byte)) {
                link += c;
            } else {
                link += '%';
                link += kHex[byte >> 4];
                link += kHex[byte & 15];
            }
        }
        link += "\">\n";
        out_ << link;
    }
    pageFurniture_ = furniture;
    ++pageNumber_;
    const std::string named = pageName_.empty() ? std::string() : " style=\"page:" + pageName_ + "\"";
    if (breakPending_) out_ << "<hr class=\"page-break\"" << named << ">\n";
    breakPending_ = false;
    out_ << "<div class=\"page\"" << named << ">\n" << furnitureBand(FurnitureKind::Header);
    pageOpen_ = true;
}

void HtmlWriter::closePage() {
    if (!pageOpen_) return;
    out_ << furnitureBand(FurnitureKind::Footer) << "</div>\n";
    pageOpen_ = false;
}

std::string HtmlWriter::furnitureBand(FurnitureKind kind) {
    const std::vector<Paragraph>& lines = pageFurniture_.of(kind, pageNumber_ % 2 == 0);
    if (lines.empty()) return {};
    std::string html = kind == FurnitureKind::Header ? "<div class=\"furniture header\">\n" : "<div class=\"furniture footer\">\n";
    for (const Paragraph& line : lines) paragraphHtml(html, line);
    return html + "</div>\n";
}

// Each paragraph is made in one buffer kept for the next.
void HtmlWriter::paragraph(const Paragraph& paragraph) {
    openPage();
    html_.clear();
    paragraphHtml(html_, paragraph);
    out_.write(html_.data(), static_cast<std::streamsize>(html_.size()));
}

void HtmlWriter::paragraphHtml(std::string& html, const Paragraph& paragraph) {
    html += "<p";
    appendParagraphStyle(html, paragraph, styleMemo_);
    html += '>';
    const ParagraphSettings& settings = paragraph.settings;
    std::vector<Piece>& pieces = pieces_;
    for (Piece& piece : pieces)
        if (piece.own.capacity() != 0) {
            piece.own.clear();
            spareRuns_.push_back(std::move(piece.own));
        }
    pieces.clear();
    if (!paragraph.hasContent()) {
        html += "<br>";  // an empty line keeps its height
    } else if (paragraph.segments.size() == 1) {
        writeRuns(html, paragraph.segments.front().runs, settings);
    } else {
        layOutTabs(paragraph, true, pieces, &spareRuns_);
        for (const Piece& piece : pieces) {
            if (piece.breakBefore) html += "<br>";
            if (piece.tabBefore) {
                html += "<span class=\"tab\" style=\"width:";
                appendPoints(html, piece.gap);
                html += "\">\t</span>";
            }
            if (piece.flowing) {
                writeRuns(html, piece.runs(), settings);
                continue;
            }
            if (piece.runs().empty() && piece.width == 0) continue;
            html += "<span class=\"seg";
            if (piece.align == BoxAlign::Right) html += " right";
            if (piece.align == BoxAlign::Centre) html += " centre";
            html += "\" style=\"width:";
            appendPoints(html, piece.width);
            html += "\">";
            writeRuns(html, piece.runs(), settings);
            html += "</span>";
        }
    }
    html += "</p>\n";
}

// A page ends at the break; a page with nothing on it still is one.
void HtmlWriter::pageBreak() {
    if (!options_.pageBreaks) return;
    openPage();
    closePage();
    breakPending_ = true;
}

bool HtmlWriter::documentEnd(const DocumentEnd&, std::string& error) {
    if (pageNumber_ == 0) openPage();
    closePage();
    if (breakPending_) out_ << "<hr class=\"page-break\">\n";
    out_ << "</body>\n</html>\n";
    return FlushOutput(out_, "the HTML page", error);
}

std::unique_ptr<DocumentSink> MakeHtmlWriter(std::ostream& out, const WritingOptions& options) {
    return std::make_unique<HtmlWriter>(out, options);
}

}  // namespace totalword::writers
