// Hostile input for the totalword command. Every case runs the command in a
// folder of its own and checks the sound outcome: either an output (status
// 0 and the output file in place) or a clear error (a non-zero status, a
// message on standard error, and no output file, not even a partial or
// temporary one); in both cases nothing else in the folder has changed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/documents.h"

// Runs the command once per entry of a case table and judges it from outside, by exit status,
// output streams and files. Cases() only describes the inputs; a case's prepare function writes
// them into the fixture's fresh folder when its test runs, and gives back the arguments. The test
// completes the argument list, takes a Snapshot of the folder, spawns the command through
// RunCommand, takes a second Snapshot and compares the two. Preparation must therefore be finished
// before the first Snapshot, and the logs lie beside the case folder, not in it, so that they do
// not count as changes.
extern char** environ;

namespace {

namespace documents = totalword::documents;
namespace fs = std::filesystem;

// Output demands status 0 and a new output file, Error a non-zero status. Either leaves the status
// open, but the checks that go with whichever status comes back still apply.
enum class Outcome { Output, Error, Either };

struct Case {
    const char* name;
    Outcome outcome;
    // Prepares the case's folder; answers the arguments after the
    // subcommand, or sets *skip to a reason.
    std::function<std::vector<std::string>(const fs::path& dir, std::string* skip)> prepare;
    // Stands last with a default, so that a case written with three initialisers runs as "text".
    const char* subcommand = "text";
};

// GoogleTest finds this by its name and signature when it prints a parameter; without it a Case
// would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Gives an empty string when the file cannot be opened. Snapshot relies on that for a file of mode
// 000, which it then compares by mode and size alone.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kLayouts = documents::LayoutArea(documents::RecordsText(
    {{1, "#05;\\0A;/46;+14;.1E;", "FJt;LD6;RP1;TS12;"}, {2, "#00;\\05;<20;", "BL12;FDt;"}}));
// Must stay below kLayouts: constants of one source file are initialised from top to bottom, and
// this one copies the other's text.
const std::string kDocument = "A paragraph \x12with\x12 a tab\there.\x14\r\n..LAYOUT002\r\nSecond\x14\r\n" + kLayouts;

// Arguments for converting one input file into out/result.txt.
std::vector<std::string> Convert(const fs::path& dir, const std::string& input) {
    return {input, "-o", (dir / "out" / "result.txt").string()};
}

// A case over one input file; the bytes are made when the case runs.
std::function<std::vector<std::string>(const fs::path&, std::string*)> FileCase(std::function<std::string()> bytes) {
    // Keeps the generator, not its bytes, so listing the cases does not build the 100 MB document;
    // it exists only while its own test prepares the folder.
    return [bytes](const fs::path& dir, std::string*) {
        Write(dir / "input.tw", bytes());
        return Convert(dir, (dir / "input.tw").string());
    };
}

std::string HundredMegabytes() {
    // Long paragraphs of many lines, so the command's chunk per paragraph
    // does not dominate, with the layout area at the very end.
    std::string paragraph;
    while (paragraph.size() < 60000) paragraph += "a line of a very long paragraph with some words in it\n";
    paragraph += "\x14\r\n";
    std::string document;
    constexpr std::size_t kSize = 100u * 1024 * 1024;
    // The loop overshoots kSize by less than one paragraph. A line has 54 bytes, so a paragraph is
    // 1112 lines and 3 end bytes, 60051 in all; 1747 of them make 104909097 bytes, 51497 over. The
    // extra 65536 covers this, and the string never has to be moved while it grows.
    document.reserve(kSize + 65536);
    while (document.size() < kSize) document += paragraph;
    return document + kLayouts;
}

