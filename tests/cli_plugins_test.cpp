// Where the command finds its writer plugins (writers/plugins.h), and what
// a run does without one: the document fails with the reason and no output
// is left; the formats of the other writers still convert.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli_support.h"

namespace {

using namespace totalword::testing;
namespace fs = std::filesystem;

// The built command copied alone into dir/bin (no plugin beside it), its
// module named by TOTALWORD_MODULE.
CliRun RunCopy(const TempDir& dir, const std::vector<std::string>& args) {
    CliCall call;
    call.program = dir / "bin/totalword";
    call.args = args;
    call.env = {{"TOTALWORD_MODULE", TOTALWORD_MODULE_PATH}};
    return RunCall(call);
}

void CopyCommand(const TempDir& dir) {
    fs::create_directories(dir.path() / "bin");
    fs::copy_file(CliPath(), dir.path() / "bin/totalword");
}

TEST(CliPlugins, WithoutItsPluginAFormatFailsTheDocumentWithTheReasonAndTheOthersConvert) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    CopyCommand(dir);
    const std::string letter = ExampleDir() + "/letter.tw";
    struct Case {
        const char* format;
        const char* plugin;
    };
    for (const Case& c : {Case{"odt", "libtotalword-odf.so"}, Case{"fodt", "libtotalword-odf.so"},
                          Case{"pdf", "libtotalword-pages.so"}, Case{"png", "libtotalword-pages.so"}}) {
        const std::string out = dir / (std::string("letter.") + c.format);
        const CliRun run = RunCopy(dir, {c.format, "-o", out, letter});
        EXPECT_EQ(run.status, 1) << c.format;
        EXPECT_TRUE(Contains(run.err, std::string("cannot load the writer plugin ") + c.plugin)) << run.err;
        EXPECT_FALSE(fs::exists(out)) << c.format << ": an output was left";
    }
    const CliRun text = RunCopy(dir, {"text", letter});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, ReadFile(ExampleDir() + "/expected/letter.txt"));
}

TEST(CliPlugins, TheCommandFindsThePluginInTheLibraryFoldersTotalwordFolder) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    CopyCommand(dir);
    // Where an install puts it: PREFIX/lib/totalword/ for PREFIX/bin/totalword.
    fs::create_directories(dir.path() / "lib/totalword");
    fs::create_symlink(fs::path(TOTALWORD_BINARY_DIR) / "writers/libtotalword-odf.so",
                       dir.path() / "lib/totalword/libtotalword-odf.so");
    const std::string out = dir / "letter.fodt";
    const CliRun run = RunCopy(dir, {"fodt", "-o", out, ExampleDir() + "/letter.tw"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(ReadFile(out), "Northwind Trading Ltd"));
}

}  // namespace
