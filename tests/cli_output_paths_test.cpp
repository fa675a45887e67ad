// The batch's output paths are built from strings; they must be what
// std::filesystem::path gives for the same parts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/inputs.h"

namespace totalword::cli {
namespace {

namespace fs = std::filesystem;

// Compares two string-built path functions with std::filesystem over tables of awkward paths.
// OutputPathFor must equal replace_extension followed by the library's join, for each mix of
// folder, relative path and extension; NormalPath must equal lexically_normal.
TEST(OutputPaths, AsTheFilesystemLibraryJoinsAndReplaces) {
    const char* const folders[] = {"out", "out/", "", "/abs/out", "a/../b", "./o"};
    const char* const relatives[] = {"letter.tw", "1990/letter.TW", "x/y/z", ".hidden.tw", ".profile",
                                     "a.b/c",     "name.",          "v1.2/report.final.tw", "..", "/abs.tw"};
    const char* const extensions[] = {".txt", ".html", "md", ""};
    for (const char* folder : folders)
        for (const char* relative : relatives)
            for (const char* extension : extensions) {
                fs::path kept(relative);
                // The library adds a missing dot, so "letter.tw" with "md" becomes "letter.md",
                // and an empty extension leaves "letter".
                kept.replace_extension(extension);
                // An absolute right side replaces the folder: "out" joined with "/abs.txt" is
                // "/abs.txt".
                const std::string expected = (fs::path(folder) / kept).string();
                EXPECT_EQ(OutputPathFor(folder, relative, extension), expected)
                    << folder << " + " << relative << " + " << extension;
            }
}

TEST(OutputPaths, NormalAsTheFilesystemLibraryMakesIt) {
    for (const char* path : {"a/b", "/a/b", "a//b", "a/./b", "a/../b", "./a", "../a", "a/", "a/b/.", ".", "..", "/",
                             "", "//a", "a/b/..", "out/1990/letter.txt"}) {
        // For example "a/../b" becomes "b", and "a/b/.." becomes "a/" with its slash.
        EXPECT_EQ(NormalPath(path), fs::path(path).lexically_normal().string()) << path;
    }
}

}  // namespace
}  // namespace totalword::cli
