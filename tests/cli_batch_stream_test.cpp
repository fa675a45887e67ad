// A batch is checked whole before anything is written and then made again,
// one job at a time, for the run: the documents of a folder tree come in
// the order of their sorted paths with the same outputs and report lines;
// a list of paths that can be read only once (standard input, a pipe) is
// read for both; an output is checked against inputs that come after it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_support.h"

namespace totalword::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::string Letter() {
    return ReadFile(ExampleDir() + "/letter.tw");
}

CliRun RunIn(const fs::path& dir, const std::string& command, const std::map<std::string, std::string>& env = {}) {
    CliCall call;
    call.program = "/bin/bash";
    call.args = {"-c", "cd " + ShellQuote(dir.string()) + " && " + command, CliPath()};
    call.env = env;
    call.unset = {"TOTALWORD_MODULE"};
    return RunCall(call);
}

// "path output status reason" of each report line, in order.
std::vector<std::string> ReportLines(const std::string& report) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(report)) {
        const nlohmann::json entry = nlohmann::json::parse(line);
        std::string text = entry.at("path").get<std::string>() + " ";
        text += entry.at("output").is_null() ? "-" : entry.at("output").get<std::string>();
        text += " " + entry.at("status").get<std::string>();
        if (entry.contains("reason")) text += " (" + entry.at("reason").get<std::string>() + ")";
        lines.push_back(text);
    }
    return lines;
}

// A tree whose sorted paths differ from a folder-by-folder walk of sorted
// names ("a-b.tw" < "a.tw" < "a/..." < "a0.tw"), with the entries a walk
// leaves out: hidden ones, the output folder, a link to a folder, a
// dangling link, a pipe.
TEST(CliBatchStream, AFolderTreeIsConvertedInTheOrderOfItsSortedPaths) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    for (const char* name : {"a.tw", "a/b.tw", "a/a.tw", "a-b.tw", "a0.tw", "B.tw", "sub.tw", "sub/deep/z.TW",
                             "sp ace.tw", ".hidden.tw", ".git/x.tw", "out/old.tw"})
        WriteFile(dir / (std::string("in/") + name), Letter());
    WriteFile(dir / "in/z.txt", "not a document\n");
    fs::create_symlink("a.tw", dir / "in/link.tw");
    fs::create_symlink("a", dir / "in/linkdir");
    fs::create_symlink("gone", dir / "in/dangling.tw");
    ASSERT_EQ(::mkfifo((dir / "in/pipe.tw").c_str(), 0600), 0);

    const std::vector<std::string> expected{
        "in/B.tw in/out/in/B.txt ok",
        "in/a-b.tw in/out/in/a-b.txt ok",
        "in/a.tw in/out/in/a.txt ok",
        "in/a/a.tw in/out/in/a/a.txt ok",
        "in/a/b.tw in/out/in/a/b.txt ok",
        "in/a0.tw in/out/in/a0.txt ok",
        "in/link.tw in/out/in/link.txt ok",
        "in/sp ace.tw in/out/in/sp ace.txt ok",
        "in/sub.tw in/out/in/sub.txt ok",
        "in/sub/deep/z.TW in/out/in/sub/deep/z.txt ok",
        "in/z.txt - skipped (not a TotalWord name)",
    };
    // One worker: the report follows the walk.
    const CliRun one = RunIn(dir.path(), "exec \"$0\" text -j 1 in --out-dir in/out --report -");
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(ReportLines(one.out), expected);
    EXPECT_TRUE(Contains(one.err, "totalword: 10 documents: 10 converted, 0 failed; 1 other file skipped "
                                  "(1 not a TotalWord name); "))
        << one.err;
    std::vector<std::string> outputs;
    for (const std::string& file : dir.files())
        if (file.rfind("in/out/in/", 0) == 0) outputs.push_back(file.substr(10));
    EXPECT_EQ(outputs, (std::vector<std::string>{"B.txt", "a-b.txt", "a.txt", "a/a.txt", "a/b.txt", "a0.txt",
                                                 "link.txt", "sp ace.txt", "sub.txt", "sub/deep/z.txt"}));
    EXPECT_EQ(ReadFile(dir / "in/out/in/sub/deep/z.txt"), ReadFile(ExampleDir() + "/expected/letter.txt"));

    // Side by side: the same jobs, the lines in any order. The report,
    // made in the folder after the check, is no file of the run.
    fs::remove_all(dir / "in/out/in");
    const CliRun many = RunIn(dir.path(), "\"$0\" text -j 4 in --out-dir in/out --report in/report.jsonl && cat in/report.jsonl");
    ASSERT_EQ(many.status, 0) << many.err;
    std::vector<std::string> lines = ReportLines(many.out);
    std::sort(lines.begin(), lines.end());
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(lines, sorted);
}

