// The bundled example documents: the builder still writes exactly the files
// kept in examples/, and the command turns each of them into the text, HTML,
// Markdown and trace kept in examples/expected/ (each reviewed by hand
// against the format's description, and again at every change).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cli_support.h"

namespace totalword::testing {
namespace {

const std::vector<std::string> kExamples = {"letter", "report", "minutes"};

TEST(CliExamples, BuilderWritesTheKeptDocuments) {
    TempDir dir;
    const std::string builder = ExampleDir() + "/build_examples.py";
    const std::string command = "python3 " + ShellQuote(builder) + " " + ShellQuote(dir.path().string());
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const std::string& name : kExamples) {
        const std::string built = ReadFile(dir.path() / (name + ".tw"));
        ASSERT_FALSE(built.empty()) << name;
        EXPECT_EQ(built, ReadFile(ExampleDir() + "/" + name + ".tw"))
            << name << ".tw differs from what build_examples.py writes; run it again and review the change";
    }
}

struct OutputCase {
    std::string example;
    std::vector<std::string> args;  // subcommand and options, before the file
    std::string expected;           // file in examples/expected
};

void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.expected;
}

std::string Body(const std::string& html) {
    // The page's structure and text; the style sheet in its head is the
    // renderer's own business.
    const std::size_t at = html.find("<body>");
    return at == std::string::npos ? html : html.substr(at);
}

class CliExampleOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(CliExampleOutput, MatchesTheReviewedOutput) {
    TOTALWORD_REQUIRE_CLI();
    const OutputCase& c = GetParam();
    std::vector<std::string> args = c.args;
    args.push_back(ExampleDir() + "/" + c.example + ".tw");
    const CliRun run = RunCli(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const std::string expected = ReadFile(ExampleDir() + "/expected/" + c.expected);
    ASSERT_FALSE(expected.empty()) << c.expected;
    if (c.args.front() == "html") {
        EXPECT_EQ(Body(run.out), Body(expected)) << c.expected;
    } else {
        EXPECT_EQ(run.out, expected) << c.expected;
    }
}

std::vector<OutputCase> AllCases() {
    std::vector<OutputCase> cases;
    for (const std::string& name : kExamples) {
        cases.push_back({name, {"text"}, name + ".txt"});
        cases.push_back({name, {"html"}, name + ".html"});
        cases.push_back({name, {"md"}, name + ".md"});
        cases.push_back({name, {"trace"}, name + ".trace"});
    }
    cases.push_back({"letter", {"trace", "--stop-at-breaks"}, "letter.chunks.trace"});
    cases.push_back({"minutes", {"text", "--show-commands"}, "minutes.commands.txt"});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Examples, CliExampleOutput, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<OutputCase>& info) {
                             std::string name = info.param.expected;
                             for (char& c : name)
                                 if (c == '.') c = '_';
                             return name;
                         });

// Every example shows the markup that is not prose: a page break, and
// command lines that are left out unless asked for.
TEST(CliExamples, EachHasAPageBreakAndCommandLines) {
    TOTALWORD_REQUIRE_CLI();
    for (const std::string& name : kExamples) {
        const std::string document = ExampleDir() + "/" + name + ".tw";
        const CliRun text = RunCli({"text", document});
        const CliRun shown = RunCli({"text", "--show-commands", document});
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.out.find('\f'), std::string::npos) << name;
        EXPECT_EQ(text.out.find(".."), std::string::npos) << name;
        EXPECT_NE(shown.out.find("..PAGE"), std::string::npos) << name;
        EXPECT_GT(shown.out.size(), text.out.size()) << name;
    }
}

// info counts what the filter shows: a paragraph per line with text, and
// the characters of those lines, header and footer lines included (the
// text output with its command lines, less their command text).
TEST(CliExamples, InfoCountsWhatTheTextShows) {
    TOTALWORD_REQUIRE_CLI();
    const std::regex furnitureCommand("^\\.\\.(HEAD|FOOT)[0-9]*[OE][LRCAM]?");
    for (const std::string& name : kExamples) {
        const CliRun shown = RunCli({"text", "--show-commands", ExampleDir() + "/" + name + ".tw"});
        ASSERT_EQ(shown.status, 0) << shown.err;
        std::size_t paragraphs = 0;
        std::size_t characters = 0;
        for (std::string line : Lines(shown.out)) {
            if (!line.empty() && line.front() == '\f') line.erase(0, 1);
            std::smatch command;
            // A HEAD or FOOT line's text is shown characters but no body paragraph.
            bool furniture = false;
            if (std::regex_search(line, command, furnitureCommand)) {
                line.erase(0, command.length());
                furniture = true;
            } else if (line.rfind("..", 0) == 0) {
                continue;  // a command line with no text of the document
            }
            if (line.empty()) continue;
            if (!furniture) ++paragraphs;
            for (unsigned char c : line) characters += (c & 0xC0) != 0x80 && c != '\t' ? 1 : 0;
        }
        const CliRun run = RunCli({"info", ExampleDir() + "/" + name + ".tw"});
        EXPECT_EQ(run.status, 0) << name << ": " << run.out << run.err;
        EXPECT_NE(run.out.find("a TotalWord document"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("  paragraphs: " + std::to_string(paragraphs) + "\n"), std::string::npos)
            << name << "\n" << run.out;
        EXPECT_NE(run.out.find("  characters: " + std::to_string(characters) + "\n"), std::string::npos)
            << name << "\n" << run.out;
    }
}

}  // namespace
}  // namespace totalword::testing
