// The HTML renderer, fed the calls the filter makes. Tab geometry is checked
// by reading the widths back out of the page and adding them up, as a
// browser lays out the inline boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "html_support.h"
#include "renderers_support.h"

namespace {

using namespace totalword::writers;
using namespace totalword::writers::test_support;

std::string render(const Calls& calls, RenderOptions options = {}, std::string title = "doc") {
    return renderToString("html", calls, {}, options, std::move(title));
}

// A page of one paragraph of text in the given layout.
std::string renderLine(const Layout& layout, std::string_view text) {
    return render([&](ScriptedFilter& f) {
        f.chunkStart(layout);
        f.line(text);
        f.end();
    });
}

// The <p> elements of a page, each as written.
std::vector<std::string> paragraphs(const std::string& html) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while ((at = html.find("<p", at)) != std::string::npos) {
        if (html.compare(at, 3, "<p>") != 0 && html.compare(at, 3, "<p ") != 0) {
            ++at;
            continue;
        }
        const std::size_t end = html.find("</p>", at);
        found.push_back(html.substr(at, end + 4 - at));
        at = end;
    }
    return found;
}

// A declaration of a paragraph's style attribute, in points; 0 when absent.
double cssPoints(const std::string& paragraph, const std::string& property) {
    const std::regex pattern("[\";]" + property + ":(-?[0-9.]+)pt");
    std::smatch match;
    const std::string tag = paragraph.substr(0, paragraph.find('>'));
    return std::regex_search(tag, match, pattern) ? std::stod(match[1]) : 0.0;
}

std::string stripTags(const std::string& html) { return std::regex_replace(html, std::regex("<[^>]*>"), ""); }

// One inline piece of a paragraph's first line, where a browser puts it.
struct Placed {
    std::string kind;  // "tab", "seg", "seg right", "seg centre" or "text"
    double start = 0;  // points from the left page edge
    double width = 0;  // points; 0 for flowing text
    std::string text;
};

// Walks the top-level pieces of a paragraph, starting at its first line's
// start (left indent plus text indent) and adding up the explicit widths.
std::vector<Placed> layOut(const std::string& paragraph) {
    std::vector<Placed> pieces;
    double x = cssPoints(paragraph, "margin-left") + cssPoints(paragraph, "text-indent");
    std::size_t at = paragraph.find('>') + 1;
    const std::size_t end = paragraph.rfind("</p>");
    const std::regex box("^<span class=\"(tab|seg[a-z ]*)\" style=\"width:(-?[0-9.]+)pt\">");
    while (at < end) {
        std::smatch match;
        const std::string rest = paragraph.substr(at, end - at);
        if (std::regex_search(rest, match, box)) {
            // Find the span's own end, past any spans inside it.
            std::size_t depth = 1, pos = static_cast<std::size_t>(match.length(0));
            while (depth > 0) {
                const std::size_t open = rest.find("<span", pos), close = rest.find("</span>", pos);
                if (open < close) {
                    ++depth;
                    pos = open + 5;
                } else {
                    --depth;
                    pos = close + 7;
                }
            }
            Placed piece{match[1], x, std::stod(match[2]),
                         stripTags(rest.substr(static_cast<std::size_t>(match.length(0)), pos - 7 - match.length(0)))};
            x += piece.width;
            pieces.push_back(piece);
            at += pos;
        } else {
            // Flowing text up to the next box, or to the end.
            const std::size_t next = rest.find("<span class=\"tab\"");
            const std::string text = rest.substr(0, next);
            pieces.push_back(Placed{"text", x, 0, stripTags(text)});
            at += text.size();
        }
    }
    return pieces;
}

const Placed* pieceWithText(const std::vector<Placed>& pieces, const std::string& text) {
    for (const Placed& piece : pieces)
        if (piece.text == text && piece.kind != "tab") return &piece;
    return nullptr;
}