// Gives the records numbers 0 to 999 with codes that vary by number. Record 999 gets
// "#07;\07;+C7;" and "LD8;", since 999 % 16 and 999 % 32 are both 7, 999 % 200 is 199 and 999 % 8
// is 7.
std::string ThousandRecords() {
    std::string records;
    for (int n = 0; n < 1000; ++n) {
        char codes[32];
        std::snprintf(codes, sizeof codes, "#%02X;\\%02X;+%02X;", n % 16, n % 32, n % 200);
        records += documents::RecordText({n, codes, "LD" + std::to_string(1 + n % 8) + ";"});
    }
    std::string body;
    // The switches jump forwards and backwards through the numbers and include the first and the
    // last record, so a lookup that only moves ahead in the area would not serve them.
    for (int n : {5, 250, 1, 450, 996, 999, 0, 3}) body += documents::SwitchLine(n) + "text in " + std::to_string(n) + "\x14\r\n";
    return body + documents::LayoutArea(records);
}

// The effective user counts here, because that is the one file permissions are checked against.
bool RunningAsRoot() {
    return ::geteuid() == 0;
}

std::vector<Case> Cases() {
    std::vector<Case> cases = {
        {"EmptyFile", Outcome::Output, FileCase([] { return std::string(); })},
        {"OneByte", Outcome::Output, FileCase([] { return std::string("A"); })},
        {"OneControlByte", Outcome::Output, FileCase([] { return std::string("\x14"); })},
        {"BinaryNoise", Outcome::Output, FileCase([] { return documents::Noise(65536, 11); })},
        {"HundredMegabytes", Outcome::Output, FileCase(HundredMegabytes)},
        {"LayoutAreaWithAThousandRecords", Outcome::Output, FileCase(ThousandRecords)},
        {"Directory", Outcome::Either,
         [](const fs::path& dir, std::string*) {
             fs::create_directory(dir / "folder");
             return Convert(dir, (dir / "folder").string());
         }},
        {"MissingPath", Outcome::Error,
         [](const fs::path& dir, std::string*) { return Convert(dir, (dir / "no-such-file.tw").string()); }},
        {"UnreadableFile", Outcome::Error,
         [](const fs::path& dir, std::string* skip) {
             // Preparation runs on after setting the reason; the test skips only once prepare has
             // returned, and TearDown then clears the folder as usual.
             if (RunningAsRoot()) *skip = "running as root, which reads a file of mode 000 all the same";
             Write(dir / "input.tw", kDocument);
             fs::permissions(dir / "input.tw", fs::perms::none);
             return Convert(dir, (dir / "input.tw").string());
         }},
        {"FileWhoseReadsFail", Outcome::Error,
         // Reads at offset 0 of a process's own memory fail, for root too.
         [](const fs::path& dir, std::string*) { return Convert(dir, "/proc/self/mem"); }},
        {"UnwritableOutputFolder", Outcome::Error,
         [](const fs::path& dir, std::string* skip) {
             if (RunningAsRoot()) *skip = "running as root, which writes into a folder of mode 0500 all the same";
             Write(dir / "input.tw", kDocument);
             // Read and search permission stay, so that Snapshot can still list the folder; only
             // creating a file in it is refused. The input is written beside it.
             fs::permissions(dir / "out", fs::perms::owner_read | fs::perms::owner_exec);
             return Convert(dir, (dir / "input.tw").string());
         }},
        {"OutputFolderIsAFile", Outcome::Error,
         [](const fs::path& dir, std::string*) {
             Write(dir / "input.tw", kDocument);
             // The output path then leads through a regular file as if it were a folder, which
             // fails for root as well, so this case needs no skip.
             Write(dir / "out" / "plain-file", "not a folder");
             return std::vector<std::string>{(dir / "input.tw").string(), "-o",
                                             (dir / "out" / "plain-file" / "result.txt").string()};
         }},
        {"OutputFolderNobodyCanWriteTo", Outcome::Error,
         [](const fs::path& dir, std::string*) {
             Write(dir / "input.tw", kDocument);
             // The proc file system lets no one create a file there, root included. The path lies
             // outside the case folder, so here the status and the message carry the check.
             return std::vector<std::string>{(dir / "input.tw").string(), "-o", "/proc/totalword-result.txt"};
         }},
        {"UnknownCodePage", Outcome::Error,
         [](const fs::path& dir, std::string*) {
             Write(dir / "input.tw", kDocument + "\x82\xe9 high bytes\x14\r\n");
             std::vector<std::string> args = Convert(dir, (dir / "input.tw").string());
             args.push_back("--encoding");
             args.push_back("NO-SUCH-CODE-PAGE-42");
             return args;
         }},
    };
    // Files that end inside every kind of sequence.
    const struct {
        const char* name;
        std::string document;
    } cuts[] = {
        {"EndsInsideBracketedSequence", "Text \x08\x05\x02\x0c"},
        {"EndsInsideParagraphEnd", "Para\x14\r"},
        {"EndsInsideMarkerLine", "one\x14\r\n..LAYO"},
        {"EndsInsideLayoutSwitchNumber", "one\x14\r\n..LAYOUT0"},
        {"EndsInsideEndMarker", "one\x14\r\n..LYT +"},
        {"EndsInsideDotLine", "a\x14\r\n..HEAD1"},
        {"EndsInsideThreeDotLine", "a\x14\r\n...ABC"},
        {"EndsInsideLayoutAreaMarker", "a\x14\r\n..LYT ++\r\n+++LIFET"},
        {"EndsInsideLayoutRecord", "a\x14\r\n..LYT ++\r\n+++LIFETREE\r\nLYT 001;MR#05;\\0A;/4"},
        {"EndsInsideLayoutKeywords", "a\x14\r\n..LYT ++\r\n+++LIFETREE\r\nLYT 001;MR#05;\rFJt;LD6."},
    };
    // Each closure takes its own copy of the text, because cuts is gone when Cases() returns and
    // the closures run much later. The names are string literals and may be kept as pointers.
    for (const auto& cut : cuts) cases.push_back({cut.name, Outcome::Output, FileCase([document = cut.document] { return document; })});
    // The same inputs as HTML and as an OpenDocument package.
    cases.push_back({"EmptyFileAsOdt", Outcome::Output, [](const fs::path& dir, std::string*) {
                         Write(dir / "input.tw", "");
                         return std::vector<std::string>{(dir / "input.tw").string(), "-o",
                                                         (dir / "out" / "result.odt").string()};
                     }, "odt"});
    // FileCase names out/result.txt whatever the subcommand, so the HTML is expected under that
    // name.
    cases.push_back({"NoiseAsHtml", Outcome::Output, FileCase([] { return documents::Noise(4096, 5); }), "html"});
    cases.push_back({"MissingPathAsOdt", Outcome::Error, [](const fs::path& dir, std::string*) {
                         return std::vector<std::string>{(dir / "missing.tw").string(), "-o",
                                                         (dir / "out" / "result.odt").string()};
                     }, "odt"});
    return cases;
}

