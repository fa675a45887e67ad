// Outputs written without a look at their target first (a batch's check
// found their folder missing): when something has appeared at the target
// meanwhile, it is treated as a look would have treated it. Each case puts
// the thing there and then writes with the "absent" hint, as if it had
// appeared between the check and the write.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "cli_support.h"
#include "io/atomic_output.h"
#include "io/held_folder.h"

namespace totalword::testing {
namespace {

constexpr const char* kBytes = "the new content\n";

mode_t ModeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Writes kBytes to path through an output opened as absent; the commit's result.
bool WriteAbsent(const fs::path& path, std::string& error, io::HeldFolder* folder = nullptr) {
    io::StreamedOutput output;
    if (!output.openFile(path.string(), error, true, folder)) return false;
    output.stream() << kBytes;
    return output.commit(error);
}

// A folder on another file system than TMPDIR where there is one
// (/dev/shm), for a link whose target cannot take the written file by a
// link of it; else a folder beside the test's. Removed at the end.
class OtherFolder {
public:
    explicit OtherFolder(const fs::path& dir) {
        struct stat here {}, shm {};
        std::string pattern = "/dev/shm/totalword-appeared-XXXXXX";
        if (::stat(dir.c_str(), &here) == 0 && ::stat("/dev/shm", &shm) == 0 && here.st_dev != shm.st_dev &&
            ::mkdtemp(pattern.data()) != nullptr)
            path_ = pattern;
        else
            fs::create_directory(path_ = dir / "other");
    }
    ~OtherFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct AppearedCase {
    const char* name;
    // Puts something at dir/"out.txt"; answers where the bytes must end up.
    std::function<fs::path(const fs::path& dir, const fs::path& other)> place;
    mode_t mode;  // the mode of the file the bytes end up in
};

void PrintTo(const AppearedCase& c, std::ostream* out) {
    *out << c.name;
}

class AppearedTarget : public ::testing::TestWithParam<AppearedCase> {};

TEST_P(AppearedTarget, IsTreatedAsIfItHadBeenLookedAt) {
    const AppearedCase& c = GetParam();
    ::umask(022);
    TempDir dir;
    fs::create_directory(dir.path() / "in");
    const OtherFolder other(dir.path());
    const fs::path out = dir.path() / "in" / "out.txt";
    const fs::path written = c.place(dir.path() / "in", other.path());
    const bool linked = fs::is_symlink(out);

    std::string error;
    EXPECT_TRUE(WriteAbsent(out, error)) << error;
    EXPECT_EQ(ReadFile(written), kBytes);
    EXPECT_EQ(ModeOf(written), c.mode);
    EXPECT_EQ(fs::is_symlink(out), linked) << "a link stays a link";
    // No temporary file is left beside either.
    for (const fs::path& folder : {dir.path() / "in", other.path()})
        for (const auto& entry : fs::directory_iterator(folder))
            EXPECT_NE(entry.path().filename().string().rfind(".", 0), 0u) << entry.path();
}

INSTANTIATE_TEST_SUITE_P(
    Atomic, AppearedTarget,
    ::testing::Values(
        AppearedCase{"Nothing",
                     [](const fs::path& dir, const fs::path&) { return dir / "out.txt"; }, 0644},
        AppearedCase{"RegularFileKeepsItsMode",
                     [](const fs::path& dir, const fs::path&) {
                         WriteFile(dir / "out.txt", "old");
                         ::chmod((dir / "out.txt").c_str(), 0604);
                         return dir / "out.txt";
                     },
                     0604},
        AppearedCase{"LinkToAFileBesideIt",
                     [](const fs::path& dir, const fs::path&) {
                         WriteFile(dir / "target.txt", "old");
                         ::chmod((dir / "target.txt").c_str(), 0600);
                         fs::create_symlink("target.txt", dir / "out.txt");
                         return dir / "target.txt";
                     },
                     0600},
        AppearedCase{"LinkToAFileOnAnotherFileSystem",
                     [](const fs::path& dir, const fs::path& other) {
                         WriteFile(other / "target.txt", "old");
                         ::chmod((other / "target.txt").c_str(), 0640);
                         fs::create_symlink(other / "target.txt", dir / "out.txt");
                         return other / "target.txt";
                     },
                     0640},
        AppearedCase{"LinkToNothingYet",
                     [](const fs::path& dir, const fs::path&) {
                         fs::create_symlink("made.txt", dir / "out.txt");
                         return dir / "made.txt";
                     },
                     0644}),
    [](const ::testing::TestParamInfo<AppearedCase>& info) { return std::string(info.param.name); });

TEST(AppearedTarget, AFolderFailsAndStaysAsItWas) {
    TempDir dir;
    fs::create_directory(dir.path() / "out.txt");
    WriteFile(dir.path() / "out.txt" / "inside", "kept");
    std::string error;
    EXPECT_FALSE(WriteAbsent(dir.path() / "out.txt", error));
    EXPECT_EQ(error, "cannot write " + (dir.path() / "out.txt").string() + ": it is a directory");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"out.txt/inside"});
    EXPECT_EQ(ReadFile(dir.path() / "out.txt" / "inside"), "kept");
}

TEST(AppearedTarget, ANamedPipeIsWrittenInPlace) {
    TempDir dir;
    const fs::path pipe = dir.path() / "out.txt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The reading end is open before the write, so the write does not wait.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string error;
    EXPECT_TRUE(WriteAbsent(pipe, error)) << error;
    char got[64] = {};
    const ssize_t count = ::read(reader, got, sizeof got);
    ::close(reader);
    EXPECT_EQ(std::string(got, count > 0 ? static_cast<std::size_t>(count) : 0), kBytes);
    struct stat info {};
    ASSERT_EQ(::lstat(pipe.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is still a pipe";
}

// The held folder is used for the outputs in it; one removed and made
// again while held is walked to again, so the output lands in the new one.
TEST(HeldFolder, OutputsGoToTheFolderOfTheirPathAlsoWhenItWasMadeAgain) {
    TempDir dir;
    io::HeldFolder held;
    fs::create_directory(dir.path() / "a");
    std::string error;
    ASSERT_TRUE(WriteAbsent(dir.path() / "a" / "one.txt", error, &held)) << error;
    fs::remove_all(dir.path() / "a");
    fs::create_directory(dir.path() / "a");
    ASSERT_TRUE(WriteAbsent(dir.path() / "a" / "two.txt", error, &held)) << error;
    fs::create_directory(dir.path() / "b");
    ASSERT_TRUE(WriteAbsent(dir.path() / "b" / "three.txt", error, &held)) << error;
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"a/two.txt", "b/three.txt"}));
    EXPECT_EQ(ReadFile(dir.path() / "a" / "two.txt"), kBytes);
}