TEST(RenderersHtml, WritesOneStandalonePage) {
    const std::string html = renderLine({}, "Hello");
    EXPECT_EQ(html.rfind("<!DOCTYPE html>\n", 0), 0u);
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_NE(html.find("<title>doc</title>"), std::string::npos);
    // The page's language is not known: "und", so that a reader takes its own.
    EXPECT_NE(html.find("<!DOCTYPE html>\n<html lang=\"und\">\n"), std::string::npos);
    EXPECT_NE(html.find("monospace"), std::string::npos);
    EXPECT_EQ(html.substr(html.size() - 8), "</html>\n");
    EXPECT_EQ(paragraphs(html).size(), 1u);
    EXPECT_EQ(stripTags(paragraphs(html).at(0)), "Hello");
}

TEST(RenderersHtml, EscapesAllDocumentText) {
    const std::string html = render(
        [](ScriptedFilter& f) {
            f.chunkStart();
            f.text("<script>alert(\"x\")</script> & <b>");
            f.paragraphEnd();
            f.end();
        },
        {}, "<img src=x onerror=alert(1)> & co");
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; &amp; &lt;b&gt;"), std::string::npos);
    EXPECT_NE(html.find("<title>&lt;img src=x onerror=alert(1)&gt; &amp; co</title>"), std::string::npos);

    // A title that is not UTF-8 (a file name, say) does not spoil the page.
    const std::string named = render([](ScriptedFilter& f) { f.end(); }, {}, "caf\xE9.tw");
    EXPECT_NE(named.find("<title>caf\xEF\xBF\xBD.tw</title>"), std::string::npos);
}

TEST(RenderersHtml, SetsParagraphSettingsInPoints) {
    struct Case {
        const char* name;
        Layout layout;
        std::vector<std::pair<std::string, double>> points;  // property, expected value
        std::string declaration;                              // a further declaration expected
    };
    const std::vector<Case> cases = {
        {"indents", {1296, 2160, 2016, SO_ALIGN_LEFT, 240, 12, {}},
         {{"margin-left", 64.8}, {"margin-right", 108}, {"text-indent", 36}, {"line-height", 12}}, ""},
        {"hanging first line", {2880, 0, 1440, SO_ALIGN_LEFT, 240, 12, {}}, {{"margin-left", 144}, {"text-indent", -72}}, ""},
        {"double spacing", {0, 2880, 0, SO_ALIGN_LEFT, 480, 12, {}}, {{"line-height", 24}}, ""},
        {"right aligned", {0, 2880, 0, SO_ALIGN_RIGHT, 240, 12, {}}, {}, "text-align:right"},
        {"centred", {0, 2880, 0, SO_ALIGN_CENTRE, 240, 12, {}}, {}, "text-align:center"},
        {"justified", {0, 2880, 0, SO_ALIGN_JUSTIFIED, 240, 12, {}}, {}, "text-align:justify"},
        {"font size", {0, 2880, 0, SO_ALIGN_LEFT, 240, 10, {}}, {}, "font-size:10pt"},
    };
    for (const Case& c : cases) {
        const std::string html = renderLine(c.layout, "Text");
        const std::string p = paragraphs(html).at(0);
        for (const auto& [property, value] : c.points) {
            EXPECT_DOUBLE_EQ(cssPoints(p, property), value) << c.name << ": " << property;
        }
        if (!c.declaration.empty()) {
            EXPECT_NE(p.find(c.declaration), std::string::npos) << c.name << ": " << p;
        }
        if (c.layout.alignment == SO_ALIGN_LEFT) {
            EXPECT_EQ(p.find("text-align"), std::string::npos) << c.name;
        }
    }
}

TEST(RenderersHtml, SettingsApplyFromTheParagraphTheyPrecede) {
    const std::string html = render([](ScriptedFilter& f) {
        f.chunkStart();
        f.listener.paraAlign(SO_ALIGN_CENTRE);  // before any text: this paragraph
        f.text("Centred");
        f.listener.paraAlign(SO_ALIGN_RIGHT);  // after text: the next paragraph
        f.paragraphEnd();
        f.text("Right");
        f.paragraphEnd();
        f.end();
    });
    const std::vector<std::string> ps = paragraphs(html);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_NE(ps[0].find("text-align:center"), std::string::npos) << ps[0];
    EXPECT_NE(ps[1].find("text-align:right"), std::string::npos) << ps[1];
}

