// What a run of the totalword command chooses to do before it converts
// anything: outputs that would overwrite an input refuse the run; folders
// are searched for TotalWord documents; -u skips documents whose output is
// newer; lists of paths (--files-from, -0, --relative-to); report paths
// that name their files exactly; standard output and standard input as a
// filter has them; the exit status of a single document.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_support.h"

namespace totalword::testing {
namespace {

using namespace std::string_literals;

std::string Letter() {
    return ReadFile(ExampleDir() + "/letter.tw");
}

// The report lines, by path.
std::map<std::string, nlohmann::json> ReportByPath(const std::string& report) {
    std::map<std::string, nlohmann::json> byPath;
    for (const std::string& line : Lines(report)) {
        nlohmann::json entry = nlohmann::json::parse(line);
        byPath[entry.at("path").get<std::string>()] = entry;
    }
    return byPath;
}

// ---- an output that is an input -------------------------------------------

struct OverwriteCase {
    const char* name;
    std::function<void(const fs::path&)> prepare;  // self.tw is there already
    std::vector<std::string> args;
    const char* redirect;   // of the command's standard streams, by the shell
    const char* output;     // the output named in the message
};

void PrintTo(const OverwriteCase& c, std::ostream* os) {
    *os << c.name;
}

class CliSelfOverwrite : public ::testing::TestWithParam<OverwriteCase> {};

// Refused before anything is written: status 2, a message naming the
// output and the input, the input as it was, no other file made.
TEST_P(CliSelfOverwrite, IsRefusedAndTheInputStaysWhole) {
    TOTALWORD_REQUIRE_CLI();
    const OverwriteCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "self.tw", Letter());
    if (c.prepare) c.prepare(dir.path());
    const std::vector<std::string> before = dir.files();
    const CliRun run = RunIn(dir.path(), c.args, {}, c.redirect);
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(Contains(run.err, std::string("totalword: ") + c.output + ": is the same file as the input "))
        << run.err;
    EXPECT_EQ(ReadFile(dir / "self.tw"), Letter());
    EXPECT_EQ(dir.files(), before);
}

const OverwriteCase kOverwriteCases[] = {
    {"SamePath", nullptr, {"html", "self.tw", "-o", "self.tw"}, "", "self.tw"},
    {"SymbolicLink", [](const fs::path& dir) { fs::create_symlink("self.tw", dir / "link.tw"); },
     {"html", "self.tw", "-o", "link.tw"}, "", "link.tw"},
    {"LinkAsTheInput", [](const fs::path& dir) { fs::create_symlink("self.tw", dir / "link.tw"); },
     {"text", "link.tw", "-o", "self.tw"}, "", "self.tw"},
    {"HardLink", [](const fs::path& dir) { fs::create_hard_link(dir / "self.tw", dir / "hard.tw"); },
     {"md", "self.tw", "-o", "hard.tw"}, "", "hard.tw"},
    {"StandardInputIsTheOutput", nullptr, {"text", "-o", "self.tw"}, "<self.tw", "self.tw"},
    {"StandardOutputIsTheInput", nullptr, {"text", "self.tw"}, ">>self.tw", "standard output"},
    {"ReportIsAnInput", nullptr, {"text", "self.tw", "-o", "out.txt", "--report", "self.tw"}, "", "self.tw"},
    // A batch into a new folder looks at its inputs only when something is
    // there already: here the report.
    {"ReportIsAnInputOfABatch", nullptr, {"text", "self.tw", "--out-dir", "new", "--report", "self.tw"}, "", "self.tw"},
    // An output folder that is the input folder, with a format whose
    // extension an input has: the good document is not converted either.
    {"OutDirIsTheInputFolder",
     [](const fs::path& dir) {
         WriteFile(dir / "in/a.txt", Letter());
         WriteFile(dir / "in/b.tw", Letter());
     },
     {"text", ".", "--out-dir", ".", "--include", "*"}, "", "./in/a.txt"},
    {"NamedFileInTheOutDir", [](const fs::path& dir) { WriteFile(dir / "a.txt", Letter()); },
     {"text", "a.txt", "self.tw", "--out-dir", "."}, "", "./a.txt"},
};

INSTANTIATE_TEST_SUITE_P(Cli, CliSelfOverwrite, ::testing::ValuesIn(kOverwriteCases),
                         [](const ::testing::TestParamInfo<OverwriteCase>& info) { return info.param.name; });

// ---- which files of a folder are converted ---------------------------------

TEST(CliSelection, AFolderIsSearchedForTotalWordNames) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "in/letter.tw", Letter());
    WriteFile(dir / "in/OLD/MEMO.TW", Letter());
    WriteFile(dir / "in/notes.Tw", Letter());
    for (int i = 0; i < 3; ++i) WriteFile(dir / ("in/blob" + std::to_string(i) + ".bin"), std::string(100, char(0x90 + i)));
    WriteFile(dir / "in/letter.txt", "a first run's output\n");
    const CliRun run = RunIn(dir.path(), {"text", "in", "--out-dir", "out", "--report", "report.jsonl"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"in/OLD/MEMO.TW", "in/blob0.bin", "in/blob1.bin", "in/blob2.bin",
                                                     "in/letter.tw", "in/letter.txt", "in/notes.Tw",
                                                     "out/in/OLD/MEMO.txt", "out/in/letter.txt", "out/in/notes.txt",
                                                     "report.jsonl"}));
    EXPECT_TRUE(Contains(run.err, "totalword: 3 documents: 3 converted, 0 failed; 4 other files skipped "
                                  "(4 not a TotalWord name); "))
        << run.err;
    const auto report = ReportByPath(ReadFile(dir / "report.jsonl"));
    ASSERT_EQ(report.size(), 7u);
    EXPECT_EQ(report.at("in/blob1.bin").at("status"), "skipped");
    EXPECT_EQ(report.at("in/blob1.bin").at("reason"), "not a TotalWord name");
    EXPECT_TRUE(report.at("in/blob1.bin").at("output").is_null());
    EXPECT_EQ(report.at("in/letter.txt").at("status"), "skipped");
    EXPECT_EQ(report.at("in/OLD/MEMO.TW").at("status"), "ok");
    EXPECT_EQ(report.at("in/OLD/MEMO.TW").at("looks_like_totalword"), true);
}

