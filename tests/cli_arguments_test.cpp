// The totalword command's arguments as a user meets them: info reads
// standard input as the converters do, every subcommand takes --version,
// a binary package goes to standard output unless that is a terminal,
// info --json has a record for every file named, and the help texts read
// like a hand-written Unix help (no parser internals, 80 columns).
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_support.h"

namespace totalword::testing {
namespace {

constexpr std::size_t npos = std::string::npos;

std::string Letter() {
    return ReadFile(ExampleDir() + "/letter.tw");
}

// The command run by script(1), so that its standard streams are a
// terminal; what it wrote comes back on script's standard output.
CliRun RunOnATerminal(const std::string& arguments) {
    CliCall call;
    call.program = "/usr/bin/script";
    call.args = {"-qec", ShellQuote(CliPath()) + " " + arguments, "/dev/null"};
    call.unset = {"TOTALWORD_MODULE"};
    return RunCall(call);
}

// ---- info reads standard input --------------------------------------------

TEST(CliInfoInput, ReadsStandardInputWithNoFileOrWithDash) {
    TOTALWORD_REQUIRE_CLI();
    const CliRun named = RunCli({"info", ExampleDir() + "/letter.tw"});
    ASSERT_EQ(named.status, 0) << named.err;
    const std::string facts = named.out.substr(named.out.find('\n'));  // the lines after the verdict
    for (const std::vector<std::string>& args : {std::vector<std::string>{"info"}, std::vector<std::string>{"info", "-"}}) {
        const CliRun run = RunCli(args, Letter());
        EXPECT_EQ(run.status, 0) << args.size() << ": " << run.err;
        EXPECT_EQ(run.out, "standard input: a TotalWord document" + facts) << args.size();
        EXPECT_EQ(run.err, "");
    }
    const CliRun json = RunCli({"info", "--json"}, Letter());
    EXPECT_EQ(json.status, 0) << json.err;
    const nlohmann::json record = nlohmann::json::parse(json.out);
    EXPECT_EQ(record.at("path"), "-");
    EXPECT_EQ(record.at("totalword"), true);
    EXPECT_EQ(record.at("bytes"), Letter().size());

    // A terminal is not read: nobody would be typing a document there.
    const CliRun terminal = RunOnATerminal("info");
    EXPECT_EQ(terminal.status, 2) << terminal.out;
    EXPECT_TRUE(Contains(terminal.out, "totalword: no file named")) << terminal.out;
    const CliRun twice = RunCli({"info", "-", "-"}, Letter());
    EXPECT_EQ(twice.status, 2);
    EXPECT_TRUE(Contains(twice.err, "standard input can be read only once")) << twice.err;
}

// ---- --version --------------------------------------------------------------

TEST(CliVersion, EverySubcommandTakesIt) {
    TOTALWORD_REQUIRE_CLI();
    const CliRun top = RunCli({"--version"});
    ASSERT_EQ(top.status, 0);
    ASSERT_EQ(top.out.rfind("totalword ", 0), 0u) << top.out;
    for (const char* sub : {"text", "html", "md", "odt", "fodt", "trace", "info"}) {
        const CliRun run = RunCli({sub, "--version"});
        EXPECT_EQ(run.status, 0) << sub << ": " << run.err;
        EXPECT_EQ(run.out, top.out) << sub;
        EXPECT_EQ(run.err, "") << sub;
    }
}

// ---- odt -o - -----------------------------------------------------------------

TEST(CliOdtOnStandardOutput, GoesToAFileOrAPipeButNotToATerminal) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "letter.tw", Letter());
    const CliRun file = RunIn(dir.path(), {"odt", "letter.tw", "-o", "letter.odt"});
    ASSERT_EQ(file.status, 0) << file.err;
    const std::string package = ReadFile(dir / "letter.odt");
    ASSERT_EQ(package.substr(0, 4), std::string("PK\x03\x04", 4));