// The page boxes of a page, in order: their header band, body and footer band.
struct PageBox {
    std::string header, body, footer;  // the HTML of each
    std::string name;                  // the CSS page it prints on
};

std::vector<PageBox> pageBoxes(const std::string& html) {
    std::vector<PageBox> pages;
    const std::regex page("<div class=\"page\"(?: style=\"page:([a-z0-9]+)\")?>\n"
                          "(?:<div class=\"furniture header\">\n((?:<p.*</p>\n)*)</div>\n)?"
                          "((?:<p.*</p>\n)*)"
                          "(?:<div class=\"furniture footer\">\n((?:<p.*</p>\n)*)</div>\n)?</div>\n");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), page); it != std::sregex_iterator(); ++it)
        pages.push_back(PageBox{(*it)[2], (*it)[3], (*it)[4], (*it)[1]});
    return pages;
}

// The text of the paragraphs of a piece of the page, a line each, as a reader sees it.
std::string linesOf(const std::string& html) {
    std::string text;
    for (const std::string& p : paragraphs(html)) text += (text.empty() ? "" : "\n") + stripTags(p);
    text = std::regex_replace(text, std::regex("&lt;"), "<");
    text = std::regex_replace(text, std::regex("&gt;"), ">");
    return std::regex_replace(text, std::regex("&amp;"), "&");
}

using totalword::testing::html::PrintedLine;
using totalword::testing::html::PrintedLines;
using totalword::testing::html::PrintRules;

// The printed lines of a named page side as (start, text), for comparing.
std::vector<std::pair<double, std::string>> printed(const std::string& html, const std::string& side, bool top) {
    std::vector<std::pair<double, std::string>> lines;
    for (const PrintedLine& line : PrintedLines(html, side, top)) lines.emplace_back(std::round(line.start * 100) / 100, line.text);
    return lines;
}

// Each page shows its own header and footer in a band of its box, aligned
// by the line's letter, and prints them in a margin box of its named page,
// every line in order on a line of its own, placed where its margins and
// alignment put it (the default layout's line runs from 0 to 468 points);
// the body is the body alone.
TEST(RenderersHtml, PagesCarryTheirHeadersAndFooters) {
    for (const FurnitureDocument& document : furnitureDocuments()) {
        const std::string html = renderToString("html", document.calls, {});
        const std::vector<PageBox> pages = pageBoxes(html);
        ASSERT_EQ(pages.size(), 2u) << document.name << html;
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_EQ(linesOf(pages[k].body), k == 0 ? "Page one" : "Page two") << document.name;
            EXPECT_EQ(linesOf(pages[k].header), document.headers[k]) << document.name << " page " << k + 1;
            EXPECT_EQ(linesOf(pages[k].footer), document.footers[k]) << document.name << " page " << k + 1;
            EXPECT_FALSE(pages[k].name.empty()) << document.name;
        }
        // The print rules are in the head's style sheet or in links, never in a style element of the body.
        EXPECT_EQ(html.find("<style", html.find("</head>")), std::string::npos) << document.name;
    }
    using Lines = std::vector<std::pair<double, std::string>>;
    const std::vector<FurnitureDocument> documents = furnitureDocuments();
    // Alignment, escaping and print: the first document's named page.
    const std::string first = renderToString("html", documents[0].calls, {});
    const std::vector<PageBox> pages = pageBoxes(first);
    EXPECT_NE(pages[0].header.find("text-align:center"), std::string::npos) << pages[0].header;
    EXPECT_EQ(pages[0].footer.find("text-align"), std::string::npos) << pages[0].footer;
    EXPECT_NE(pages[0].footer.find("Acme &amp; &lt;Co&gt;"), std::string::npos) << pages[0].footer;
    EXPECT_EQ(printed(first, pages[0].name + ":right", true), (Lines{{234 - 13 * 3.6, "Annual report"}}));
    EXPECT_EQ(printed(first, pages[0].name + ":left", false), (Lines{{0, "Acme & \\3C Co\\3E "}}));
    EXPECT_EQ(pages[0].name, pages[1].name);
    // Two lines keep their order, each on its own line.
    const std::string two = renderToString("html", documents[1].calls, {});
    EXPECT_EQ(printed(two, pageBoxes(two)[0].name + ":right", true), (Lines{{0, "Line one"}, {468 - 8 * 7.2, "Line two"}}));
    // Odd pages are right pages.
    const std::string odd = renderToString("html", documents[2].calls, {});
    EXPECT_EQ(printed(odd, pageBoxes(odd)[0].name + ":right", true), (Lines{{468 - 3 * 7.2, "Odd"}}));
    EXPECT_EQ(printed(odd, pageBoxes(odd)[0].name + ":left", true), (Lines{{0, "Even"}}));
    EXPECT_EQ(printed(odd, pageBoxes(odd)[0].name + ":right", false), Lines{});
    // A change after a page break is a page of another name.
    const std::string changed = renderToString("html", documents[3].calls, {});
    const std::vector<PageBox> changedPages = pageBoxes(changed);
    EXPECT_NE(changedPages[0].name, changedPages[1].name);
    EXPECT_EQ(printed(changed, changedPages[1].name + ":left", true), (Lines{{234 - 3 * 7.2, "Second"}}));
    // Print gives the document's page size and margins.
    EXPECT_NE(first.find("@page { size: 612pt 792pt; margin: 72pt 0; }"), std::string::npos);
}

