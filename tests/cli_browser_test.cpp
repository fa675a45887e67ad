// The HTML pages in a real browser: headless Chromium lays out the example
// pages, a script measures where characters landed, and the test checks
// that text after a tab starts (or ends, or is centred, or has its decimal
// point) at its tab stop, and that indents are those of the layout.
//
// Positions are in points from the left edge of the page box, which stands
// for the page's left edge (twip 0); a layout's tab stops count from its
// left margin, as the hanging indent does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <vector>

#include "cli_support.h"
#include "totalword/totalword.h"

namespace totalword::testing {
namespace {

// What to measure: the left or right edge, or the centre, of characters of a
// text that stands whole in one text node; or the left edge of a paragraph's
// n-th line; or the right edge of a paragraph box; or the lines of a
// paragraph, how far its text runs past its box's right edge, or the
// advance of the text's characters.
struct Probe {
    std::string key;
    std::string text;  // a text that occurs once in the page
    std::string what;  // "left", "right", "centre", "char-left" (of char index), "line-left", "box-right",
                       // "lines", "overflow", "advance"
    int index = 0;     // char-left: character index; line-left: line number from 0
    double expected = 0;  // points from the page's left edge (lines: a count; overflow, advance: points)
    double tolerance = 1.2;  // a pixel and a half: the browser rounds glyph positions
};

constexpr const char* kMeasureScript = R"(
<script>
(function () {
  const probes = PROBES;
  // Every page box stands at the same left edge; text is looked for in all.
  const origin = document.querySelector('.page').getBoundingClientRect().left;
  const page = document.body;
  const toPt = (px) => (px - origin) * 72 / 96;
  function locate(text) {
    const walker = document.createTreeWalker(page, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.indexOf(text);
      if (at >= 0) return { node: node, at: at };
    }
    return null;
  }
  function rangeOf(node, from, to) {
    const range = document.createRange();
    range.setStart(node, from);
    range.setEnd(node, to);
    return range;
  }
  const results = {};
  for (const probe of probes) {
    const found = locate(probe.text);
    if (!found) { results[probe.key] = null; continue; }
    const { node, at } = found;
    const all = rangeOf(node, at, at + probe.text.length).getBoundingClientRect();
    let value = null;
    if (probe.what === 'left') value = toPt(all.left);
    else if (probe.what === 'right') value = toPt(all.right);
    else if (probe.what === 'centre') value = toPt((all.left + all.right) / 2);
    else if (probe.what === 'char-left')
      value = toPt(rangeOf(node, at + probe.index, at + probe.index + 1).getBoundingClientRect().left);
    else if (probe.what === 'box-right') value = toPt(node.parentElement.closest('p').getBoundingClientRect().right);
    else if (probe.what === 'advance') value = (all.right - all.left) * 72 / 96 / probe.text.length;
    else if (probe.what === 'lines' || probe.what === 'overflow') {
      const paragraph = node.parentElement.closest('p');
      const whole = document.createRange();
      whole.selectNodeContents(paragraph);
      const tops = new Set();
      let right = 0;
      for (const rect of whole.getClientRects()) {
        if (rect.width === 0) continue;
        tops.add(Math.round(rect.top));
        right = Math.max(right, rect.right);
      }
      value = probe.what === 'lines' ? tops.size
                                     : Math.max(0, (right - paragraph.getBoundingClientRect().right) * 72 / 96);
    }
    else if (probe.what === 'line-left') {
      const paragraph = node.parentElement.closest('p');
      const whole = document.createRange();
      whole.selectNodeContents(paragraph);
      const lines = [];
      for (const rect of whole.getClientRects()) {
        if (rect.width === 0) continue;
        const line = lines.find((l) => Math.abs(l.top - rect.top) < 2);
        if (line) line.left = Math.min(line.left, rect.left);
        else lines.push({ top: rect.top, left: rect.left });
      }
      lines.sort((a, b) => a.top - b.top);
      value = probe.index < lines.length ? toPt(lines[probe.index].left) : null;
    }
    results[probe.key] = value;
  }
  const out = document.createElement('pre');
  out.id = 'measurements';
  out.textContent = JSON.stringify(results);
  document.body.appendChild(out);
})();
</script>
)";

std::string FindChromium() {
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
        if (std::system(command.c_str()) == 0) return name;
    }
    return {};
}

