// The batch's output paths are built from strings; they must be what
// std::filesystem::path gives for the same parts. Folder walks side by
// side share a tree: together they give every file of it exactly once,
// and they fail alike where a folder cannot be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/inputs.h"

namespace totalword::cli {
namespace {

namespace fs = std::filesystem;

TEST(OutputPaths, AsTheFilesystemLibraryJoinsAndReplaces) {
    const char* const folders[] = {"out", "out/", "", "/abs/out", "a/../b", "./o"};
    const char* const relatives[] = {"letter.tw", "1990/letter.TW", "x/y/z", ".hidden.tw", ".profile",
                                     "a.b/c",     "name.",          "v1.2/report.final.tw", "..", "/abs.tw"};
    const char* const extensions[] = {".txt", ".html", "md", ""};
    for (const char* folder : folders)
        for (const char* relative : relatives)
            for (const char* extension : extensions) {
                fs::path kept(relative);
                kept.replace_extension(extension);
                const std::string expected = (fs::path(folder) / kept).string();
                EXPECT_EQ(OutputPathFor(folder, relative, extension), expected)
                    << folder << " + " << relative << " + " << extension;
            }
}

TEST(OutputPaths, NormalAsTheFilesystemLibraryMakesIt) {
    for (const char* path : {"a/b", "/a/b", "a//b", "a/./b", "a/../b", "./a", "../a", "a/", "a/b/.", ".", "..", "/",
                             "", "//a", "a/b/..", "out/1990/letter.txt"}) {
        EXPECT_EQ(NormalPath(path), fs::path(path).lexically_normal().string()) << path;
    }
}

// A tree of folders at several depths, some empty, some holding only
// folders, files beside folders.
fs::path MakeTree(const fs::path& root) {
    for (int a = 0; a < 9; ++a) {
        const fs::path top = root / ("t" + std::to_string(a));
        fs::create_directories(top / "empty");
        for (int b = 0; b < a % 4; ++b) {
            const fs::path mid = top / ("m" + std::to_string(b)) / "only" / "deep";
            fs::create_directories(mid);
            for (int f = 0; f < b + 1; ++f) std::ofstream(mid / ("d" + std::to_string(f) + ".tw")) << "x";
        }
        for (int f = 0; f < a; ++f) std::ofstream(top / ("f" + std::to_string(f) + ".tw")) << "x";
    }
    std::ofstream(root / "top.tw") << "x";
    return root;
}

struct WalkResult {
    bool ok = false;
    std::string error;
    std::vector<std::string> files;
};

// Walks of path side by side, one per thread, sharing one set of claims.
std::vector<WalkResult> WalkSideBySide(const std::string& path, unsigned walks) {
    FolderClaims claims(walks);
    std::vector<WalkResult> results(walks);
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < walks; ++i)
        threads.emplace_back([&, i] {
            const SharedWalk share{&claims, 0};
            WalkResult& result = results[i];
            result.ok = ExpandInput(path, "", [&](const NamedInput& input) { result.files.push_back(input.path); },
                                    result.error, &share, i == 0);
        });
    for (std::thread& thread : threads) thread.join();
    // Every walk has been through every folder it could reach: none is held.
    if (std::all_of(results.begin(), results.end(), [](const WalkResult& result) { return result.ok; })) {
        EXPECT_EQ(claims.held(), 0u) << walks << " walks";
    }
    return results;
}

TEST(FolderWalks, SideBySideTheyGiveEveryFileOnce) {
    const fs::path root = MakeTree(fs::temp_directory_path() / ("tw-walk-" + std::to_string(::getpid())));
    std::vector<std::string> alone;
    std::string error;
    ASSERT_TRUE(ExpandInput(root.string(), "", [&](const NamedInput& input) { alone.push_back(input.path); }, error));
    ASSERT_EQ(alone.size(), 1u + 36u + 20u);  // top.tw, the files beside folders, the deep ones
    for (unsigned walks : {1u, 2u, 5u, 16u}) {
        std::vector<std::string> together;
        for (const WalkResult& result : WalkSideBySide(root.string(), walks)) {
            EXPECT_TRUE(result.ok) << result.error;
            together.insert(together.end(), result.files.begin(), result.files.end());
        }
        std::sort(together.begin(), together.end());
        EXPECT_EQ(together, alone) << walks << " walks";
    }
    fs::remove_all(root);
}

// A folder below a path longer than the system takes cannot be opened by
// any walk (also for root): every walk fails with the reason the walk
// alone gives.
TEST(FolderWalks, SideBySideTheyFailAlike) {
    const fs::path root = fs::temp_directory_path() / ("tw-walk-long-" + std::to_string(::getpid()));
    fs::create_directories(root / "a");
    std::ofstream(root / "a/x.tw") << "x";
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::string name(200, 'n');
    for (int depth = 0; depth < 24; ++depth) {
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(next, 0);
        fd = next;
    }
    ::close(fd);
    std::string error;
    EXPECT_FALSE(ExpandInput(root.string(), "", [](const NamedInput&) {}, error));
    EXPECT_EQ(error, "cannot read the folder: File name too long");
    for (const WalkResult& result : WalkSideBySide(root.string(), 6)) {
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, error);
    }
    // The long chain is removed from inside, where each name is short.
    std::string chain = root.string();
    EXPECT_EQ(std::system(("cd " + chain + " && rm -rf " + name).c_str()), 0);
    fs::remove_all(root);
}

}  // namespace
}  // namespace totalword::cli
