// The command and the conversion library make the same bytes: every example
// in every output format the library may write to memory or to a file.
#include "totalword/convert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_support.h"

namespace totalword::testing {
namespace {

TEST(ConvertApiCli, EveryExampleGivesTheCommandsBytes) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    for (const std::string format : {"text", "html", "md", "fodt", "odt"}) {
        tw_options* options = nullptr;
        ASSERT_EQ(tw_options_new(&options), TW_OK);
        ASSERT_EQ(tw_options_set_format(options, format.c_str()), TW_OK);
        for (const std::string name : {"letter", "report", "minutes"}) {
            const std::string input = ExampleDir() + "/" + name + ".tw";
            const std::string byCommand = dir / (name + "." + format + ".command");
            const CliRun run = RunCli({format, input, "-o", byCommand});
            ASSERT_EQ(run.status, 0) << run.err;
            const std::string expected = ReadFile(byCommand);
            ASSERT_FALSE(expected.empty());

            tw_document* document = nullptr;
            ASSERT_EQ(tw_open_path(input.c_str(), TOTALWORD_MODULE_PATH, &document), TW_OK) << tw_last_error();
            const std::string byLibrary = dir / (name + "." + format + ".library");
            EXPECT_EQ(tw_convert_to_file(document, options, byLibrary.c_str(), nullptr), TW_OK) << tw_last_error();
            char* data = nullptr;
            size_t size = 0;
            EXPECT_EQ(tw_convert_to_memory(document, options, &data, &size, nullptr), TW_OK) << tw_last_error();
            const std::string inMemory = data != nullptr ? std::string(data, size) : std::string();
            tw_free(data);
            tw_close(document);
            EXPECT_EQ(ReadFile(byLibrary), expected) << name << " " << format;
            EXPECT_EQ(inMemory, expected) << name << " " << format;
        }
        tw_options_free(options);
    }
}

}  // namespace
}  // namespace totalword::testing