TEST(CliSelection, IncludeAndExcludePatterns) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "in/letter.tw", Letter());
    WriteFile(dir / "in/a.doc", "words\r\n");
    WriteFile(dir / "in/b.doc", "words\r\n");
    WriteFile(dir / "in/drafts/c.doc", "words\r\n");
    // Each pattern option takes one pattern: the folder after them is no pattern.
    const CliRun run = RunIn(dir.path(), {"md", "--include", "*.doc", "--exclude", "b*", "--exclude", "drafts/*", "in",
                                          "--out-dir", "out", "--report", "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"in/a.doc", "in/b.doc", "in/drafts/c.doc", "in/letter.tw",
                                                     "out/in/a.md"}));
    const auto report = ReportByPath(run.out);
    EXPECT_EQ(report.at("in/letter.tw").at("reason"), "not matched by --include");
    EXPECT_EQ(report.at("in/b.doc").at("reason"), "matched by --exclude");
    EXPECT_EQ(report.at("in/drafts/c.doc").at("reason"), "matched by --exclude");
    EXPECT_EQ(report.at("in/a.doc").at("looks_like_totalword"), false);
    EXPECT_TRUE(Contains(run.err, "totalword: in/a.doc: warning: does not look like a TotalWord document")) << run.err;
    EXPECT_TRUE(Contains(run.err, "; 3 other files skipped (2 matched by --exclude, 1 not matched by --include); "))
        << run.err;
}