// Loads the page with the script added, returns the measurements.
nlohmann::json Measure(const std::string& chromium, const TempDir& dir, const std::string& html,
                       const std::vector<Probe>& probes) {
    nlohmann::json list = nlohmann::json::array();
    for (const Probe& p : probes) list.push_back({{"key", p.key}, {"text", p.text}, {"what", p.what}, {"index", p.index}});
    std::string script = kMeasureScript;
    script.replace(script.find("PROBES"), 6, list.dump());
    std::string page = html;
    const std::size_t end = page.rfind("</body>");
    EXPECT_NE(end, std::string::npos);
    page.insert(end, script);
    const std::string file = dir / "measured.html";
    WriteFile(file, page);

    std::string command = "timeout 120 " + chromium +
                          " --headless --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --user-data-dir=" +
                          ShellQuote(dir / "profile");
    if (::geteuid() == 0) command += " --no-sandbox";
    command += " --dump-dom " + ShellQuote("file://" + file) + " >" + ShellQuote(dir / "dom.html") + " 2>" +
               ShellQuote(dir / "chromium.log");
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << command << "\n" << ReadFile(dir / "chromium.log");
    const std::string dom = ReadFile(dir / "dom.html");
    const std::string open = "<pre id=\"measurements\">";
    const std::size_t from = dom.find(open);
    if (from == std::string::npos) {
        ADD_FAILURE() << "no measurements in the page\n" << dom.substr(0, 2000);
        return {};
    }
    const std::size_t to = dom.find("</pre>", from);
    std::string json = dom.substr(from + open.size(), to - from - open.size());
    for (std::size_t at; (at = json.find("&amp;")) != std::string::npos;) json.replace(at, 5, "&");
    return nlohmann::json::parse(json);
}

// Twips as points.
constexpr double Pt(double twips) {
    return twips / 20.0;
}

class CliBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        TOTALWORD_REQUIRE_CLI();
        chromium_ = FindChromium();
        // The browser is part of what CI installs: a missing one is a failure, not a pass.
        ASSERT_FALSE(chromium_.empty()) << "no Chromium on this machine (apt-get install chromium)";
    }

    void Check(const std::string& example, const std::vector<Probe>& probes) {
        CheckDocument(ExampleDir() + "/" + example + ".tw", probes);
    }

    void CheckDocument(const std::string& path, const std::vector<Probe>& probes) {
        const CliRun run = RunCli({"html", path});
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json results = Measure(chromium_, dir_, run.out, probes);
        for (const Probe& probe : probes) {
            ASSERT_TRUE(results.contains(probe.key)) << probe.key;
            ASSERT_FALSE(results.at(probe.key).is_null()) << probe.key << ": \"" << probe.text << "\" not found";
            EXPECT_NEAR(results.at(probe.key).get<double>(), probe.expected, probe.tolerance)
                << probe.key << " (" << probe.what << " of \"" << probe.text << "\")";
        }
    }

    std::string chromium_;
    TempDir dir_;
};

// The table of the report: layout 3 has its left margin at 1440 twips and
// stops, counted from it, right at 3600, centre at 5040, decimal '.' at 6912
// and left at 7920.
TEST_F(CliBrowser, TabbedTextStandsAtItsStops) {
    const double margin = 1440;
    Check("report", {
                        {"north", "North", "left", 0, Pt(margin)},
                        {"units-north", "1,204", "right", 0, Pt(margin + 3600)},
                        {"units-south", "986", "right", 0, Pt(margin + 3600)},
                        {"change-north", "+4%", "centre", 0, Pt(margin + 5040)},
                        {"change-east", "+11%", "centre", 0, Pt(margin + 5040)},
                        // the decimal point at the stop, the figures before it ending there
                        {"revenue-north-point", ".00", "left", 0, Pt(margin + 6912)},
                        {"revenue-north-units", "18,250", "right", 0, Pt(margin + 6912)},
                        {"revenue-south-point", ".50", "left", 0, Pt(margin + 6912)},
                        {"note-north", "new depot", "left", 0, Pt(margin + 7920)},
                        {"note-east", "best year", "left", 0, Pt(margin + 7920)},
                    });
}