// What a folder holds: every path below it with its kind, size and bytes
// (bytes only of files up to 1 MB; larger ones by size and time).
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> entries;
    std::error_code ec;
    // The error_code forms do not throw: a folder that cannot be opened is passed over, and
    // another error ends the walk with what has been gathered.
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& path = it->path();
        struct stat st {};
        // lstat describes a symbolic link itself rather than its target, so replacing a file by a
        // link would show up in the mode.
        if (::lstat(path.c_str(), &st) != 0) continue;
        std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_size);
        if (S_ISREG(st.st_mode)) {
            if (st.st_size <= 1024 * 1024) {
                facts += " " + Read(path);
            } else {
                facts += " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
            }
        }
        entries[fs::relative(path, dir).string()] = facts;
    }
    return entries;
}

// A status of -1 means that the command was not started or could not be waited for; no exit status
// takes that value.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs args[0] as a path, without a search of PATH, and waits for it to end. Both streams go to
// files rather than pipes, so a command that writes a lot cannot block while nobody reads.
Ran RunCommand(const std::vector<std::string>& args, const fs::path& logs) {
    Ran ran;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string outPath = (logs / "stdout").string();
    const std::string errPath = (logs / "stderr").string();
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    // The pointers borrow from args, which outlives the spawn; the cast is there because
    // posix_spawn takes pointers to non-const char.
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // A signal is folded into the range from 128 up, as shells do: signal 11 gives 139. The
        // test takes such a status for a crash.
        if (::waitpid(pid, &status, 0) == pid) ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    ran.out = Read(outPath);
    ran.err = Read(errPath);
    return ran;
}

