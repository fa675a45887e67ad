// The HTML page. Every length is in points (twips / 20), measured on a page
// of the document's own width, so that the geometry does not depend on the
// window. The face is monospaced: at 12 points one character is one of the
// format's tenth-of-an-inch columns.
//
// Tabs are placed at the layout's stops: the text between tabs is set in
// inline boxes of explicit widths, so that a left stop's text starts at the
// stop, a right stop's ends at it, a centre stop's is centred on it and a
// decimal stop has its alignment character at it, whatever the face's exact
// advance. Only the choice of stop (the first one past the end of the text
// before the tab) uses the face's nominal advance, 0.6 em.
#include <charconv>
#include <cmath>
#include <cstdio>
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

// One standalone HTML5 page set in a monospaced face, every position in points.
class HtmlWriter final : public DocumentSink {
public:
    HtmlWriter(std::ostream& out, WritingOptions options);

private:
    void paragraph(const Paragraph& paragraph) override;
    void pageBreak() override;
    bool documentEnd(const DocumentEnd& end, std::string& error) override;
    void furnitureLine(const FurnitureCommand&, const Paragraph&, const PageFurniture& inForce) override {
        furniture_ = &inForce;
        ++furnitureVersion_;
    }
    void writeHead();
    void openPage();
    void closePage();
    // The paragraph's element, on the end of html.
    void paragraphHtml(std::string& html, const Paragraph& paragraph) const;
    std::string furnitureBand(FurnitureKind kind) const;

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
    // The headers and footers in force, and a count that changes whenever they do.
    const PageFurniture* furniture_ = &kNoFurniture;
    unsigned furnitureVersion_ = 0;
    std::string html_;  // the paragraph being written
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
        if (whole < 0) out += '-';
        char digits[24];
        const auto [end, failed] = std::to_chars(digits, digits + sizeof digits, size / 20);
        (void)failed;  // 20 digits always fit
        out.append(digits, end);
        const auto hundredths = static_cast<unsigned>(size % 20) * 5;
        if (hundredths != 0) {
            out += '.';
            out += static_cast<char>('0' + hundredths / 10);
            if (hundredths % 10 != 0) out += static_cast<char>('0' + hundredths % 10);
        }
        out += "pt";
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

void writeRuns(std::string& out, const std::vector<Run>& runs, unsigned paragraphSize) {
    for (const Run& run : runs) {
        if (run.style.command) out += "<span class=\"cmd\">";
        if (run.style.fontSize != paragraphSize) out += "<span style=\"font-size:" + std::to_string(run.style.fontSize) + "pt\">";
        for (const Element& element : kElements)
            if (run.style.attributes & element.attribute) out += element.open;
        escape(out, run.text);
        for (auto it = std::rbegin(kElements); it != std::rend(kElements); ++it)
            if (run.style.attributes & it->attribute) out += it->close;
        if (run.style.fontSize != paragraphSize) out += "</span>";
        if (run.style.command) out += "</span>";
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
    for (TabStop stop : settings.tabs) {
        stop.position += settings.tabOrigin;
        if (stop.position > pen) return stop;
    }
    TabStop stop;
    const double steps = std::floor((pen - settings.tabOrigin) / kDefaultTabInterval) + 1;
    stop.position = settings.tabOrigin + static_cast<std::int32_t>(steps) * kDefaultTabInterval;
    return stop;
}

enum class BoxAlign { Left, Right, Centre };

// One piece of a tabbed line: a gap (the tab) and a box of text.
struct Piece {
    bool tabBefore = false;
    double gap = 0;     // twips from the end of the piece before
    double width = 0;   // twips
    BoxAlign align = BoxAlign::Left;
    bool flowing = false;  // the line's last text, left to wrap freely
    // The segment's runs where the piece is a whole segment, else its own
    // (the halves of a segment cut at a decimal stop's character).
    const std::vector<Run>* segment = nullptr;
    std::vector<Run> own{};
    const std::vector<Run>& runs() const { return segment != nullptr ? *segment : own; }
};

// Lays out the segments of a paragraph with tabs. False when the text before
// some tab would not fit on the first line: the stops are then out of reach.
bool layOutTabs(const Paragraph& paragraph, std::vector<Piece>& pieces) {
    const ParagraphSettings& settings = paragraph.settings;
    const double lineStart = paragraph.continuation ? settings.left : settings.firstLine;
    const double lineEnd = kPageWidth - settings.right;
    double x = lineStart;  // where the last box ends
    const std::size_t last = paragraph.segments.size() - 1;
    for (std::size_t k = 0; k <= last; ++k) {
        const std::vector<Run>& runs = paragraph.segments[k].runs;
        const double width = widthOf(runs);
        if (k == 0) {
            pieces.push_back(Piece{false, 0, width, BoxAlign::Left, false, &runs});
            x += width;
            if (last > 0 && x > lineEnd) return false;
            continue;
        }
        const TabStop stop = nextStop(settings, x);
        const double at = stop.position;
        std::vector<Run> before, after;
        bool decimal = stop.kind == TabKind::Decimal && splitAt(runs, stop.alignChar, before, after);
        double start = at;
        switch (stop.kind) {
            case TabKind::Left: start = at; break;
            case TabKind::Right: start = at - width; break;
            case TabKind::Centre: start = at - width / 2; break;
            case TabKind::Decimal: start = at - (decimal ? widthOf(before) : width); break;
        }
        if (start < x) start = x;  // text never runs back over the text before it
        // The line's last text wraps within the right margin when its box
        // would run past it, whatever the stop: it starts where the stop
        // puts it and flows on from there.
        if (k == last && start + width > lineEnd) {
            pieces.push_back(Piece{true, start - x, width, BoxAlign::Left, true, &runs});
            break;
        }
        if (decimal) {
            const double beforeWidth = widthOf(before);
            pieces.push_back(Piece{true, start - x, beforeWidth, BoxAlign::Right, false, nullptr, std::move(before)});
            pieces.push_back(Piece{false, 0, width - beforeWidth, BoxAlign::Left, false, nullptr, std::move(after)});
        } else {
            BoxAlign align = stop.kind == TabKind::Centre   ? BoxAlign::Centre
                             : stop.kind == TabKind::Left ? BoxAlign::Left
                                                          : BoxAlign::Right;
            const bool flowing = k == last && align == BoxAlign::Left;
            pieces.push_back(Piece{true, start - x, width, align, flowing, &runs});
        }
        x = start + width;
        if (k < last && x > lineEnd) return false;
    }
    return true;
}

// The paragraph's style attribute, when it needs one, on the end of out.
void appendParagraphStyle(std::string& out, const Paragraph& paragraph) {
    const ParagraphSettings& settings = paragraph.settings;
    bool any = false;
    auto add = [&](const char* property) {
        out += any ? ";" : " style=\"";
        any = true;
        out += property;
        out += ':';
    };
    if (settings.left != 0) add("margin-left"), appendPoints(out, settings.left);
    if (settings.right != 0) add("margin-right"), appendPoints(out, settings.right);
    const std::int32_t indent = paragraph.continuation ? 0 : settings.firstLine - settings.left;
    if (indent != 0) add("text-indent"), appendPoints(out, indent);
    switch (settings.alignment) {
        case Alignment::Left: break;
        case Alignment::Right: add("text-align"), out += "right"; break;
        case Alignment::Centre: add("text-align"), out += "center"; break;
        case Alignment::Justified: add("text-align"), out += "justify"; break;
    }
    if (settings.lineHeight != 0) add("line-height"), appendPoints(out, settings.lineHeight);
    if (settings.fontSize != kDefaultFontSize) add("font-size"), out += std::to_string(settings.fontSize), out += "pt";
    if (any) out += '"';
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
    TOTALWORD_FACE_RULE("bold", "italic", "Liberation Mono Bold Italic") R"(html { background: #fff; color: #000; }
body { margin: 0; }
.page { width: 612pt; margin: 0 auto; padding: 36pt 0; )" TOTALWORD_FACE R"( }
.furniture { color: #444; }
.furniture.header { border-bottom: 1px solid #ccc; margin-bottom: 12pt; }
.furniture.footer { border-top: 1px solid #ccc; margin-top: 12pt; }
p { margin: 0; text-indent: 0; white-space: pre-wrap; overflow-wrap: break-word; }
.tab, .seg { display: inline-block; white-space: pre; text-indent: 0; text-align: left; vertical-align: baseline; }
.seg.right { text-align: right; }
.seg.centre { text-align: center; }
.tab-flow { white-space: pre; }
sup, sub { font-size: 100%; line-height: 0; }
.cmd { color: #666; background: #eee; }
hr.page-break { break-before: page; page-break-before: always; border: 0; border-top: 1px dashed #888; margin: 6pt 0; }
@page { size: 612pt 792pt; margin: 72pt 0; }
@media print { .page { padding: 0; } hr.page-break { border: 0; margin: 0; } .furniture { display: none; } }
)";

// A CSS string holding text: what could end the string or the style
// element is written as an escape.
constexpr ByteSet kCssStringMarked = ByteSetOf("\"\\<>\n\t");

void cssString(std::string& out, std::string_view text) {
    out += '"';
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
    out += '"';
}

// The printed header or footer lines of one page side: each line in the
// margin box of its alignment, the boxes' lines kept level with each other.
void marginBoxes(std::string& css, const std::vector<Paragraph>& lines, bool top) {
    static constexpr const char* kBoxes[] = {"left", "center", "right"};
    for (std::size_t box = 0; box < 3; ++box) {
        std::string text;
        bool any = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const Alignment alignment = lines[i].settings.alignment;
            const std::size_t at = alignment == Alignment::Centre ? 1 : alignment == Alignment::Right ? 2 : 0;
            if (i != 0) text += '\n';
            if (at != box) continue;
            const std::string line = plainText(lines[i]);
            text += line;
            any = any || !line.empty();
        }
        if (!any) continue;
        css += std::string(" @") + (top ? "top-" : "bottom-") + kBoxes[box] + " { content: ";
        cssString(css, text);
        css += std::string("; white-space: pre; vertical-align: ") + (top ? "bottom" : "top") + "; " TOTALWORD_FACE " }";
    }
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
    const PageFurniture& furniture = *furniture_;
    if (furniture.empty()) {
        pageName_.clear();
    } else if (pageName_.empty() || namedVersion_ != furnitureVersion_) {
        pageName_ = "furniture" + std::to_string(++pageNames_);
        namedVersion_ = furnitureVersion_;
        std::string css = "<style>\n";
        for (bool even : {false, true}) {
            css += "@page " + pageName_ + (even ? ":left {" : ":right {");
            marginBoxes(css, furniture.of(FurnitureKind::Header, even), true);
            marginBoxes(css, furniture.of(FurnitureKind::Footer, even), false);
            css += " }\n";
        }
        css += "</style>\n";
        out_ << css;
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

std::string HtmlWriter::furnitureBand(FurnitureKind kind) const {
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

void HtmlWriter::paragraphHtml(std::string& html, const Paragraph& paragraph) const {
    html += "<p";
    appendParagraphStyle(html, paragraph);
    html += '>';
    const unsigned size = paragraph.settings.fontSize;
    std::vector<Piece> pieces;
    if (!paragraph.hasContent()) {
        html += "<br>";  // an empty line keeps its height
    } else if (paragraph.segments.size() == 1) {
        writeRuns(html, paragraph.segments.front().runs, size);
    } else if (layOutTabs(paragraph, pieces)) {
        for (const Piece& piece : pieces) {
            if (piece.tabBefore) {
                html += "<span class=\"tab\" style=\"width:";
                appendPoints(html, piece.gap);
                html += "\">\t</span>";
            }
            if (piece.flowing) {
                writeRuns(html, piece.runs(), size);
                continue;
            }
            if (piece.runs().empty() && piece.width == 0) continue;
            html += "<span class=\"seg";
            if (piece.align == BoxAlign::Right) html += " right";
            if (piece.align == BoxAlign::Centre) html += " centre";
            html += "\" style=\"width:";
            appendPoints(html, piece.width);
            html += "\">";
            writeRuns(html, piece.runs(), size);
            html += "</span>";
        }
    } else {
        bool first = true;
        for (const Segment& segment : paragraph.segments) {
            if (!first) html += "<span class=\"tab-flow\">\t</span>";
            first = false;
            writeRuns(html, segment.runs, size);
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
