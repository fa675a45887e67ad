// The OpenDocument outputs as an office suite reads them: LibreOffice opens
// each example's ODT and flat ODT and exports its text, which must be the
// text the command writes (page breaks aside, which plain text export drops),
// and prints the document's pages with their headers and footers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli_support.h"
#include "totalword/totalword.h"

namespace totalword::testing {
namespace {

std::string OfficeProgram() {
    for (const char* candidate : {"/usr/bin/soffice", "/usr/bin/libreoffice"}) {
        if (::access(candidate, X_OK) == 0) return candidate;
    }
    return {};
}

// Converts `input` with LibreOffice into `filter` (e.g. "txt:Text") in `dir`.
bool OfficeConvert(const std::string& office, const TempDir& profile, const fs::path& input,
                   const std::string& filter, const fs::path& dir) {
    const std::string command = ShellQuote(office) + " -env:UserInstallation=file://" + profile.path().string() +
                                " --headless --norestore --convert-to " + ShellQuote(filter) + " --outdir " +
                                ShellQuote(dir.string()) + " " + ShellQuote(input.string()) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string WithoutByteOrderMark(std::string text) {
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return text;
}

std::string WithoutFormFeeds(std::string text) {
    std::erase(text, '\f');
    return text;
}

// LibreOffice's text export writes raised and lowered text as it is; the
// text output writes digits in their raised and lowered forms.
std::string WithPlainDigits(std::string text) {
    static const char* const kForms[][2] = {{"\u00B9", "1"}, {"\u00B2", "2"}, {"\u00B3", "3"}, {"\u2070", "0"},
                                            {"\u2074", "4"}, {"\u2075", "5"}, {"\u2076", "6"}, {"\u2077", "7"},
                                            {"\u2078", "8"}, {"\u2079", "9"}, {"\u2080", "0"}, {"\u2081", "1"},
                                            {"\u2082", "2"}, {"\u2083", "3"}, {"\u2084", "4"}, {"\u2085", "5"},
                                            {"\u2086", "6"}, {"\u2087", "7"}, {"\u2088", "8"}, {"\u2089", "9"}};
    for (const auto& [form, digit] : kForms) {
        for (std::size_t at; (at = text.find(form)) != std::string::npos;) text.replace(at, std::strlen(form), digit);
    }
    return text;
}

class CliOffice : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        TOTALWORD_REQUIRE_CLI();
        office_ = OfficeProgram();
        if (office_.empty()) GTEST_FAIL() << "no LibreOffice on this machine (apt-get install libreoffice-writer-nogui)";
    }
    std::string office_;
};

TEST_P(CliOffice, OpensTheDocumentWithItsText) {
    const std::string name = GetParam();
    const std::string document = ExampleDir() + "/" + name + ".tw";
    const CliRun text = RunCli({"text", document});
    ASSERT_EQ(text.status, 0) << text.err;

    for (const std::string format : {"odt", "fodt"}) {
        TempDir dir;
        TempDir profile;
        const fs::path output = dir.path() / (name + "." + format);
        const CliRun run = RunCli({format, document, "-o", output.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        ASSERT_TRUE(OfficeConvert(office_, profile, output, "txt:Text", dir.path() / "out")) << format;
        const std::string exported = ReadFile(dir.path() / "out" / (name + ".txt"));
        ASSERT_FALSE(exported.empty()) << format << ": LibreOffice exported nothing";
        EXPECT_EQ(WithoutByteOrderMark(exported), WithPlainDigits(WithoutFormFeeds(text.out))) << format;
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, CliOffice, ::testing::Values("letter", "report", "minutes"));

// Printed by LibreOffice, each OpenDocument output is the document's pages:
// a page per page break, each with its header and footer. The minutes have
// an odd-page header on page 1 and, after the break, a second header line
// and a footer for even pages.
TEST(CliOfficePages, PrintWithTheirHeadersAndFooters) {
    TOTALWORD_REQUIRE_CLI();
    const std::string office = OfficeProgram();
    if (office.empty()) GTEST_FAIL() << "no LibreOffice on this machine (apt-get install libreoffice-writer-nogui)";
    const std::string document = ExampleDir() + "/minutes.tw";
    const CliRun text = RunCli({"text", document});
    ASSERT_EQ(text.status, 0) << text.err;
    const auto pageBreaks = std::count(text.out.begin(), text.out.end(), '\f');
    ASSERT_EQ(pageBreaks, 1) << "the minutes example has a page break";

    for (const std::string format : {"odt", "fodt"}) {
        TempDir dir;
        TempDir profile;
        const fs::path output = dir.path() / ("minutes." + format);
        ASSERT_EQ(RunCli({format, document, "-o", output.string()}).status, 0);
        ASSERT_TRUE(OfficeConvert(office, profile, output, "pdf", dir.path() / "out")) << format;
        const std::vector<std::string> pages = PdfPages(dir.path() / "out" / "minutes.pdf");
        ASSERT_EQ(pages.size(), static_cast<std::size_t>(pageBreaks + 1)) << format;
        const std::vector<std::string> first = PdfLines(pages[0]);
        const std::vector<std::string> second = PdfLines(pages[1]);
        ASSERT_GE(first.size(), 3u) << format;
        ASSERT_GE(second.size(), 3u) << format;
        EXPECT_EQ(first.front(), "Riverside Allotment Society") << format << "\n" << pages[0];
        EXPECT_EQ(first.at(1), "Minutes of the committee meeting") << format << "\n" << pages[0];
        EXPECT_EQ(pages[0].find("Minutes, 14 May 1991"), std::string::npos) << format << ": an even-page footer on page 1";
        EXPECT_EQ(second.front(), "Riverside Allotment Society") << format << "\n" << pages[1];
        EXPECT_EQ(second.at(1).rfind("3. Open day.", 0), 0u) << format << "\n" << pages[1];
        EXPECT_EQ(second.back(), "Minutes, 14 May 1991") << format << "\n" << pages[1];
    }
}

// Printed by LibreOffice, the lines of a layout that gives no margins, and
// of a document with no layout area, end at the right margin the filter
// opens a document with (9360 twips, 468 pt from the page's left edge), not
// at the paper's edge: pdftotext -bbox gives each word's box in points.
TEST(CliOfficePages, NoMarginsInTheLayoutEndLinesAtTheOpeningRightMargin) {
    TOTALWORD_REQUIRE_CLI();
    const std::string office = OfficeProgram();
    if (office.empty()) GTEST_FAIL() << "no LibreOffice on this machine (apt-get install libreoffice-writer-nogui)";
    std::string words;
    for (int i = 0; i < 60; ++i) words += (i ? " word" : "word") + std::to_string(10 + i);
    const std::pair<const char*, std::string> documents[] = {
        {"no-margin-codes", words + "\x14\r\n..LYT ++\r\n+++LIFETREE\r\nLYT 001;MR\rFJf;LD6;\r\n\x1a"},
        {"no-layout-area", words + "\x14\r\n"},
    };
    for (const auto& [name, document] : documents) {
        TempDir dir;
        TempDir profile;
        const fs::path input = dir.path() / (std::string(name) + ".tw");
        WriteFile(input, document);
        const fs::path output = dir.path() / (std::string(name) + ".odt");
        ASSERT_EQ(RunCli({"odt", input.string(), "-o", output.string()}).status, 0) << name;
        ASSERT_TRUE(OfficeConvert(office, profile, output, "pdf", dir.path() / "out")) << name;
        CliCall boxes;
        boxes.program = "/usr/bin/pdftotext";
        boxes.args = {"-bbox", (dir.path() / "out" / (std::string(name) + ".pdf")).string(), "-"};
        const CliRun run = RunCall(boxes);
        ASSERT_EQ(run.status, 0) << run.err;
        double right = 0;
        int counted = 0;
        for (std::size_t at = 0; (at = run.out.find("xMax=\"", at)) != std::string::npos; ++at) {
            right = std::max(right, std::atof(run.out.c_str() + at + 6));
            ++counted;
        }
        ASSERT_GE(counted, 60) << name << run.out;  // a box per word
        const double opening = static_cast<double>(SO_OPENING_RIGHT_MARGIN) / 20.0;
        EXPECT_LE(right, opening + 1) << name << ": the lines end past the opening right margin";
        EXPECT_GT(right, opening - 60) << name << ": the lines end well before the opening right margin";
    }
}

}  // namespace
}  // namespace totalword::testing