// The numbered list (layout 4: margin 1440, one stop at 720 from it, a
// hanging indent to that stop) and the quotation (layout 5: indents of
// 2880 twips on both sides).
TEST_F(CliBrowser, IndentsMatchTheLayouts) {
    Check("report", {
                        {"number", "1.", "left", 0, Pt(1440)},
                        {"after-number", "Open a second", "left", 0, Pt(1440 + 720)},
                        {"hanging-line-2", "Open a second", "line-left", 1, Pt(1440 + 720)},
                        {"quote-line-1", "Good service", "line-left", 0, Pt(2880)},
                        {"quote-line-2", "Good service", "line-left", 1, Pt(2880)},
                        {"quote-right", "Good service", "box-right", 0, Pt(12240 - 2880)},
                    });
    // The letter: the sender's block at 7200 twips; justified paragraphs with
    // a first line set in by 720 twips from the 1440-twip margin.
    Check("letter", {
                        {"sender", "Northwind Trading Ltd", "left", 0, Pt(7200)},
                        {"first-line", "Thank you", "line-left", 0, Pt(1440 + 720)},
                        {"second-line", "Thank you", "line-left", 1, Pt(1440)},
                        {"body-right", "Thank you", "box-right", 0, Pt(12240 - 1440)},
                    });
}

// Text wraps at the right margin: a line of exactly the layout's 65
// columns fits on one line (the face's advance is the column's 0.6 em), and
// text after a right stop that is longer than the rest of the line wraps
// within the margin instead of running off the page.
TEST_F(CliBrowser, TextWrapsAtTheRightMargin) {
    const std::string full = "The committee thanked everyone who came to the open day and also.";
    ASSERT_EQ(full.size(), 65u);
    std::string words;
    for (int i = 0; i < 25; ++i) words += (i ? " word" : "word") + std::to_string(10 + i);
    // Layout 1: margins at columns 11 and 75 (65 columns), a right stop at column 25.
    const std::string document = full + "\x14\r\nTotal\t" + words + "\x14\r\n..LYT +++LIFETREE\r\n"
                                 "LYT 001;MR\\0B;/4B;<19;\rFJf;LD6;TS12;RP0;\r\n\x1a";
    const std::string path = dir_ / "wrap.tw";
    WriteFile(path, document);
    CheckDocument(path, {
                            {"full-width-advance", full, "advance", 0, 7.2, 0.012},  // a 64th of a pixel
                            {"full-width-line", full, "lines", 0, 1, 0},
                            {"full-width-fits", full, "overflow", 0, 0, 0.1},
                            {"after-right-stop-fits", "word10", "overflow", 0, 0, 0.1},
                            {"after-right-stop-wraps", "word10", "lines", 0, 4, 0},  // 174 columns after "Total", wrapped at word ends
                        });
}

// The page printed to PDF by the browser (--print-to-pdf); the PDF's path.
fs::path PrintToPdf(const std::string& chromium, const TempDir& dir, const std::string& html, const std::string& name) {
    const fs::path page = dir / (name + ".html");
    const fs::path pdf = dir / (name + ".pdf");
    WriteFile(page, html);
    std::string command = "timeout 120 " + chromium +
                          " --headless --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --no-pdf-header-footer --user-data-dir=" +
                          ShellQuote(dir / (name + "-profile"));
    if (::geteuid() == 0) command += " --no-sandbox";
    command += " --print-to-pdf=" + ShellQuote(pdf.string()) + " " + ShellQuote("file://" + page.string()) +
               " >/dev/null 2>" + ShellQuote(dir / (name + ".log"));
    EXPECT_EQ(std::system(command.c_str()), 0) << command << "\n" << ReadFile(dir / (name + ".log"));
    return pdf;
}

