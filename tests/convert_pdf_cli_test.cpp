// The PDF and PNG outputs, measured in what they write: every word where the
// layout puts it (pdftotext -bbox of poppler-utils, within half a point of
// the layout's value, which the conversion library's paragraphs give), the
// faces embedded, the pages the reader counts, text in reading order, and a
// damaged document converted with its warning.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "cli_support.h"
#include "totalword/convert.h"

namespace totalword::testing {
namespace {

constexpr double kTolerance = 0.5;  // points

const std::string kEnd = "\x14\r\n";
std::string Area(const std::string& records) { return "..LYT ++\r\n+++LIFETREE\r\n" + records + "\x1a"; }

struct Word {
    int page = 0;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::string text;
};

// Every word of a PDF with its box, in reading order.
std::vector<Word> WordsOf(const std::string& pdf) {
    CliCall call;
    call.program = "/usr/bin/pdftotext";
    call.args = {"-bbox", pdf, "-"};
    const CliRun run = RunCall(call);
    EXPECT_EQ(run.status, 0) << "pdftotext (poppler-utils) must be installed: " << run.err;
    std::vector<Word> words;
    int page = 0;
    const std::regex word(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (const std::string& line : Lines(run.out)) {
        if (line.find("<page ") != std::string::npos) ++page;
        std::smatch m;
        if (!std::regex_search(line, m, word)) continue;
        std::string text = m[5];
        for (const auto& [entity, character] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}})
            for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
                text.replace(at, std::string_view(entity).size(), character);
        words.push_back({page, std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), text});
    }
    return words;
}