class CommandHostileInput : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
#ifndef TOTALWORD_CLI_PATH
        // Returns from SetUp with base_ still empty, which is how TearDown knows that there is
        // nothing to remove.
        GTEST_SKIP() << "the totalword command is not part of this build";
#endif
        // The process number and case name keep test processes running side by side out of each
        // other's folders. A leftover under the same name is removed first, so that each case
        // starts empty.
        base_ = fs::path(::testing::TempDir()) / ("totalword-hostile-" + std::to_string(::getpid()) + "-" + GetParam().name);
        fs::remove_all(base_);
        fs::create_directories(base_ / "case" / "out");
        fs::create_directories(base_ / "logs");
    }
    void TearDown() override {
        if (base_.empty()) return;
        std::error_code ec;
        // Gives back the permissions that a case took away, since entries of a folder without
        // write permission cannot be deleted. Each folder is changed before the walk steps into
        // it.
        for (auto it = fs::recursive_directory_iterator(base_, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(base_, ec);
    }
    fs::path base_;
};

TEST_P(CommandHostileInput, SoundOutcomeAndNothingElseChanged) {
#ifdef TOTALWORD_CLI_PATH
    const Case& c = GetParam();
    const fs::path dir = base_ / "case";
    std::string skip;
    std::vector<std::string> args = c.prepare(dir, &skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    // The finished list reads: command, subcommand, the case's own arguments, then the module and
    // --quiet.
    args.insert(args.begin(), {TOTALWORD_CLI_PATH, c.subcommand});
    args.insert(args.end(), {"--module", TOTALWORD_MODULE_PATH, "--quiet"});

    const std::map<std::string, std::string> before = Snapshot(dir);
    const Ran ran = RunCommand(args, base_ / "logs");
    std::map<std::string, std::string> after = Snapshot(dir);

    ASSERT_NE(ran.status, -1) << "the command did not run";
    EXPECT_LT(ran.status, 128) << "the command died of a signal; stderr: " << ran.err;
    bool produced = false;
    for (const auto& [path, facts] : after) {
        // Only paths absent before the run count as produced, so files laid down by prepare do
        // not. A temporary file left beside the result fails the name check.
        if (before.count(path) == 0) {
            produced = true;
            EXPECT_TRUE(path == "out/result.txt" || path == "out/result.odt" || path == "out/result.html")
                << "the command left " << path << " behind";
        }
    }
    if (ran.status == 0) {
        EXPECT_NE(c.outcome, Outcome::Error) << "the command succeeded where it must fail; stderr: " << ran.err;
        if (c.outcome == Outcome::Output) {
            EXPECT_TRUE(produced) << "status 0 without an output file";
        }
    } else {
        EXPECT_NE(c.outcome, Outcome::Output) << "status " << ran.status << ": " << ran.err;
        EXPECT_FALSE(produced) << "a failed conversion left an output file";
        EXPECT_FALSE(ran.err.empty()) << "a failure without a message";
        EXPECT_TRUE(ran.out.empty()) << "a failure wrote to standard output";
    }
    // Nothing that was there has changed.
    for (const auto& [path, facts] : before) {
        // The lookup is asserted before it is used, as a vanished path has no entry to compare.
        const auto found = after.find(path);
        ASSERT_NE(found, after.end()) << path << " has gone";
        // Compared inside EXPECT_TRUE so that a mismatch prints the path and not up to 1 MB of
        // file contents.
        EXPECT_TRUE(found->second == facts) << path << " has changed";
    }
#endif
}

// The case name becomes part of the test name and of the folder name, so it must be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CommandHostileInput, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