// Outputs written into the input folder are not documents of the next run:
// they are neither converted again nor taken for inputs it must not
// overwrite.
TEST(CliSelection, ASecondRunOverItsOwnOutputs) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "letter.tw", Letter());
    for (int run = 0; run < 2; ++run) {
        const CliRun again = RunIn(dir.path(), {"html", ".", "--out-dir", ".", "--report", "-", "-q"});
        EXPECT_EQ(again.status, 0) << again.err;
        const auto report = ReportByPath(again.out);
        EXPECT_EQ(report.at("./letter.tw").at("status"), "ok");
        EXPECT_EQ(report.size(), run == 0 ? 1u : 2u);
        if (run == 1) {
            EXPECT_EQ(report.at("./letter.html").at("status"), "skipped");
        }
    }
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"letter.html", "letter.tw"}));
}

// A file named on the command line is converted whatever its name.
TEST(CliSelection, ANamedFileIsAlwaysConverted) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "noise.bin", std::string("\x01\x02\x03 plain bytes\r\n"));
    const CliRun run = RunIn(dir.path(), {"text", "noise.bin", "--out-dir", "out", "--report", "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"noise.bin", "out/noise.txt"}));
    const nlohmann::json line = nlohmann::json::parse(run.out);
    EXPECT_EQ(line.at("status"), "ok");
    EXPECT_EQ(line.at("looks_like_totalword"), false);
    EXPECT_TRUE(Contains(run.err, "totalword: noise.bin: warning: does not look like a TotalWord document; converted anyway\n"))
        << run.err;
}

// ---- resuming a batch -------------------------------------------------------

TEST(CliUpdate, SkipsADocumentWhoseOutputIsNewer) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "in/done.tw", Letter());
    WriteFile(dir / "in/changed.tw", Letter());
    WriteFile(dir / "out/in/done.txt", "converted before\n");
    WriteFile(dir / "out/in/changed.txt", "converted before\n");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(dir / "in/done.tw", now - std::chrono::hours(2));
    fs::last_write_time(dir / "out/in/done.txt", now - std::chrono::hours(1));
    fs::last_write_time(dir / "out/in/changed.txt", now - std::chrono::hours(2));
    fs::last_write_time(dir / "in/changed.tw", now - std::chrono::hours(1));

    const CliRun run = RunIn(dir.path(), {"text", "in", "--out-dir", "out", "-u", "--report", "-"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "out/in/done.txt"), "converted before\n");
    EXPECT_EQ(ReadFile(dir / "out/in/changed.txt"), ReadFile(ExampleDir() + "/expected/letter.txt"));
    const auto report = ReportByPath(run.out);
    EXPECT_EQ(report.at("in/done.tw").at("status"), "skipped");
    EXPECT_EQ(report.at("in/done.tw").at("reason"), "up to date");
    EXPECT_EQ(report.at("in/done.tw").at("output"), "out/in/done.txt");
    EXPECT_EQ(report.at("in/changed.tw").at("status"), "ok");
    EXPECT_TRUE(Contains(run.err, "totalword: 2 documents: 1 converted, 0 failed, 1 skipped (up to date); ")) << run.err;

    // Without -u every document is converted again.
    const CliRun again = RunIn(dir.path(), {"text", "in", "--out-dir", "out", "-q"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(ReadFile(dir / "out/in/done.txt"), ReadFile(ExampleDir() + "/expected/letter.txt"));
}

// ---- lists of paths --------------------------------------------------------

// Absolute paths keep their tree below --relative-to; without it the two
// letters would be one output.
TEST(CliFilesFrom, RelativeToKeepsTheTree) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "archive/1990/letter.tw", Letter());
    WriteFile(dir / "archive/1991/letter.tw", ReadFile(ExampleDir() + "/minutes.tw"));
    WriteFile(dir / "elsewhere.tw", Letter());
    const std::string list = dir / "archive/1990/letter.tw" + "\n" + dir / "archive/1991/letter.tw" + "\n";
    const CliRun kept = RunCli({"text", "--files-from", "-", "--out-dir", dir / "out", "--relative-to",
                                dir / "archive", "-q"}, list);
    EXPECT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(ReadFile(dir / "out/1990/letter.txt"), ReadFile(ExampleDir() + "/expected/letter.txt"));
    EXPECT_EQ(ReadFile(dir / "out/1991/letter.txt"), ReadFile(ExampleDir() + "/expected/minutes.txt"));

    // Without it both would make flat/letter.txt: refused before anything is written.
    const CliRun flat = RunCli({"text", "--files-from", "-", "--out-dir", dir / "flat", "-q"}, list);
    EXPECT_EQ(flat.status, 2);
    EXPECT_TRUE(Contains(flat.err, "would be the output of both")) << flat.err;
    EXPECT_FALSE(fs::exists(dir / "flat"));

    // A path outside the folder has no place below it.
    const CliRun outside = RunCli({"text", dir / "elsewhere.tw", dir / "archive/1990/letter.tw", "--out-dir",
                                   dir / "out2", "--relative-to", dir / "archive", "-q"});
    EXPECT_EQ(outside.status, 3);
    EXPECT_TRUE(Contains(outside.err, dir / "elsewhere.tw" + ": not below the --relative-to folder")) << outside.err;
    EXPECT_TRUE(fs::exists(dir / "out2/1990/letter.txt"));
}