// Where a word's last character ends: pdftotext's xMax is its last glyph's
// ink, not its advance (a column of 7.2 points at 12 points).
double EndOf(const Word& word) {
    std::size_t characters = 0;
    for (const char c : word.text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return word.xMin + 7.2 * static_cast<double>(characters);
}

const Word* Find(const std::vector<Word>& words, const std::string& text, int page = 0) {
    for (const Word& w : words)
        if (w.text == text && (page == 0 || w.page == page)) return &w;
    ADD_FAILURE() << "no word " << text;
    return nullptr;
}

// The body paragraphs' settings as the conversion library gives them.
struct Settings {
    std::int32_t left, right, tabOrigin;
    std::vector<tw_tab_stop> tabs;
};
std::vector<Settings> ParagraphSettings(const std::string& path) {
    std::vector<Settings> all;
    tw_document* document = nullptr;
    EXPECT_EQ(tw_open_path(path.c_str(), TOTALWORD_MODULE_PATH, &document), TW_OK) << tw_last_error();
    tw_paragraphs* paragraphs = nullptr;
    EXPECT_EQ(tw_paragraphs_open(document, nullptr, &paragraphs), TW_OK) << tw_last_error();
    while (const tw_paragraph* p = tw_paragraphs_next(paragraphs))
        all.push_back({p->left_indent, p->right_indent, p->tab_origin, std::vector<tw_tab_stop>(p->tabs, p->tabs + p->tab_count)});
    tw_paragraphs_close(paragraphs);
    tw_close(document);
    return all;
}

std::string Pdf(TempDir& dir, const std::string& name, const std::string& document) {
    const std::string source = dir / (name + ".tw");
    WriteFile(source, document);
    const std::string pdf = dir / (name + ".pdf");
    const CliRun run = RunCli({"pdf", "-q", source, "-o", pdf});
    EXPECT_EQ(run.status, 0) << run.err;
    return pdf;
}

TEST(PdfPages, TabsOfEveryKindStandAtTheirStopsAlsoInWrappedRows) {
    TempDir dir;
    const std::string document = "Item\tDescription\tPrice" + kEnd +
                                 "A1\tA description that is long enough to run past the price column and wrap\t12.50" +
                                 kEnd + "B2\tShort\t3.00" + kEnd +
                                 Area("LYT 001;MR\\0A;/46;+0A;.3C;\rFJf;LD6;\r\n");
    const std::string pdf = Pdf(dir, "tabs", document);
    const std::vector<Word> words = WordsOf(pdf);
    const std::vector<Settings> settings = ParagraphSettings(dir / "tabs.tw");
    ASSERT_EQ(settings.size(), 3u);
    ASSERT_EQ(settings[0].tabs.size(), 2u);
    const double first = (settings[0].tabOrigin + settings[0].tabs[0].position) / 20.0;
    const double decimal = (settings[0].tabOrigin + settings[0].tabs[1].position) / 20.0;
    ASSERT_EQ(settings[0].tabs[1].kind, TW_TAB_DECIMAL);
    // The left margin, the first stop, and the decimal point at the decimal stop.
    EXPECT_NEAR(Find(words, "Item")->xMin, settings[0].left / 20.0, kTolerance);
    EXPECT_NEAR(Find(words, "Short")->xMin, first, kTolerance);
    const Word* price = Find(words, "3.00");
    ASSERT_NE(price, nullptr);
    const double advance = (price->xMax - price->xMin) / 4;
    EXPECT_NEAR(price->xMin + advance, decimal, kTolerance) << "the point of 3.00 at the decimal stop";
    // In the row that wraps, the stop holds too.
    EXPECT_NEAR(Find(words, "A")->xMin, first, kTolerance);
    const Word* wrapped = Find(words, "12.50");
    ASSERT_NE(wrapped, nullptr);
    EXPECT_NEAR(wrapped->xMin + 2 * advance, decimal, kTolerance);
    // The words that wrap stay within the right margin (the prices stand at
    // their stop, which may reach past it).
    for (const Word& w : words) {
        if (w.text == "12.50" || w.text == "3.00" || w.text == "Price") continue;
        EXPECT_LE(EndOf(w), (12240 - settings[1].right) / 20.0 + kTolerance) << w.text;
    }
}

TEST(PdfPages, LinePitchIsTheLayoutsLineHeight) {
    struct Case {
        const char* codes;
        double pitch;  // points
    };
    const Case cases[] = {{"LD6;", 12}, {"LD3;", 24}, {"LD6;RP1;", 24}, {"LD8;", 9}, {"LD4;TS18;", 18}, {"LD6;TS10;", 12}};
    TempDir dir;
    for (const Case& c : cases) {
        const std::string pdf =
            Pdf(dir, "pitch", "alpha" + kEnd + "bravo" + kEnd + "charlie" + kEnd +
                                  Area(std::string("LYT 001;MR\\0A;/46;\rFJf;") + c.codes + "\r\n"));
        const std::vector<Word> words = WordsOf(pdf);
        const Word* a = Find(words, "alpha");
        const Word* b = Find(words, "bravo");
        const Word* ch = Find(words, "charlie");
        ASSERT_TRUE(a && b && ch) << c.codes;
        EXPECT_NEAR(b->yMin - a->yMin, c.pitch, kTolerance) << c.codes;
        EXPECT_NEAR(ch->yMin - b->yMin, c.pitch, kTolerance) << c.codes;
    }
}

TEST(PdfPages, CentredAndJustifiedLinesAndHeadersWithinTheMargins) {
    TempDir dir;
    const std::string longText = "The body of the first page.";
    const std::string document = "..HEAD1OC Odd header\r\n..HEAD1ER Even header\r\n..FOOT1X Foot left\r\n" +
                                 longText + kEnd + "..PAGE\r\nSecond page." + kEnd +
                                 Area("LYT 001;MR\\0A;/46;\rFJf;LD6;\r\n");
    const std::string pdf = Pdf(dir, "furniture", document);
    const std::vector<Word> words = WordsOf(pdf);
    const std::vector<Settings> settings = ParagraphSettings(dir / "furniture.tw");
    ASSERT_FALSE(settings.empty());
    const double left = settings.back().left / 20.0;
    const double right = (12240 - settings.back().right) / 20.0;
    // The letter's justified paragraphs: a line ends at the right margin,
    // the last line of a paragraph does not.
    const std::string letter = dir / "letter.pdf";
    ASSERT_EQ(RunCli({"pdf", ExampleDir() + "/letter.tw", "-o", letter}).status, 0);
    const std::vector<Word> letterWords = WordsOf(letter);
    const Word* thank = Find(letterWords, "Thank");
    const Word* agreed = Find(letterWords, "agreed.");
    ASSERT_TRUE(thank && agreed);
    double firstLineEnd = 0;
    for (const Word& w : letterWords)
        if (std::abs(w.yMin - thank->yMin) < 0.1) firstLineEnd = std::max(firstLineEnd, EndOf(w));
    const std::vector<Settings> justified = ParagraphSettings(ExampleDir() + "/letter.tw");
    EXPECT_NEAR(firstLineEnd, (12240 - justified.front().right) / 20.0, kTolerance);
    EXPECT_LT(EndOf(*agreed), (12240 - justified.front().right) / 20.0 - 20);
    // Headers in the top margin, centred on the text column on odd pages,
    // ending at the right margin on even ones; the footer at the left margin
    // below the text.
    const Word* odd = Find(words, "Odd", 1);
    const Word* oddEnd = Find(words, "header", 1);
    ASSERT_TRUE(odd && oddEnd);
    // The header's line stands a line above the text's first.
    EXPECT_NEAR(oddEnd->yMin, Find(words, "The")->yMin - 12, kTolerance);
    EXPECT_NEAR((odd->xMin + EndOf(*oddEnd)) / 2, (left + right) / 2, kTolerance);
    const Word* even = Find(words, "Even", 2);
    ASSERT_NE(even, nullptr);
    EXPECT_NEAR(even->xMin + 7.2 * std::string("Even header").size(), right, kTolerance);
    const Word* foot = Find(words, "Foot", 1);
    ASSERT_NE(foot, nullptr);
    EXPECT_NEAR(foot->xMin, left, kTolerance);
    EXPECT_NEAR(foot->yMin, 792 - 72 - 0.4, kTolerance) << "the footer's line right below the text";
}

TEST(PdfPages, EveryFaceEmbeddedPagesAsCountedTextInOrder) {
    TempDir dir;
    for (const char* name : {"letter", "report", "minutes"}) {
        const std::string pdf = dir / (std::string(name) + ".pdf");
        ASSERT_EQ(RunCli({"pdf", ExampleDir() + "/" + name + ".tw", "-o", pdf}).status, 0);
        CliCall fonts;
        fonts.program = "/usr/bin/pdffonts";
        fonts.args = {pdf};
        const CliRun listed = RunCall(fonts);
        ASSERT_EQ(listed.status, 0) << listed.err;
        const std::vector<std::string> rows = Lines(listed.out);
        ASSERT_GT(rows.size(), 2u);
        for (std::size_t i = 2; i < rows.size(); ++i) EXPECT_NE(rows[i].find(" yes yes "), std::string::npos) << rows[i];
        const CliRun info = RunCli({"info", ExampleDir() + "/" + name + ".tw"});
        std::smatch pages;
        ASSERT_TRUE(std::regex_search(info.out, pages, std::regex("  pages: (\\d+)")));
        EXPECT_EQ(PdfPages(pdf).size(), std::stoul(pages[1])) << name;
        // The text output's characters, blanks aside, in the same order
        // (the header and footer lines come between them).
        // (The text output writes raised and lowered digits and signs in
        // their Unicode forms; the page draws the characters raised or lowered.)
        std::string text = RunCli({"text", ExampleDir() + "/" + name + ".tw"}).out;
        const std::string plain = "0123456789+-=()n";
        const std::string forms[2][16] = {{"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹", "⁺", "⁻", "⁼", "⁽", "⁾", "ⁿ"},
                                          {"₀", "₁", "₂", "₃", "₄", "₅", "₆", "₇", "₈", "₉", "₊", "₋", "₌", "₍", "₎", "ₙ"}};
        for (const auto& row : forms)
            for (std::size_t i = 0; i < 16; ++i)
                for (std::size_t at = text.find(row[i]); at != std::string::npos; at = text.find(row[i], at))
                    text.replace(at, row[i].size(), 1, plain[i]);
        std::string expected, shown;
        for (const char c : text)
            if (c != ' ' && c != '\n' && c != '\f' && c != '\t') expected += c;
        CliCall raw;  // the text in the order it is drawn
        raw.program = "/usr/bin/pdftotext";
        raw.args = {"-raw", pdf, "-"};
        for (const char c : RunCall(raw).out)
            if (c != ' ' && c != '\n' && c != '\f' && c != '\t') shown += c;
        std::size_t next = 0;
        for (const char c : shown)
            if (next < expected.size() && c == expected[next]) ++next;
        EXPECT_EQ(next, expected.size()) << name << ": the text output's text in order, up to " << expected.substr(next, 40);
    }
}

TEST(PdfPages, ADamagedDocumentGivesAPdfWithTheWarningAndPngsAPage) {
    TempDir dir;
    const std::string letter = ReadFile(ExampleDir() + "/letter.tw");
    const std::string damaged = dir / "damaged.tw";
    WriteFile(damaged, letter.substr(0, letter.size() / 2));
    const std::string pdf = dir / "damaged.pdf";
    const CliRun run = RunCli({"pdf", damaged, "-o", pdf});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("does not look like a TotalWord document"), std::string::npos) << run.err;
    CliCall check;
    check.program = "/usr/bin/qpdf";
    check.args = {"--check", pdf};
    EXPECT_EQ(RunCall(check).status, 0) << "qpdf --check (the qpdf package) of the damaged document's PDF";

    const std::string png = dir / "page.png";
    ASSERT_EQ(RunCli({"png", ExampleDir() + "/letter.tw", "--page", "2", "--dpi", "36", "-o", png}).status, 0);
    const std::string image = ReadFile(png);
    ASSERT_GT(image.size(), 24u);
    EXPECT_EQ(image.substr(1, 3), "PNG");
    const auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(image[at]) << 24) | (static_cast<unsigned char>(image[at + 1]) << 16) |
               (static_cast<unsigned char>(image[at + 2]) << 8) | static_cast<unsigned char>(image[at + 3]);
    };
    EXPECT_EQ(be32(16), 306u);  // 8.5 in at 36 dpi
    EXPECT_EQ(be32(20), 396u);  // 11 in
    const CliRun past = RunCli({"png", ExampleDir() + "/letter.tw", "--page", "3", "-o", dir / "none.png"});
    EXPECT_EQ(past.status, 1);
    EXPECT_NE(past.err.find("there is no page 3: the document has 2 pages"), std::string::npos) << past.err;
}

}  // namespace
}  // namespace totalword::testing
