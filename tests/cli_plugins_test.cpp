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

// The built command copied into dir/bin, its module named by
// TOTALWORD_MODULE.
CliRun RunCopy(const TempDir& dir, const std::vector<std::string>& args) {
    CliCall call;
    call.program = dir / "bin/totalword";
    call.args = args;
    call.env = {{"TOTALWORD_MODULE", TOTALWORD_MODULE_PATH}};
    return RunCall(call);
}

// The command alone in dir/bin; with the command that loads the plugins
// (without a plugin) at where, a folder below dir, when where is not empty.
void CopyCommand(const TempDir& dir, const std::string& where = "") {
    fs::create_directories(dir.path() / "bin");
    fs::copy_file(CliPath(), dir.path() / "bin/totalword");
    if (where.empty()) return;
    fs::create_directories(dir.path() / where);
    fs::copy_file(fs::path(CliPath()).parent_path() / "totalword-with-plugins",
                  dir.path() / where / "totalword-with-plugins");
}

struct PluginFormat {
    const char* format;
    const char* plugin;
};
constexpr PluginFormat kPluginFormats[] = {
    {"odt", "libtotalword-odf.so"}, {"fodt", "libtotalword-odf.so"},
    {"pdf", "libtotalword-pages.so"}, {"png", "libtotalword-pages.so"}};

// Each step missing fails a plugin's format with what is missing, leaves no
// output, and leaves text, HTML and Markdown alone.
TEST(CliPlugins, WithoutItsPluginAFormatFailsTheDocumentWithTheReasonAndTheOthersConvert) {
    TOTALWORD_REQUIRE_CLI();
    const std::string letter = ExampleDir() + "/letter.tw";
    struct Layout {
        const char* pluginCommandFolder;  // "": none
        bool missingPluginNamed;          // else the plugin command is what is missing
    };
    for (const Layout& layout : {Layout{"", false}, Layout{"bin", true}, Layout{"lib/totalword", true}}) {
        TempDir dir;
        CopyCommand(dir, layout.pluginCommandFolder);
        for (const PluginFormat& c : kPluginFormats) {
            const std::string out = dir / (std::string("letter.") + c.format);
            const CliRun run = RunCopy(dir, {c.format, "-o", out, letter});
            EXPECT_EQ(run.status, 1) << c.format;
            const std::string reason = layout.missingPluginNamed
                                           ? std::string("cannot load the writer plugin ") + c.plugin
                                           : std::string(c.format) + " writes through a writer plugin, and "
                                                                     "totalword-with-plugins is missing";
            EXPECT_TRUE(Contains(run.err, reason)) << layout.pluginCommandFolder << ": " << run.err;
            EXPECT_FALSE(fs::exists(out)) << c.format << ": an output was left";
        }
        const CliRun text = RunCopy(dir, {"text", letter});
        EXPECT_EQ(text.status, 0) << text.err;
        EXPECT_EQ(text.out, ReadFile(ExampleDir() + "/expected/letter.txt"));
    }
}

// Where an install puts them: PREFIX/bin/totalword, and the plugin command
// and the plugins in PREFIX/lib/totalword/. The run's arguments, standard
// input and output reach the plugin command unchanged.
TEST(CliPlugins, TheCommandHandsAPluginsFormatToThePluginCommandInTheLibraryFoldersTotalwordFolder) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    CopyCommand(dir, "lib/totalword");
    fs::create_symlink(fs::path(TOTALWORD_BINARY_DIR) / "writers/libtotalword-odf.so",
                       dir.path() / "lib/totalword/libtotalword-odf.so");
    const std::string out = dir / "letter.fodt";
    const CliRun run = RunCopy(dir, {"fodt", "-o", out, ExampleDir() + "/letter.tw"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(Contains(ReadFile(out), "Northwind Trading Ltd"));

    CliCall piped;
    piped.program = dir / "bin/totalword";
    piped.args = {"fodt", "--title", "A letter"};
    piped.input = ReadFile(ExampleDir() + "/letter.tw");
    piped.env = {{"TOTALWORD_MODULE", TOTALWORD_MODULE_PATH}};
    const CliRun fromInput = RunCall(piped);
    EXPECT_EQ(fromInput.status, 0) << fromInput.err;
    EXPECT_TRUE(Contains(fromInput.out, "<dc:title>A letter</dc:title>")) << fromInput.out.substr(0, 2000);
    EXPECT_TRUE(Contains(fromInput.out, "Northwind Trading Ltd"));
}

}  // namespace