// Every spelling of a path and of the folder finds the same place below
// it: relative and absolute, with . and .. parts, the folder through a
// link, a folder below the one named; a path outside has none.
TEST(CliFilesFrom, RelativeToTakesEverySpellingOfAPath) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "archive/1990/letter.tw", Letter());
    WriteFile(dir / "elsewhere.tw", Letter());
    fs::create_directory_symlink("archive", dir / "alias");
    const std::string absolute = dir / "archive/1990/letter.tw";
    const struct {
        std::string relativeTo, path, output;  // output below out; empty: not below
    } cases[] = {
        {"archive", "archive/1990/letter.tw", "1990/letter.txt"},
        {"./archive/", "archive/./1990/../1990/letter.tw", "1990/letter.txt"},
        {dir / "archive", "archive/1990/letter.tw", "1990/letter.txt"},
        {"archive", absolute, "1990/letter.txt"},
        {"alias", "archive/1990/letter.tw", "1990/letter.txt"},
        {"archive", "alias/1990/letter.tw", "1990/letter.txt"},
        {"archive/1990", "archive/1990/letter.tw", "letter.txt"},
        {"/", absolute, dir / "archive/1990/letter.txt"},
        {"archive", "elsewhere.tw", ""},
        {"archive", "archive/../elsewhere.tw", ""},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir / "out");
        const CliRun run = RunIn(dir.path(), {"text", c.path, "--out-dir", "out", "--relative-to", c.relativeTo, "-q"});
        const std::string what = c.relativeTo + " " + c.path;
        if (c.output.empty()) {
            EXPECT_EQ(run.status, 1) << what << ": " << run.err;
            EXPECT_TRUE(Contains(run.err, ": not below the --relative-to folder " + c.relativeTo)) << what << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 0) << what << ": " << run.err;
        EXPECT_EQ(ReadFile(dir / ("out/" + c.output)), ReadFile(ExampleDir() + "/expected/letter.txt")) << what;
    }
}