// A word of a printed page, as pdftotext -bbox (poppler-utils) gives it:
// its box in points from the paper's top left corner.
struct PrintedWord {
    int page = 0;  // from 1
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;
};

std::vector<PrintedWord> PdfWords(const fs::path& pdf) {
    CliCall call;
    call.program = "/usr/bin/pdftotext";
    call.args = {"-bbox", pdf.string(), "-"};
    const CliRun run = RunCall(call);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<PrintedWord> words;
    int page = 0;
    static const std::regex item("<page |<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    for (auto it = std::sregex_iterator(run.out.begin(), run.out.end(), item); it != std::sregex_iterator(); ++it) {
        if ((*it)[1].length() == 0) {
            ++page;
            continue;
        }
        words.push_back(PrintedWord{page, std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
    }
    // In reading order: page by page, top to bottom.
    std::stable_sort(words.begin(), words.end(), [](const PrintedWord& a, const PrintedWord& b) {
        return a.page != b.page ? a.page < b.page : a.yMin < b.yMin - 0.5;
    });
    return words;
}

// The words printed on the line of the first word `text` (the same page,
// its box at the same height), left to right; none when it is not printed.
std::vector<PrintedWord> LineOf(const std::vector<PrintedWord>& words, const std::string& text, int occurrence = 0) {
    std::vector<PrintedWord> line;
    for (const PrintedWord& word : words) {
        if (word.text != text || occurrence-- > 0) continue;
        for (const PrintedWord& other : words)
            if (other.page == word.page && std::fabs(other.yMin - word.yMin) < 0.5) line.push_back(other);
        std::sort(line.begin(), line.end(), [](const PrintedWord& a, const PrintedWord& b) { return a.xMin < b.xMin; });
        break;
    }
    return line;
}

const PrintedWord* Word(const std::vector<PrintedWord>& words, const std::string& text) {
    for (const PrintedWord& word : words)
        if (word.text == text) return &word;
    return nullptr;
}

// A layout of margins at columns 10 and 70 (1296 and 10080 twips from the
// paper's left edge), single spacing, and the given stops: the layout area
// behind a body.
std::string WithMarginsLayout(const std::string& body, const std::string& stops = "") {
    return body + "..LYT ++\r\n+++LIFETREE\r\nLYT 001;MR\\0A;/46;" + stops + "\rFJf;LD6;\r\n\x1a";
}

constexpr double kLeftMargin = 1296 / 20.0, kRightMargin = 10080 / 20.0;  // points
constexpr double kTolerance = 1;                                           // a point

class CliPrinted : public CliBrowser {
protected:
    // The document printed from its HTML page: the words of its pages.
    std::vector<PrintedWord> Print(const std::string& document, const std::string& name) {
        const fs::path path = dir_ / (name + ".tw");
        WriteFile(path, document);
        const CliRun run = RunCli({"html", path.string()});
        EXPECT_EQ(run.status, 0) << run.err;
        html_ = run.out;
        return PdfWords(PrintToPdf(chromium_, dir_, run.out, name));
    }
    std::string html_;
};

// Header and footer lines print stacked in their order, a line's pitch
// apart, in the page's top and bottom margins, each where the layout's
// margins put it: a left line at the left margin, a right one ending at
// the right margin, a centred one centred on the text column. The print
// rules are not in a style element of the body (HTML5 keeps those in the head).
TEST_F(CliPrinted, HeaderAndFooterLinesStackAtTheLayoutsMargins) {
    const std::vector<PrintedWord> words = Print(WithMarginsLayout(
        "..HEAD1OC Centred line one of the header\r\n..HEAD2OL Left line two of the header\r\n"
        "..HEAD3OR Right line three\r\n..FOOT1OL Left foot\r\n..FOOT2OR Right foot\r\nBody.\x14\r\n"), "furniture");
    EXPECT_EQ(html_.find("<style", html_.find("</head>")), std::string::npos) << html_;
    const std::vector<PrintedWord> one = LineOf(words, "Centred"), two = LineOf(words, "Left"),
                                   three = LineOf(words, "Right"), foot1 = LineOf(words, "Left", 1),
                                   foot2 = LineOf(words, "Right", 1), body = LineOf(words, "Body.");
    ASSERT_EQ(one.size(), 6u);
    ASSERT_EQ(two.size(), 6u);
    ASSERT_EQ(three.size(), 3u);
    ASSERT_EQ(foot1.size(), 2u);
    ASSERT_EQ(foot2.size(), 2u);
    ASSERT_EQ(body.size(), 1u);
    EXPECT_NEAR((one.front().xMin + one.back().xMax) / 2, (kLeftMargin + kRightMargin) / 2, kTolerance);
    EXPECT_NEAR(two.front().xMin, kLeftMargin, kTolerance);
    EXPECT_NEAR(three.back().xMax, kRightMargin, kTolerance);
    EXPECT_NEAR(foot1.front().xMin, kLeftMargin, kTolerance);
    EXPECT_NEAR(foot2.back().xMax, kRightMargin, kTolerance);
    // Stacked a line (12 points) apart: the header's last line just above
    // the body's first, the footer's first just below the page's text area.
    EXPECT_NEAR(two.front().yMin - one.front().yMin, 12, kTolerance);
    EXPECT_NEAR(three.front().yMin - two.front().yMin, 12, kTolerance);
    EXPECT_NEAR(body.front().yMin - three.front().yMin, 12, kTolerance);
    EXPECT_NEAR(foot2.front().yMin - foot1.front().yMin, 12, kTolerance);
    EXPECT_NEAR(foot1.front().yMin - (792 - 72), 0, kTolerance);
}

// A tabbed row that does not fit on one line keeps its tabs: text at a
// decimal stop near the right margin has its point at the stop; text that
// wraps goes on at the left margin, and the tabs after it go to the stops
// past where it ends (the stops at 2736 and 4176 twips, then the default
// ones every 720 from the margin: 4896, 5616), or, past the right margin,
// to the first stop of the next line.
TEST_F(CliPrinted, TabbedRowsKeepTheirStopsWhenTheyWrap) {
    // Left stop at 2736, decimal '.' at 9936.
    const std::vector<PrintedWord> table = Print(WithMarginsLayout(
        "Item\tDescription\tPrice\x14\r\n"
        "A1\tA description that is long enough to run past the price column and wrap\t12.50\x14\r\n"
        "B2\tShort\t3.00\x14\r\n", "+0A;.3C;"), "table");
    const double decimal = 9936 / 20.0, column = 7.2;
    const std::vector<PrintedWord> b2 = LineOf(table, "B2"), a1 = LineOf(table, "A1"), wrapped = LineOf(table, "price");
    ASSERT_EQ(b2.size(), 3u) << "3.00 on the line of B2";
    EXPECT_NEAR(b2[2].xMin + column, decimal, kTolerance) << b2[2].text;
    ASSERT_GE(a1.size(), 2u);
    EXPECT_EQ(a1[1].text, "A");
    EXPECT_NEAR(a1[1].xMin, 2736 / 20.0, kTolerance);
    ASSERT_EQ(wrapped.size(), 5u);
    EXPECT_NEAR(wrapped[0].xMin, kLeftMargin, kTolerance);
    EXPECT_NEAR(wrapped[0].yMin - a1[0].yMin, 12, kTolerance);
    EXPECT_EQ(wrapped[4].text, "12.50");
    EXPECT_NEAR(wrapped[4].xMin + 2 * column, decimal, kTolerance);

    // Left stops at 2736 and 4176.
    const std::vector<PrintedWord> many = Print(WithMarginsLayout(
        "D4\tThis text is long enough that it wraps onto the next line ends\tx\ty\tz\x14\r\n" +
        std::string(60, 'a') + "\tX\x14\r\n", "+0A;+14;"), "many");
    const std::vector<PrintedWord> next = LineOf(many, "next");
    ASSERT_EQ(next.size(), 6u);
    EXPECT_NEAR(next[0].xMin, kLeftMargin, kTolerance);
    EXPECT_NEAR(next[3].xMin, 4176 / 20.0, kTolerance) << next[3].text;
    EXPECT_NEAR(next[4].xMin, 4896 / 20.0, kTolerance) << next[4].text;
    EXPECT_NEAR(next[5].xMin, 5616 / 20.0, kTolerance) << next[5].text;
    const PrintedWord* full = Word(many, std::string(60, 'a'));
    const PrintedWord* after = Word(many, "X");
    ASSERT_TRUE(full && after);
    EXPECT_NEAR(after->yMin - full->yMin, 12, kTolerance);
    EXPECT_NEAR(after->xMin, 2736 / 20.0, kTolerance);
}

// Raised and lowered text is set smaller and shifted within its line: its
// box stays within the box of the line's own text (in "x²y and H₂O here").
TEST_F(CliPrinted, RaisedAndLoweredTextStaysInsideItsLine) {
    const std::vector<PrintedWord> words = Print(WithMarginsLayout(
        "Line above the formula.\x14\r\nx\x19" "2\x19" "y and H\x18" "2\x18" "O here\x14\r\nLine below the formula.\x14\r\n"),
        "raised");
    const PrintedWord* line = Word(words, "and");
    ASSERT_NE(line, nullptr);
    std::vector<const PrintedWord*> digits;
    for (const PrintedWord& word : words) {
        if (word.page != line->page || std::fabs((word.yMin + word.yMax) / 2 - (line->yMin + line->yMax) / 2) > 6) continue;
        EXPECT_GE(word.yMin, line->yMin - kTolerance) << word.text;
        EXPECT_LE(word.yMax, line->yMax + kTolerance) << word.text;
        if (word.text == "2") digits.push_back(&word);
    }
    ASSERT_EQ(digits.size(), 2u) << "the raised and the lowered digit, printed apart from the letters";
    const double height = line->yMax - line->yMin, baseline = line->yMax - 0.3003 * 12;
    for (const PrintedWord* digit : digits) EXPECT_NEAR((digit->yMax - digit->yMin) / height, 0.58, 0.05);
    EXPECT_LT(digits[0]->yMax, baseline - kTolerance);  // raised
    EXPECT_GT(digits[1]->yMax, baseline + kTolerance);  // lowered
}

// A 24-point run in a paragraph of 12-point text at single spacing makes
// its line 24 points high: the lines around it are 36 points apart, its box
// overlaps theirs no more than single-spaced lines' boxes overlap, and at
// the end of a page the line goes whole to the next page.
TEST_F(CliPrinted, LargerTextGrowsItsLine) {
    const std::string big = "Small text \x08\x05\x02\x18\x05\x08" "BIG\x08\x05\x02\x0c\x05\x08 small.\x14\r\n";
    const std::vector<PrintedWord> words = Print(WithMarginsLayout("Line above.\x14\r\n" + big + "Line below.\x14\r\n"), "big");
    const PrintedWord *above = Word(words, "above."), *below = Word(words, "below."), *run = Word(words, "BIG");
    ASSERT_TRUE(above && below && run);
    EXPECT_NEAR(below->yMin - above->yMin, 12 + 24, kTolerance);
    // Boxes are 1.133 em high: at single spacing a 12-point line's reaches
    // 0.8 points past its pitch on each side, a 24-point one's 1.6.
    EXPECT_LE(above->yMax - run->yMin, 0.8 + 1.6 + kTolerance);
    EXPECT_LE(run->yMax - below->yMin, 0.8 + 1.6 + kTolerance);

    std::string filled;
    for (int line = 1; line <= 53; ++line) filled += "Filler line " + std::to_string(line) + ".\x14\r\n";  // 53 of a page's 54
    const std::vector<PrintedWord> paged = Print(WithMarginsLayout(filled + big + "Line below.\x14\r\n"), "paged");
    int printed = 0;
    for (const PrintedWord& word : paged) printed += word.text == "BIG";
    EXPECT_EQ(printed, 1) << "the run is printed once, not cut at the page's end";
    const std::vector<PrintedWord> line = LineOf(paged, "Small");
    const PrintedWord* alone = Word(paged, "BIG");
    ASSERT_FALSE(line.empty());
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->page, line.front().page);
    EXPECT_EQ(alone->page, 2);
}

// Printed from the browser, the page is the document's pages: its page
// size, a page per page break, and each page's header and footer in its
// margins. The minutes have an odd-page header on page 1 and, after the
// break, a second header line and a footer for even pages.
TEST_F(CliBrowser, PrintsTheDocumentsPagesWithTheirHeadersAndFooters) {
    const CliRun run = RunCli({"html", ExampleDir() + "/minutes.tw"});
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path pdf = PrintToPdf(chromium_, dir_, run.out, "minutes");

    CliCall info;
    info.program = "/usr/bin/pdfinfo";
    info.args = {pdf.string()};
    EXPECT_NE(RunCall(info).out.find("Page size:       612 x 792 pts"), std::string::npos) << RunCall(info).out;
    const std::vector<std::string> pages = PdfPages(pdf);
    ASSERT_EQ(pages.size(), 2u);
    const std::vector<std::string> first = PdfLines(pages[0]);
    const std::vector<std::string> second = PdfLines(pages[1]);
    ASSERT_GE(first.size(), 3u);
    ASSERT_GE(second.size(), 3u);
    EXPECT_EQ(first.front(), "Riverside Allotment Society") << pages[0];
    EXPECT_EQ(first.at(1), "Minutes of the committee meeting") << pages[0];
    EXPECT_EQ(pages[0].find("Minutes, 14 May 1991"), std::string::npos) << "an even-page footer on page 1";
    EXPECT_EQ(second.front(), "Riverside Allotment Society") << pages[1];
    EXPECT_EQ(second.at(1).rfind("3. Open day.", 0), 0u) << pages[1];
    EXPECT_EQ(second.back(), "Minutes, 14 May 1991") << pages[1];
    // Centred, and the footer at the right margin.
    const std::size_t header = pages[0].find("Riverside Allotment Society");
    const std::size_t headerColumn = header - pages[0].rfind('\n', header) - 1;
    const std::size_t footer = pages[1].find("Minutes, 14 May 1991");
    const std::size_t footerColumn = footer - pages[1].rfind('\n', footer) - 1;
    EXPECT_GT(headerColumn, 10u) << pages[0];
    EXPECT_GT(footerColumn, headerColumn) << pages[1];
}

// Lines of a layout that gives no margins, and of a document with no layout
// area, end at the right margin the filter opens a document with (9360
// twips from the page's left edge), not at the paper's edge.
TEST_F(CliBrowser, NoMarginsInTheLayoutEndLinesAtTheOpeningRightMargin) {
    std::string words;
    for (int i = 0; i < 40; ++i) words += (i ? " word" : "word") + std::to_string(10 + i);
    const std::pair<const char*, std::string> documents[] = {
        {"no-margin-codes.tw", words + "\x14\r\n..LYT ++\r\n+++LIFETREE\r\nLYT 001;MR\rFJf;LD6;\r\n\x1a"},
        {"no-layout-area.tw", words + "\x14\r\n"},
    };
    for (const auto& [name, document] : documents) {
        const std::string path = dir_ / name;
        WriteFile(path, document);
        CheckDocument(path, {
                                {"box-left", "word10", "line-left", 0, Pt(SO_OPENING_LEFT_MARGIN)},
                                {"box-right", "word10", "box-right", 0, Pt(SO_OPENING_RIGHT_MARGIN)},
                                {"fits", "word10", "overflow", 0, 0, 0.1},
                            });
    }
}

}  // namespace
}  // namespace totalword::testing