// A line whose start falls between columns gets there by fine spaces: a
// centred line of an even number of characters on a column of an odd one.
TEST(RenderersHtml, PrintedLinesStandBetweenColumnsToo) {
    const std::string html = render([](ScriptedFilter& f) {
        f.chunkStart({1296, 2160, 1296, SO_ALIGN_LEFT, 240, 12, {}});  // 61 columns, centre at 284.4 pt
        f.commandLine("..HEAD1XC", SO_ALIGN_CENTRE, "Even");
        f.chunkStart({1296, 2160, 1296, SO_ALIGN_LEFT, 240, 12, {}});
        f.line("Body");
        f.end();
    });
    const std::vector<PageBox> pages = pageBoxes(html);
    ASSERT_EQ(pages.size(), 1u) << html;
    const std::vector<PrintedLine> lines = PrintedLines(html, pages[0].name + ":right", true);
    ASSERT_EQ(lines.size(), 1u) << PrintRules(html);
    EXPECT_EQ(lines[0].text, "Even");
    EXPECT_NEAR(lines[0].start, 284.4 - 2 * 7.2, 0.3);

    // A line longer than its column wraps at a blank, as on screen.
    std::string words;
    for (int i = 0; i < 16; ++i) words += i ? " word" : "word";  // 79 columns on a line of 65
    const std::string wrapped = render([&](ScriptedFilter& f) {
        f.chunkStart();
        f.commandLine("..FOOT1XL", SO_ALIGN_LEFT, words);
        f.chunkStart();
        f.line("Body");
        f.end();
    });
    const std::vector<PrintedLine> rows = PrintedLines(wrapped, pageBoxes(wrapped).at(0).name + ":right", false);
    ASSERT_EQ(rows.size(), 2u) << PrintRules(wrapped);
    EXPECT_EQ(rows[0].text.size(), 13 * 5u);  // 13 words, and the blank where the line breaks
    EXPECT_EQ(rows[1].text, "word word word");
    EXPECT_EQ(rows[1].start, 0);
}