struct ListCase {
    const char* name;
    std::vector<std::string> options;
    std::string list;  // "@" stands for the folder
    std::vector<std::string> outputs;
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

class CliPathList : public ::testing::TestWithParam<ListCase> {};

TEST_P(CliPathList, ReadsThePathsAndNothingElse) {
    TOTALWORD_REQUIRE_CLI();
    const ListCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "a.tw", Letter());
    WriteFile(dir / "b c.tw", Letter());
    WriteFile(dir / "new\nline.tw", Letter());
    std::string list;
    for (char ch : c.list) list += ch == '@' ? dir.path().string() : std::string(1, ch);
    std::vector<std::string> args{"text", "--files-from", "-", "--out-dir", dir / "out", "--report", "-", "-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliRun run = RunCli(args, list);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).size(), c.outputs.size()) << run.out;
    std::vector<std::string> written;
    for (const std::string& file : dir.files())
        if (file.rfind("out/", 0) == 0) written.push_back(file.substr(4));
    EXPECT_EQ(written, c.outputs);
}

const ListCase kListCases[] = {
    {"BlankLinesAreNoPaths", {}, "\n@/a.tw\n   \n\t\r\n@/b c.tw\r\n\n", {"a.txt", "b c.txt"}},
    {"NulSeparated", {"-0"}, "@/new\nline.tw\0@/b c.tw\0\0"s, {"b c.txt", "new\nline.txt"}},
    {"NulSeparatedLongForm", {"--null"}, "@/a.tw"s, {"a.txt"}},
};

INSTANTIATE_TEST_SUITE_P(Cli, CliPathList, ::testing::ValuesIn(kListCases),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return info.param.name; });

// ---- report paths ----------------------------------------------------------

// A name that is not UTF-8 is reported (in the batch report and by info
// --json) with each stray byte as \udcXX, which Python's os.fsencode turns
// back into the very bytes; a UTF-8 name stays as it is.
TEST(CliReport, PathsThatAreNotUtf8RoundTrip) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    const std::string latin1 = "caf\xe9.tw";
    const std::string utf8 = "caf\xc3\xa9 2.tw";
    WriteFile(dir / ("in/" + latin1), Letter());
    WriteFile(dir / ("in/" + utf8), Letter());
    const CliRun run = RunIn(dir.path(), {"text", "in", "--out-dir", "out", "--report", "report.jsonl", "-q"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string report = ReadFile(dir / "report.jsonl");
    EXPECT_TRUE(Contains(report, "\"path\":\"in/caf\\udce9.tw\",\"output\":\"out/in/caf\\udce9.txt\"")) << report;
    EXPECT_TRUE(Contains(report, "\"path\":\"in/" + utf8 + "\"")) << report;
    // info --json writes its paths the same way.
    const CliRun info = RunIn(dir.path(), {"info", "--json", "in/" + latin1});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(Contains(info.out, "{\"path\":\"in/caf\\udce9.tw\",\"totalword\":true,")) << info.out;
    WriteFile(dir / "info.jsonl", info.out);

    CliCall python;
    python.program = "/usr/bin/python3";
    python.args = {"-c",
                   "import json, os, sys\n"
                   "for name in sys.argv[1:]:\n"
                   "    for line in open(name, encoding='utf-8'):\n"
                   "        entry = json.loads(line)\n"
                   "        for key in ('path', 'output'):\n"
                   "            if key in entry:\n"
                   "                sys.stdout.buffer.write(os.fsencode(entry[key]) + b'\\n')\n",
                   dir / "report.jsonl", dir / "info.jsonl"};
    const CliRun decoded = RunCall(python);
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    // The documents are converted side by side: the lines come in any order.
    std::vector<std::string> names = Lines(decoded.out);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in/" + utf8, "in/" + latin1, "in/" + latin1,
                                               "out/in/caf\xc3\xa9 2.txt", "out/in/caf\xe9.txt"}));
    EXPECT_TRUE(fs::exists(dir / ("out/in/caf\xe9.txt")));
}

// ---- standard output and standard input ------------------------------------

TEST(CliStandardStreams, DashAsOutputIsStandardOutput) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "letter.tw", Letter());
    for (const char* sub : {"text", "html", "md", "fodt", "trace"}) {
        const CliRun plain = RunIn(dir.path(), {sub, "letter.tw"});
        const CliRun dash = RunIn(dir.path(), {sub, "letter.tw", "-o", "-"});
        EXPECT_EQ(dash.status, 0) << sub << ": " << dash.err;
        EXPECT_FALSE(dash.out.empty()) << sub;
        EXPECT_EQ(dash.out, plain.out) << sub;
    }
    EXPECT_EQ(dir.files(), std::vector<std::string>{"letter.tw"}) << "no file named -";
}

