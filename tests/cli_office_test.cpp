// The OpenDocument outputs as an office suite reads them: LibreOffice opens
// each example's ODT and flat ODT and exports its text, which must be the
// text the command writes (page breaks aside, which plain text export drops),
// and keeps the page breaks when it writes the document again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cli_support.h"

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
        EXPECT_EQ(WithoutByteOrderMark(exported), WithoutFormFeeds(text.out)) << format;
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, CliOffice, ::testing::Values("letter", "report", "minutes"));

TEST(CliOfficePageBreaks, SurviveARoundTrip) {
    TOTALWORD_REQUIRE_CLI();
    const std::string office = OfficeProgram();
    if (office.empty()) GTEST_FAIL() << "no LibreOffice on this machine (apt-get install libreoffice-writer-nogui)";
    const std::string document = ExampleDir() + "/minutes.tw";
    const CliRun text = RunCli({"text", document});
    ASSERT_EQ(text.status, 0) << text.err;
    const auto pageBreaks = std::count(text.out.begin(), text.out.end(), '\f');
    ASSERT_GT(pageBreaks, 0) << "the minutes example has a page break";

    TempDir dir;
    TempDir profile;
    const fs::path output = dir.path() / "minutes.odt";
    ASSERT_EQ(RunCli({"odt", document, "-o", output.string()}).status, 0);
    ASSERT_TRUE(OfficeConvert(office, profile, output, "fodt", dir.path() / "out"));
    const std::string rewritten = ReadFile(dir.path() / "out" / "minutes.fodt");
    EXPECT_NE(rewritten.find("fo:break-before=\"page\""), std::string::npos);
}

}  // namespace
}  // namespace totalword::testing
