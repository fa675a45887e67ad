// The modes of what the command creates: every output file and every folder
// it makes has exactly the mode open(..., 0666) and mkdir(..., 0777) give
// under the umask the command was started with, however many workers run;
// a file that is replaced keeps its own mode; and nothing it keeps in
// TMPDIR while it works ever has a name there.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli_support.h"

namespace totalword::testing {
namespace {

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Runs the command under the given umask.
CliRun RunUnderUmask(const char* umask, const std::vector<std::string>& args) {
    CliCall call;
    call.program = "/bin/sh";
    call.args = {"-c", std::string("umask ") + umask + " && exec \"$0\" \"$@\"", CliPath()};
    call.args.insert(call.args.end(), args.begin(), args.end());
    call.unset = {"TOTALWORD_MODULE"};
    return RunCall(call);
}

struct ModeCase {
    const char* umask;
    mode_t file;
    mode_t folder;
};

class OutputModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(OutputModes, BatchOutputsAndFoldersFollowTheUmaskAtEveryJobCount) {
    TOTALWORD_REQUIRE_CLI();
    const ModeCase mode = GetParam();
    TempDir dir;
    const std::string letter = ReadFile(ExampleDir() + "/letter.tw");
    // Many folders and documents, so that workers create files and folders
    // at the same moments.
    for (int folder = 0; folder < 12; ++folder)
        for (int doc = 0; doc < 10; ++doc)
            WriteFile(dir.path() / "in" / ("f" + std::to_string(folder)) / ("d" + std::to_string(doc) + ".tw"), letter);

    for (const char* jobs : {"1", "8"}) {
        SCOPED_TRACE(std::string("-j ") + jobs);
        const fs::path out = dir.path() / (std::string("out") + jobs);
        const CliRun run = RunUnderUmask(mode.umask, {"text", "-q", "-j", jobs, "--out-dir", out.string(), dir / "in"});
        ASSERT_EQ(run.status, 0) << run.err;
        std::size_t files = 0;
        EXPECT_EQ(ModeOf(out), mode.folder);
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            if (entry.is_directory()) {
                EXPECT_EQ(ModeOf(entry.path()), mode.folder) << entry.path();
            } else {
                ++files;
                EXPECT_EQ(ModeOf(entry.path()), mode.file) << entry.path();
            }
        }
        EXPECT_EQ(files, 120u);
    }
}

TEST_P(OutputModes, SingleDocumentOutputFollowsTheUmask) {
    TOTALWORD_REQUIRE_CLI();
    const ModeCase mode = GetParam();
    TempDir dir;
    for (const char* format : {"text", "odt"}) {
        SCOPED_TRACE(format);
        const fs::path out = dir.path() / (std::string("letter.") + format);
        const CliRun run = RunUnderUmask(mode.umask, {format, ExampleDir() + "/letter.tw", "-o", out.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(ModeOf(out), mode.file);
    }
    // A single document with --out-dir: the folder is made under the umask too.
    const fs::path outDir = dir.path() / "made" / "here";
    const CliRun run = RunUnderUmask(mode.umask, {"html", "-q", "--out-dir", outDir.string(), ExampleDir() + "/letter.tw"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ModeOf(outDir), mode.folder);
    EXPECT_EQ(ModeOf(outDir / "letter.html"), mode.file);
}

INSTANTIATE_TEST_SUITE_P(Umasks, OutputModes,
                         ::testing::Values(ModeCase{"022", 0644, 0755}, ModeCase{"027", 0640, 0750},
                                           ModeCase{"077", 0600, 0700}));

TEST(OutputModes, ReplacedFileKeepsItsOwnMode) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    const fs::path out = dir.path() / "letter.txt";
    WriteFile(out, "old");
    ASSERT_EQ(::chmod(out.c_str(), 0604), 0);
    const CliRun run = RunUnderUmask("077", {"text", ExampleDir() + "/letter.tw", "-o", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ModeOf(out), 0604u);
    EXPECT_NE(ReadFile(out), "old");
    // Nothing else is left in the folder (no temporary file).
    EXPECT_EQ(dir.files(), std::vector<std::string>{"letter.txt"});
}

TEST(OutputSync, SkippingTheFinalSyncStillWritesEveryOutput) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    const CliRun synced = RunCli({"text", ExampleDir() + "/letter.tw", "-o", dir / "synced.txt"});
    const CliRun unsynced = RunCli({"text", "--no-sync", ExampleDir() + "/letter.tw", "-o", dir / "unsynced.txt"});
    ASSERT_EQ(synced.status, 0) << synced.err;
    ASSERT_EQ(unsynced.status, 0) << unsynced.err;
    EXPECT_EQ(ReadFile(dir / "synced.txt"), ReadFile(dir / "unsynced.txt"));
    EXPECT_FALSE(ReadFile(dir / "synced.txt").empty());
}

// What the command keeps in TMPDIR (a list read from standard input, the
// text and the package of an OpenDocument output) is made unnamed, so an
// interrupted run cannot leave it behind: the folder sees no file created,
// not even one removed again at once.
TEST(TemporaryFiles, NothingInTmpdirEverHasAName) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    fs::create_directories(dir / "tmp");
    const std::string letter = ReadFile(ExampleDir() + "/letter.tw");
    for (const char* name : {"a/one.tw", "a/two.tw", "b/three.tw"}) WriteFile(dir / name, letter);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (dir / "tmp").c_str(), IN_CREATE | IN_MOVED_TO), 0);
    const std::vector<std::vector<std::string>> runs = {
        {"odt", "a/one.tw", "-o", "one.odt"},
        {"odt", "-j", "3", "--out-dir", "odt", "a", "b"},
        {"fodt", "a/one.tw", "-o", "one.fodt"},
        {"text", "--out-dir", "text", "--files-from", "-"},
    };
    for (const std::vector<std::string>& args : runs) {
        CliCall call;
        call.program = "/bin/sh";
        call.args = {"-c", "cd " + ShellQuote(dir.path().string()) + " && exec \"$0\" \"$@\"", CliPath()};
        call.args.insert(call.args.end(), args.begin(), args.end());
        call.input = "a/one.tw\nb/three.tw\n";
        call.env = {{"TMPDIR", dir / "tmp"}};
        call.unset = {"TOTALWORD_MODULE"};
        const CliRun run = RunCall(call);
        EXPECT_EQ(run.status, 0) << args.front() << ": " << run.err;
        alignas(inotify_event) char events[4096];
        const ssize_t got = ::read(watch, events, sizeof events);
        EXPECT_EQ(got, -1) << args.front() << ": a file was named in TMPDIR: "
                           << (got > 0 ? reinterpret_cast<const inotify_event*>(events)->name : "");
    }
    ::close(watch);
    EXPECT_TRUE(fs::exists(dir / "one.odt"));
    EXPECT_TRUE(fs::exists(dir / "odt/b/three.odt"));
    EXPECT_TRUE(fs::exists(dir / "text/b/three.txt"));
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

}  // namespace
}  // namespace totalword::testing