// With more than one worker the jobs are made in lanes side by side, each
// folder's documents by one of them: every run gives the same jobs as one
// worker, each exactly once, and the same outputs. Where two inputs would
// make one output, the check refuses the run at any -j.
TEST(CliBatchStream, LanesSideBySideMakeTheJobsOfOneWorker) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    for (int folder = 0; folder < 12; ++folder)
        for (int file = 0; file < 3; ++file)
            WriteFile(dir / ("in/f" + std::to_string(folder) + "/d" + std::to_string(file) + ".tw"), Letter());
    for (const char* name : {"in/top.tw", "in/f3/deep/er/x.tw", "in/f3/deep/y.tw", "in/notes.txt", "other/o.tw",
                             "other/sub/p.tw", "extra.tw"})
        WriteFile(dir / name, Letter());
    struct Case {
        const char* what;
        std::string arguments;
        std::string before = {};  // a command run first, into out
        int status = 0;
    };
    const std::vector<Case> cases{
        {"a tree", "in --out-dir out"},
        {"a file named between folders", "in extra.tw other --out-dir out"},
        {"every output made twice", "in ./in --out-dir out", {}, 2},
        {"half of it up to date", "-u in other --out-dir out", "\"$0\" text -q in/f0 in/f1 in/f2 other/sub --out-dir out"},
        {"a folder and a list of folders and files", "other --files-from list.txt --out-dir out"},
        {"a list on standard input", "--files-from - --out-dir out < all.txt"},
        {"a list of files in many folders", "--files-from files.txt --relative-to in --out-dir out"},
        {"such a list on standard input", "-0 --files-from - --relative-to in --out-dir out < files0.txt"},
    };
    std::string files, files0;
    for (int folder = 0; folder < 12; ++folder)
        for (int file = 0; file < 3; ++file) {
            const std::string path = "in/f" + std::to_string(folder) + "/d" + std::to_string(file) + ".tw";
            files += path + "\n";
            files0 += (folder % 2 == 0 ? "./" : "") + path + '\0';
        }
    WriteFile(dir / "files.txt", files + "in/top.tw\nin/f3/deep/y.tw\n");
    WriteFile(dir / "files0.txt", files0);
    WriteFile(dir / "list.txt", "in\nextra.tw\n");
    WriteFile(dir / "all.txt", "in\nextra.tw\nother\n");
    for (const Case& c : cases) {
        std::vector<std::string> reports[2];
        std::map<std::string, std::string> outputs[2];
        for (int run = 0; run < 2; ++run) {
            fs::remove_all(dir / "out");
            const std::string jobs = run == 0 ? "1" : "8";
            const std::string command = (c.before.empty() ? "" : c.before + " && ") + "exec \"$0\" text -q -j " +
                                        jobs + " " + c.arguments + " --report -";
            const CliRun result = RunIn(dir.path(), command);
            EXPECT_EQ(result.status, c.status) << c.what << " -j " << jobs << ": " << result.err;
            reports[run] = ReportLines(result.out);
            std::sort(reports[run].begin(), reports[run].end());
            for (const std::string& file : dir.files())
                if (file.rfind("out/", 0) == 0) outputs[run][file] = ReadFile(dir / file);
        }
        // A refused run converts nothing.
        EXPECT_EQ(reports[0].empty(), c.status == 2) << c.what;
        EXPECT_EQ(outputs[0].empty(), c.status == 2) << c.what;
        EXPECT_EQ(reports[1], reports[0]) << c.what;
        EXPECT_EQ(outputs[1], outputs[0]) << c.what;
    }
}

