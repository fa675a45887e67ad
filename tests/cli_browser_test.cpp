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

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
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

// Printed from the browser, the page is the document's pages: its page
// size, a page per page break, and each page's header and footer in its
// margins. The minutes have an odd-page header on page 1 and, after the
// break, a second header line and a footer for even pages.
TEST_F(CliBrowser, PrintsTheDocumentsPagesWithTheirHeadersAndFooters) {
    const CliRun run = RunCli({"html", ExampleDir() + "/minutes.tw"});
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path page = dir_ / "minutes.html";
    const fs::path pdf = dir_ / "minutes.pdf";
    WriteFile(page, run.out);
    std::string command = "timeout 120 " + chromium_ +
                          " --headless --disable-gpu --no-first-run --disable-background-networking"
                          " --disable-component-update --disable-sync --no-pdf-header-footer --user-data-dir=" +
                          ShellQuote(dir_ / "print-profile");
    if (::geteuid() == 0) command += " --no-sandbox";
    command += " --print-to-pdf=" + ShellQuote(pdf.string()) + " " + ShellQuote("file://" + page.string()) +
               " >/dev/null 2>" + ShellQuote(dir_ / "print.log");
    ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n" << ReadFile(dir_ / "print.log");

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