    // Standard output is a file.
    const CliRun redirected = RunIn(dir.path(), {"odt", "letter.tw", "-o", "-"});
    EXPECT_EQ(redirected.status, 0) << redirected.err;
    EXPECT_EQ(redirected.out, package);
    // Standard output is a pipe; the command's own status is kept in a file.
    CliCall piped;
    piped.program = "/bin/sh";
    piped.args = {"-c", "{ \"$0\" odt \"$1\" -o -; echo $? >\"$2\"; } | cat", CliPath(), dir / "letter.tw",
                  dir / "status"};
    piped.unset = {"TOTALWORD_MODULE"};
    const CliRun pipe = RunCall(piped);
    EXPECT_EQ(ReadFile(dir / "status"), "0\n") << pipe.err;
    EXPECT_EQ(pipe.out, package);

    const CliRun terminal = RunOnATerminal("odt " + ShellQuote(dir / "letter.tw") + " -o -");
    EXPECT_EQ(terminal.status, 2) << terminal.out;
    EXPECT_TRUE(Contains(terminal.out, "totalword: odt writes a binary package, not to a terminal")) << terminal.out;
    EXPECT_FALSE(Contains(terminal.out, "PK")) << "nothing of the package reached the terminal";
}

// ---- info --json: a record for every file ---------------------------------

TEST(CliInfoJson, AFileThatCannotBeReadHasARecordWithItsError) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "letter.tw", Letter());
    fs::create_directories(dir / "folder");
    const CliRun run = RunCli({"info", "--json", dir / "none.tw", dir / "folder", dir / "letter.tw"});
    EXPECT_EQ(run.status, 3) << run.err;
    const std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    const nlohmann::json missing = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(missing, nlohmann::json::parse(R"({"path":")" + (dir / "none.tw") +
                                             R"(","totalword":null,"error":"no such file"})"));
    const nlohmann::json folder = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(folder.at("path"), dir / "folder");
    EXPECT_TRUE(folder.at("totalword").is_null());
    EXPECT_TRUE(Contains(folder.at("error").get<std::string>(), "directory")) << lines[1];
    EXPECT_EQ(nlohmann::json::parse(lines[2]).at("totalword"), true);
    // The errors are on standard error too, as without --json.
    EXPECT_TRUE(Contains(run.err, "totalword: " + (dir / "none.tw") + ": no such file\n")) << run.err;

    const CliRun alone = RunCli({"info", "--json", dir / "none.tw"});
    EXPECT_EQ(alone.status, 1);
    EXPECT_EQ(nlohmann::json::parse(alone.out).at("error"), "no such file");
}

// ---- help texts ---------------------------------------------------------------

// The text with every run of spaces and line breaks made one space, so a
// phrase is found wherever the help wrapped it.
std::string OneLine(const std::string& text) {
    std::string joined;
    for (char c : text) {
        const bool space = c == ' ' || c == '\n';
        if (space && (joined.empty() || joined.back() == ' ')) continue;
        joined += space ? ' ' : c;
    }
    return joined;
}

struct HelpCase {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> lines;  // lines the help holds, whole
};

void PrintTo(const HelpCase& c, std::ostream* os) {
    *os << c.name;
}

class CliHelp : public ::testing::TestWithParam<HelpCase> {};

