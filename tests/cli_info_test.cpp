// What info reports is what the filter read: its layout area facts come
// from the bytes the filter's own first read passes over, so they agree
// with the layouts the filter applies, also where a hand-made scan of the
// bytes would not.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_support.h"

namespace totalword::testing {
namespace {

struct InfoCase {
    const char* name;
    std::string bytes;
    bool area;
    std::size_t records;
    const char* text;    // the lines of info's report that tell it
    const char* traced;  // a call of the trace that shows the filter read it so, or empty
};

TEST(CliInfo, TheLayoutAreaFactsAreTheFiltersReading) {
    TOTALWORD_REQUIRE_CLI();
    const std::vector<InfoCase> cases = {
        // Four plus signs: the filter's search takes the eight bytes after
        // three of them, a plus sign and seven letters, and finds no marker.
        {"FourPlusSigns", "Hello\x14\r\n++++LIFETREE\r\nLYT 001;MR\r\nLD6;RP2;\r\n\x1a", false, 0,
         "  layout area marker: not found\n", ""},
        // Two blanks before the digits: decimal text " 01", layout 1, which
        // the filter applies (double spacing: 720 twips).
        {"TwoBlanksBeforeTheNumber", "Hello\x14\r\n+++LIFETREE\r\nLYT  01;MR\r\nLD6;RP2;\r\n\x1a", true, 1,
         "  layout area marker: found at byte 8\n  end marker line: not seen\n  layout records: 1\n",
         "SoParaSpacing 3 720 0 0"},
    };
    for (const InfoCase& c : cases) {
        TempDir dir;
        const std::string path = dir / (std::string(c.name) + ".tw");
        WriteFile(path, c.bytes);

        const CliRun text = RunCli({"info", path});
        EXPECT_EQ(text.status, 1) << c.name << ": no end marker line";
        EXPECT_NE(text.out.find(c.text), std::string::npos) << c.name << "\n" << text.out;

        const CliRun json = RunCli({"info", "--json", path});
        const nlohmann::json facts = nlohmann::json::parse(json.out);
        EXPECT_EQ(facts.at("layout_area"), c.area) << c.name;
        EXPECT_EQ(facts.at("layout_records"), c.records) << c.name;
        EXPECT_EQ(facts.at("bytes"), c.bytes.size()) << c.name;

        if (*c.traced != '\0') {
            const CliRun trace = RunCli({"trace", path});
            EXPECT_EQ(trace.status, 0) << trace.err;
            EXPECT_NE(trace.out.find(std::string(c.traced) + "\n"), std::string::npos) << c.name << "\n" << trace.out;
        }
    }
}

// info lists the header and footer lines the document sets, where each
// stands, and the pages: the minutes set an odd-page header and an
// even-page footer on page 1, and a second even-page header line on page 2.
TEST(CliInfo, ListsTheHeadersAndFootersAndThePages) {
    TOTALWORD_REQUIRE_CLI();
    const std::string path = ExampleDir() + "/minutes.tw";
    const CliRun text = RunCli({"info", path});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("  pages: 2\n  layouts used: 1\n"
                            "  header line 1 (odd pages, centre, on page 1): Riverside Allotment Society\n"
                            "  footer line 1 (even pages, right, on page 1): Minutes, 14 May 1991\n"
                            "  header line 2 (even pages, centre, on page 2): Riverside Allotment Society\n"),
              std::string::npos)
        << text.out;
    // The report switches to layouts 2 to 5 in turn.
    const CliRun report = RunCli({"info", "--json", ExampleDir() + "/report.tw"});
    EXPECT_EQ(nlohmann::json::parse(report.out).at("layouts"), nlohmann::json::parse("[1,2,3,4,5]")) << report.out;
    const CliRun json = RunCli({"info", "--json", "-"}, ReadFile(path));  // standard input too
    ASSERT_EQ(json.status, 0) << json.err;
    const nlohmann::json facts = nlohmann::json::parse(json.out);
    EXPECT_EQ(facts.at("pages"), 2);
    EXPECT_EQ(facts.at("layouts"), nlohmann::json::parse("[1]"));
    EXPECT_EQ(facts.at("headers"), nlohmann::json::parse(R"([
        {"line":1,"pages":"odd","alignment":"centre","page":1,"text":"Riverside Allotment Society"},
        {"line":2,"pages":"even","alignment":"centre","page":2,"text":"Riverside Allotment Society"}])"));
    EXPECT_EQ(facts.at("footers"), nlohmann::json::parse(R"([
        {"line":1,"pages":"even","alignment":"right","page":1,"text":"Minutes, 14 May 1991"}])"));
}

}  // namespace
}  // namespace totalword::testing