TEST(RenderersHtml, EmptyLinesKeepTheirHeight) {
    const std::string html = render([](ScriptedFilter& f) {
        f.chunkStart();
        f.text("One");
        f.paragraphEnd();
        f.paragraphEnd();
        f.text("Two");
        f.paragraphEnd();
        f.end();
    });
    const std::vector<std::string> ps = paragraphs(html);
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_NE(ps[1].find("><br></p>"), std::string::npos) << ps[1];
}

TEST(RenderersHtml, ShowsTheSixAttributesAsInlineElements) {
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {2, "b"}, {4, "u"}, {8, "i"}, {10, "sup"}, {11, "sub"}, {12, "s"},
    };
    for (const auto& [code, element] : cases) {
        const std::string html = render([code = code](ScriptedFilter& f) {
            f.chunkStart();
            f.text("plain ");
            f.styled({code}, "marked");
            f.text(" plain");
            f.paragraphEnd();
            f.end();
        });
        EXPECT_NE(html.find("plain <" + element + ">marked</" + element + "> plain"), std::string::npos)
            << "code " << code << ": " << paragraphs(html).at(0);
    }
}

TEST(RenderersHtml, NestsOverlappingAttributesAndFontSizes) {
    const std::string html = render([](ScriptedFilter& f) {
        f.chunkStart();
        f.listener.charAttr(SO_ATTR_BOLD, 1);
        f.text("a");
        f.listener.charAttr(SO_ATTR_ITALIC, 1);
        f.text("b");
        f.listener.charAttr(SO_ATTR_BOLD, 0);
        f.text("c");
        f.listener.charAttr(SO_ATTR_ITALIC, 0);
        f.listener.fontSize(14);
        f.text("d");
        f.paragraphEnd();
        f.end();
    });
    EXPECT_NE(html.find("><b>a</b><b><i>b</i></b><i>c</i><span style=\"font-size:14pt;line-height:14pt\">d</span></p>"),
              std::string::npos)
        << paragraphs(html).at(0);
}

TEST(RenderersHtml, PlacesTextAtTheLayoutsTabStops) {
    // Left indent 1296 (0.9 in); stops are measured from it.
    Layout layout{1296, 2160, 1296, SO_ALIGN_LEFT, 240, 12,
                  {tab(SO_TAB_LEFT, 1440), tab(SO_TAB_CENTRE, 2880), tab(SO_TAB_RIGHT, 4320), tab(SO_TAB_DECIMAL, 5760, '.'), tab(SO_TAB_DECIMAL, 7200, ',')}};
    struct Case {
        const char* name;
        std::string line;
        std::string piece;  // the text whose place is checked
        const char* edge;   // which of its edges stands at the stop: start, end, centre, mark
        double stop;        // points from the left page edge
    };
    const double origin = 1296 / 20.0;
    const std::vector<Case> cases = {
        {"left stop", "Name\tSmith", "Smith", "start", origin + 72},
        {"centre stop", "A\tB\tMiddle", "Middle", "centre", origin + 144},
        {"right stop", "A\tB\tC\tTotal", "Total", "end", origin + 216},
        {"decimal stop on '.'", "A\tB\tC\tD\t1234.56", ".56", "start", origin + 288},
        {"decimal stop without the mark", "A\tB\tC\tD\t42", "42", "end", origin + 288},
        {"decimal stop on ','", "A\tB\tC\tD\tE\t12,50", ",50", "start", origin + 360},
        {"text past a stop goes to the next", "First column\tnext", "next", "centre", origin + 144},
        {"beyond the last stop, every half inch", "A\tB\tC\tD\tE\tF\tG", "G", "start", origin + 396},
    };
    for (const Case& c : cases) {
        const std::string html = renderLine(layout, c.line);
        const std::vector<Placed> pieces = layOut(paragraphs(html).at(0));
        const Placed* piece = pieceWithText(pieces, c.piece);
        ASSERT_NE(piece, nullptr) << c.name << ": " << paragraphs(html).at(0);
        const std::string edge = c.edge;
        double at = piece->start;
        if (edge == "end") at = piece->start + piece->width;
        if (edge == "centre") at = piece->start + piece->width / 2;
        EXPECT_NEAR(at, c.stop, 1e-9) << c.name << ": " << paragraphs(html).at(0);
        if (edge == "end") {
            EXPECT_EQ(piece->kind, "seg right") << c.name;
        }
        if (edge == "centre") {
            EXPECT_EQ(piece->kind, "seg centre") << c.name;
        }
    }
}