TEST(CliStandardStreams, NoFileReadsStandardInputUnlessItIsATerminal) {
    TOTALWORD_REQUIRE_CLI();
    const CliRun piped = RunCli({"text"}, Letter());
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, ReadFile(ExampleDir() + "/expected/letter.txt"));
    EXPECT_EQ(piped.err, "");

    // script(1) gives the command a terminal as its standard input.
    CliCall call;
    call.program = "/usr/bin/script";
    call.args = {"-qec", ShellQuote(CliPath()) + " text", "/dev/null"};
    call.unset = {"TOTALWORD_MODULE"};
    const CliRun terminal = RunCall(call);
    EXPECT_EQ(terminal.status, 2) << terminal.out << terminal.err;
    EXPECT_TRUE(Contains(terminal.out, "totalword: no document named")) << terminal.out;
}

// ---- the status of a single document ---------------------------------------

TEST(CliSingleDocument, FailingIsStatus1AlsoWithOutDir) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    // (Alone it is 1 too, as CliExitStatus checks for every subcommand.)
    const CliRun batch = RunIn(dir.path(), {"html", "gone.tw", "--out-dir", "out"});
    EXPECT_EQ(batch.status, 1) << batch.err;
    EXPECT_TRUE(Contains(batch.err, "totalword: gone.tw: no such file\n")) << batch.err;
    EXPECT_TRUE(Contains(batch.err, "totalword: 1 document: 0 converted, 1 failed; 0 bytes read in ")) << batch.err;
}

// The summary gives sizes in units a reader takes in at a glance.
TEST(CliSummary, SizesInKilobytes) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "in/report.tw", ReadFile(ExampleDir() + "/report.tw"));
    WriteFile(dir / "in/minutes.tw", ReadFile(ExampleDir() + "/minutes.tw"));
    const std::uint64_t bytes = fs::file_size(dir / "in/report.tw") + fs::file_size(dir / "in/minutes.tw");
    ASSERT_GT(bytes, 1024u);
    ASSERT_LT(bytes, 10u * 1024);
    char expected[64];
    std::snprintf(expected, sizeof expected, "; %.2f KB read in ", static_cast<double>(bytes) / 1024);
    const CliRun run = RunIn(dir.path(), {"text", "in", "--out-dir", "out"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(run.err, expected)) << run.err << " wanted " << expected;
}

// On a terminal a batch draws its progress: how many, the rate and the file.
TEST(CliProgress, ABatchOnATerminalShowsCountAndFile) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "in/one.tw", Letter());
    WriteFile(dir / "in/two.tw", Letter());
    CliCall call;
    call.program = "/usr/bin/script";
    call.args = {"-qec",
                 ShellQuote(CliPath()) + " text -j 1 " + ShellQuote(dir / "in") + " --out-dir " + ShellQuote(dir / "out"),
                 "/dev/null"};
    call.unset = {"TOTALWORD_MODULE"};
    const CliRun run = RunCall(call);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    // Drawn as each document starts and ends; the rate and the time left
    // come once the run has taken a moment, and the path is cut at its
    // start when the line is too long.
    const std::size_t one = run.out.find("] 0/2");
    const std::size_t two = run.out.find("] 1/2");
    ASSERT_NE(one, std::string::npos) << run.out;
    ASSERT_NE(two, std::string::npos) << run.out;
    EXPECT_LT(run.out.find("one.tw", one), run.out.find('\r', one)) << run.out;
    EXPECT_NE(run.out.find("two.tw", two), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("] 2/2", two), std::string::npos) << run.out;
    EXPECT_TRUE(Contains(run.out, "totalword: 2 documents: 2 converted, 0 failed;")) << run.out;
}

}  // namespace
}  // namespace totalword::testing