// The list is read once to check the run and once to run it, also when it
// can be read only once; two paths that would make the same output still
// find each other.
TEST(CliBatchStream, AListThatCanBeReadOnlyOnce) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "x/letter.tw", Letter());
    WriteFile(dir / "y/letter.tw", Letter());
    WriteFile(dir / "y/memo.tw", Letter());
    // Absolute paths keep only their names: two letters would make one
    // output, which the check finds in the copy of the list.
    const std::string x = dir / "x/letter.tw", memo = dir / "y/memo.tw", y = dir / "y/letter.tw";
    const std::string list = "<(printf '%s\\n' " + ShellQuote(x) + " " + ShellQuote(memo) + " " + ShellQuote(y) + ")";
    for (const std::string& from : {list, "- < " + list}) {
        const CliRun run = RunIn(dir.path(), "exec \"$0\" text -j 1 --out-dir out --report - --files-from " + from);
        EXPECT_EQ(run.status, 2) << from << ": " << run.err;
        EXPECT_EQ(run.out, "") << from;
        EXPECT_TRUE(Contains(run.err, "totalword: out/letter.txt: would be the output of both " + x + " and " + y))
            << run.err;
        EXPECT_FALSE(fs::exists(dir / "out")) << from;
    }
    // Without the second letter, the list is read as often as the run needs it.
    const std::string two = "<(printf '%s\\n' " + ShellQuote(x) + " " + ShellQuote(memo) + ")";
    for (const std::string& from : {two, "- < " + two}) {
        fs::remove_all(dir / "out");
        const CliRun run = RunIn(dir.path(), "exec \"$0\" text -j 1 --out-dir out --report - --files-from " + from);
        EXPECT_EQ(run.status, 0) << from << ": " << run.err;
        EXPECT_EQ(ReportLines(run.out), (std::vector<std::string>{x + " out/letter.txt ok", memo + " out/memo.txt ok"}))
            << from;
        EXPECT_EQ(ReadFile(dir / "out/letter.txt"), ReadFile(ExampleDir() + "/expected/letter.txt"));
    }
    // The copy goes to $TMPDIR; where it cannot be made, nothing is converted.
    const CliRun nowhere = RunIn(dir.path(), "printf 'x/letter.tw\\n' | \"$0\" text --out-dir out2 --files-from -",
                                 {{"TMPDIR", dir / "missing"}});
    EXPECT_EQ(nowhere.status, 1);
    EXPECT_TRUE(Contains(nowhere.err, "totalword: standard input: cannot keep a copy of the list of paths in " +
                                          (dir / "missing") + ": "))
        << nowhere.err;
    EXPECT_FALSE(fs::exists(dir / "out2"));
}

// The output of the first document is the same file as the last input of
// the walk: every input is known before any output is judged.
TEST(CliBatchStream, AnOutputIsCheckedAgainstTheInputsAfterIt) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "a.tw", Letter());
    WriteFile(dir / "z/last.tw", Letter());
    fs::create_hard_link(dir / "z/last.tw", dir / "a.txt");
    const CliRun run = RunIn(dir.path(), "exec \"$0\" text . --out-dir .");
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_EQ(run.err, "totalword: ./a.txt: is the same file as the input ./z/last.tw; refusing to overwrite it\n"
                       "totalword: nothing was converted\n");
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"a.tw", "a.txt", "z/last.tw"}));
    EXPECT_EQ(ReadFile(dir / "a.txt"), Letter());
}

}  // namespace
}  // namespace totalword::testing