// Outputs in memory alone start no write-back: the held folder tells such
// a file system (tmpfs) from others (/proc stands for one that is not),
// and tells nothing of a folder not held yet.
TEST(HeldFolder, TellsAFolderInMemoryFromOthers) {
    struct Case {
        const char* folder;
        bool inMemory;
    };
    for (const Case& c : {Case{"/dev/shm", true}, Case{"/proc", false}}) {
        SCOPED_TRACE(c.folder);
        io::HeldFolder held;
        EXPECT_LT(held.hold(c.folder), 0) << "a folder is opened when it is asked for a second time";
        EXPECT_FALSE(held.inMemory());
        ASSERT_GE(held.hold(c.folder), 0);
        EXPECT_EQ(held.inMemory(), c.inMemory);
        held.drop();
        EXPECT_FALSE(held.inMemory());
    }
}

TEST(HeldFolder, PartsOfAPathAsParentPathAndFilenameGiveThem) {
    for (const char* path : {"a/b/c.txt", "a//b", "/x", "x", "./x", "a/./b", "/", "a/"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(io::FolderPartOf(path), fs::path(path).parent_path().string());
        EXPECT_EQ(io::NamePartOf(path), fs::path(path).filename().string());
    }
}

}  // namespace
}  // namespace totalword::testing