TEST(RenderersHtml, TheFirstLineStartsAtItsIndent) {
    // First line 0.5 in right of the left indent: a stop at 1 in from the
    // indent is 0.5 in from where the line starts.
    Layout layout{1440, 2880, 2160, SO_ALIGN_LEFT, 240, 12, {tab(SO_TAB_LEFT, 1440)}};
    const std::string html = renderLine(layout, "x\ty");
    const std::vector<Placed> pieces = layOut(paragraphs(html).at(0));
    const Placed* x = pieceWithText(pieces, "x");
    const Placed* y = pieceWithText(pieces, "y");
    ASSERT_TRUE(x && y) << paragraphs(html).at(0);
    EXPECT_DOUBLE_EQ(x->start, 2160 / 20.0);
    EXPECT_DOUBLE_EQ(y->start, (1440 + 1440) / 20.0);
}

TEST(RenderersHtml, AHangingIndentHoldsForItsParagraphOnly) {
    // Left margin 1296, first line 2016, stops at 2880 and 4320 from the
    // margin; a tab, A, then the hanging indent moves the left indent to the
    // stop reached: 4176.
    Layout layout{1296, 2160, 2016, SO_ALIGN_LEFT, 240, 12, {tab(SO_TAB_LEFT, 2880), tab(SO_TAB_LEFT, 4320)}};
    const std::string html = render([&](ScriptedFilter& f) {
        f.chunkStart(layout);
        f.text("\tA");
        f.listener.paraIndents(4176, 2160, 2016);
        f.text(" hanging paragraph");
        f.paragraphEnd();
        f.text("Next");
        f.paragraphEnd();
        f.end();
    });
    const std::vector<std::string> ps = paragraphs(html);
    ASSERT_EQ(ps.size(), 2u);
    EXPECT_DOUBLE_EQ(cssPoints(ps[0], "margin-left"), 208.8);
    EXPECT_DOUBLE_EQ(cssPoints(ps[0], "text-indent"), -108);
    const std::vector<Placed> pieces = layOut(ps[0]);
    const Placed* rest = pieceWithText(pieces, "A hanging paragraph");
    ASSERT_NE(rest, nullptr) << ps[0];
    EXPECT_EQ(rest->kind, "text");  // flows, so its further lines wrap to the indent
    EXPECT_DOUBLE_EQ(rest->start, 208.8);
    EXPECT_DOUBLE_EQ(cssPoints(ps[1], "margin-left"), 64.8);
    EXPECT_DOUBLE_EQ(cssPoints(ps[1], "text-indent"), 36);
}

// Text before a tab that does not fit on the first line wraps there, and
// the tab goes to its stop on the line where the text ends: no tab is left
// to the browser's own tab width.
TEST(RenderersHtml, TabsAfterTextThatWrapsKeepTheirStops) {
    Layout layout{0, 2880, 0, SO_ALIGN_LEFT, 240, 12, {tab(SO_TAB_LEFT, 1440)}};
    const std::string longText(70, 'w');  // wider than the 65-column line
    const std::string p = paragraphs(renderLine(layout, longText + " end\tafter")).at(0);
    EXPECT_EQ(p.find("tab-flow"), std::string::npos) << p;
    // 65 columns on the first line, the rest and " end" (9 columns, 64.8
    // pt) on the second, then a tab to the stop at 72 pt.
    EXPECT_NE(p.find(">" + std::string(65, 'w') + "</span><br><span class=\"seg\" style=\"width:64.8pt\">wwwww end</span>"
                     "<span class=\"tab\" style=\"width:7.2pt\">\t</span>after</p>"),
              std::string::npos)
        << p;
}