TEST_P(CliHelp, ReadsLikeAHandWrittenHelp) {
    TOTALWORD_REQUIRE_CLI();
    const HelpCase& c = GetParam();
    const CliRun run = RunCli(c.args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // What the parser would show of itself: value types, defaults, checks, its own words.
    for (const char* artefact : {"TEXT", ":UINT", "=CP437", " in [", "REQUIRED", "Positionals:", "[OPTIONS]",
                                 "Print this help message", "Display program version"})
        EXPECT_FALSE(Contains(run.out, artefact)) << artefact << "\n" << run.out;
    for (const std::string& line : Lines(run.out)) EXPECT_LE(line.size(), 79u) << line;
    const std::vector<std::string> lines = Lines(run.out);
    for (const std::string& wanted : c.lines)
        EXPECT_NE(std::find(lines.begin(), lines.end(), wanted), lines.end()) << wanted << "\n" << run.out;
}

const HelpCase kHelpCases[] = {
    {"Command", {"--help"}, {"Usage: totalword SUBCOMMAND [OPTION]...", "Subcommands:", "  -h, --help     Show this help and exit",
                             "      --version  Show the version and exit"}},
    {"Text",
     {"text", "--help"},
     {"Usage: totalword text [OPTION]... [FILE]...", "  -o, --output FILE       Write the output to FILE (standard output when FILE",
      "      --out-dir DIR       Convert a batch: outputs go below DIR, keeping the", "      --width N           Wrap paragraphs at N columns (20 to 1000), keeping",
      "      --encoding NAME     Code page of characters 128 to 255: any name iconv"}},
    {"Odt", {"odt", "--help"}, {"Usage: totalword odt [OPTION]... [FILE]...", "  -j, --jobs N            Convert N documents side by side (default and 0: one"}},
    {"Info", {"info", "--help"}, {"Usage: totalword info [OPTION]... [FILE]...", "With no FILE, or when FILE is -, read standard input."}},
};

INSTANTIATE_TEST_SUITE_P(Cli, CliHelp, ::testing::ValuesIn(kHelpCases),
                         [](const ::testing::TestParamInfo<HelpCase>& info) { return info.param.name; });

// The exit statuses are the same for every subcommand: the command's help
// tells them once, and a subcommand's help says where they are.
TEST(CliHelpExitStatus, ToldByTheCommandsHelpNotByEverySubcommand) {
    TOTALWORD_REQUIRE_CLI();
    const CliRun top = RunCli({"--help"});
    ASSERT_EQ(top.status, 0);
    const std::size_t at = top.out.find("Exit status");
    ASSERT_NE(at, npos) << top.out;
    EXPECT_EQ(top.out.find("Exit status", at + 1), npos) << "once";
    const std::string statuses = OneLine(top.out.substr(at));
    for (const char* status : {" 0 success", " 1 unreadable input, I/O error", "a single document that fails (also with --out-dir)",
                               "a failed final sync of the outputs", " 2 usage error; an output that would overwrite an input",
                               "two inputs that would make the same output (refused before anything is written)",
                               " 3 some documents of a batch failed"})
        EXPECT_TRUE(Contains(statuses, status)) << status << "\n" << statuses;
    for (const char* sub : {"text", "html", "md", "odt", "fodt", "trace", "info"}) {
        const CliRun help = RunCli({sub, "--help"});
        ASSERT_EQ(help.status, 0) << sub;
        EXPECT_FALSE(Contains(help.out, "Exit status")) << sub << "\n" << help.out;
        EXPECT_FALSE(Contains(help.out, "usage error")) << sub << "\n" << help.out;
        EXPECT_TRUE(Contains(help.out, "Run 'totalword --help' for the exit status")) << sub << "\n" << help.out;
    }
}

// ---- --width -------------------------------------------------------------------

TEST(CliWidth, AValueThatIsNotAWidthIsNamedPlainly) {
    TOTALWORD_REQUIRE_CLI();
    const std::string letter = ExampleDir() + "/letter.tw";
    const std::pair<const char*, const char*> refused[] = {
        {"abc", "--width takes a number of columns (20 to 1000), not 'abc'"},
        {"20x", "--width takes a number of columns (20 to 1000), not '20x'"},
        {"", "--width takes a number of columns (20 to 1000), not ''"},
        {"99999999999", "--width takes a number of columns (20 to 1000), not '99999999999'"},
        {"19", "--width: 19 not in range 20 to 1000"},
        {"1001", "--width: 1001 not in range 20 to 1000"},
        {"0", "--width: 0 not in range 20 to 1000"},
    };
    for (const auto& [width, message] : refused) {
        const CliRun run = RunCli({"text", "--width", width, letter});
        EXPECT_EQ(run.status, 2) << width;
        EXPECT_EQ(run.out, "") << width;
        EXPECT_EQ(run.err, std::string("totalword: ") + message + "\nRun 'totalword --help' for more information.\n");
    }
    for (const char* width : {"20", "1000"}) EXPECT_EQ(RunCli({"text", "--width", width, letter}).status, 0) << width;
}

}  // namespace
}  // namespace totalword::testing