// The line's last text after a right, centre or decimal stop keeps its box
// while it fits before the right margin; longer, it flows from where the
// stop puts it and wraps within the margin, as after a left stop.
TEST(RenderersHtml, LastTextAfterAStopWrapsWhenItDoesNotFit) {
    const std::string longText(120, 'x');
    for (const TabRecord& stop : {tab(SO_TAB_RIGHT, 4320), tab(SO_TAB_CENTRE, 4320), tab(SO_TAB_DECIMAL, 4320, '.')}) {
        const Layout layout{0, 2880, 0, SO_ALIGN_LEFT, 240, 12, {stop}};
        const std::string fits = paragraphs(renderLine(layout, "Total\t12.5")).at(0);
        EXPECT_NE(fits.find("<span class=\"seg"), fits.rfind("<span class=\"seg")) << fits;  // boxes for both texts
        const std::string flows = paragraphs(renderLine(layout, "Total\t" + longText + ".5")).at(0);
        EXPECT_NE(flows.find("</span>" + longText + ".5</p>"), std::string::npos) << flows;
        EXPECT_EQ(flows.find("<span class=\"seg right"), std::string::npos) << flows;
    }
}

TEST(RenderersHtml, MarksPageBreaks) {
    auto calls = [](ScriptedFilter& f) {
        f.chunkStart({0, 2880, 720, SO_ALIGN_LEFT, 240, 12, {}});
        pageBreakDocument(f);
    };
    const std::string html = render(calls);
    // The rule is visible on screen and breaks the page in print.
    std::smatch rule;
    ASSERT_TRUE(std::regex_search(html, rule, std::regex("\\nhr\\.page-break \\{([^}]*)\\}"))) << html;
    EXPECT_NE(std::string(rule[1]).find("break-before: page"), std::string::npos) << rule[1];
    EXPECT_NE(std::string(rule[1]).find("border-top: 1px"), std::string::npos) << rule[1];
    const std::vector<std::string> ps = paragraphs(html);
    ASSERT_EQ(ps.size(), 3u);
    EXPECT_EQ(stripTags(ps[1]), "Two");
    EXPECT_EQ(stripTags(ps[2]), "three");
    EXPECT_DOUBLE_EQ(cssPoints(ps[1], "text-indent"), 36);
    EXPECT_DOUBLE_EQ(cssPoints(ps[2], "text-indent"), 0);  // not a first line
    EXPECT_NE(html.find("One</p>\n</div>\n<hr class=\"page-break\">\n<div class=\"page\">\n<p"), std::string::npos);
    EXPECT_NE(html.find("Two</p>\n</div>\n<hr class=\"page-break\">\n<div class=\"page\">\n<p"), std::string::npos);

    RenderOptions options;
    options.pageBreaks = false;
    EXPECT_EQ(render(calls, options).find("<hr"), std::string::npos);
}

TEST(RenderersHtml, ShowsCommandTextInItsOwnStyleWhenAsked) {
    auto calls = [](ScriptedFilter& f) {
        f.chunkStart();
        f.commandLine("..HEAD1EC", SO_ALIGN_CENTRE, " Title");
        f.end();
    };
    EXPECT_EQ(render(calls).find("HEAD"), std::string::npos);
    RenderOptions options;
    options.showCommands = true;
    const std::string p = paragraphs(render(calls, options)).at(0);
    EXPECT_NE(p.find("<span class=\"cmd\">..HEAD1EC Title</span>"), std::string::npos) << p;
    EXPECT_EQ(p.find("text-align:center"), std::string::npos) << p;  // the header's alignment is the header's
    // The style is visibly marked: the page gives it a colour of its own.
    const std::string html = render(calls, options);
    std::smatch rule;
    ASSERT_TRUE(std::regex_search(html, rule, std::regex("\\n\\.cmd \\{([^}]*)\\}"))) << html;
    EXPECT_TRUE(std::regex_search(std::string(rule[1]), std::regex("(^|[ ;])(color|background):"))) << rule[1];
}

}  // namespace
