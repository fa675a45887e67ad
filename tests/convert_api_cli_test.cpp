// The command and the conversion library make the same bytes: every example
// in every output format the library may write to memory or to a file, the
// text at a width, and the header and footer lines info lists.
#include "totalword/convert.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_support.h"

namespace totalword::testing {
namespace {

// Converts the same example documents with the totalword command and with the C library, and
// expects equal results. The command's output is read back from a file, or parsed as JSON for
// info; the library's comes from a file, a memory buffer or the paragraph iterator. An options
// object is made and set first and then serves several documents, while each document is opened,
// converted and closed in turn. The tests are skipped when the build has no command.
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
            // The length is passed because an odt is a zip package and can hold zero bytes. The
            // null check keeps a failed conversion from building a string out of a null pointer;
            // it then compares as empty.
            const std::string inMemory = data != nullptr ? std::string(data, size) : std::string();
            tw_free(data);
            tw_close(document);
            EXPECT_EQ(ReadFile(byLibrary), expected) << name << " " << format;
            EXPECT_EQ(inMemory, expected) << name << " " << format;
        }
        tw_options_free(options);
    }
}

// Opens the document afresh for each call, so a result depends only on the input and the options
// as they stand. The checks here record a failure without stopping, and the caller then gets an
// empty string if no buffer came back.
std::string InMemory(const std::string& input, const tw_options* options) {
    tw_document* document = nullptr;
    EXPECT_EQ(tw_open_path(input.c_str(), TOTALWORD_MODULE_PATH, &document), TW_OK) << tw_last_error();
    char* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(tw_convert_to_memory(document, options, &data, &size, nullptr), TW_OK) << tw_last_error();
    const std::string bytes = data != nullptr ? std::string(data, size) : std::string();
    tw_free(data);
    tw_close(document);
    return bytes;
}

TEST(ConvertApiCli, TextAtAWidthIsTheCommandsAndAWidthItRefusesIsRefused) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    tw_options* options = nullptr;
    ASSERT_EQ(tw_options_new(&options), TW_OK);
    // No format is set on these options, so the comparison with the text command also holds the
    // library to text as its default.
    for (const unsigned width : {24u, 72u}) {
        ASSERT_EQ(tw_options_set_width(options, width), TW_OK) << tw_last_error();
        for (const std::string name : {"letter", "report", "minutes"}) {
            const std::string input = ExampleDir() + "/" + name + ".tw";
            const std::string byCommand = dir / (name + ".txt");
            const CliRun run = RunCli({"text", "--width", std::to_string(width), input, "-o", byCommand});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(InMemory(input, options), ReadFile(byCommand)) << name << " at " << width;
            // Guards against a width that both sides ignore: the equality above would still pass,
            // but the output would then be the plain expected text.
            EXPECT_NE(ReadFile(byCommand), ReadFile(ExampleDir() + "/expected/" + name + ".txt")) << name;
        }
    }
    // What the command refuses, the library refuses with the same words,
    // and the options keep their width.
    const std::string letter = ExampleDir() + "/letter.tw";
    // The options still carry 72 from the last pass of the loop, which makes this the reference
    // for the refusals below.
    const std::string at72 = InMemory(letter, options);
    // The nearest values outside the accepted range of 20 to 1000, one at each end.
    for (const unsigned width : {19u, 1001u}) {
        const CliRun run = RunCli({"text", "--width", std::to_string(width), letter});
        EXPECT_EQ(run.status, 2);
        const std::string refused = std::to_string(width) + " not in range 20 to 1000";
        EXPECT_NE(run.err.find(refused), std::string::npos) << run.err;
        EXPECT_EQ(tw_options_set_width(options, width), TW_ERROR_ARGUMENT);
        EXPECT_NE(std::string(tw_last_error()).find(refused), std::string::npos) << tw_last_error();
        // A refused width must not be stored or reset the old one, so converting again still gives
        // the text at 72.
        EXPECT_EQ(InMemory(letter, options), at72);
    }
    // Zero is accepted although it lies below 20: it takes the width away again, and the text is
    // once more the expected file's.
    ASSERT_EQ(tw_options_set_width(options, 0), TW_OK);
    EXPECT_EQ(InMemory(letter, options), ReadFile(ExampleDir() + "/expected/letter.txt"));
    tw_options_free(options);
}

// The iterator's header and footer paragraphs are the lines info lists.
TEST(ConvertApiCli, HeaderAndFooterParagraphsAreTheLinesInfoLists) {
    TOTALWORD_REQUIRE_CLI();
    for (const std::string name : {"minutes", "letter"}) {
        const std::string input = ExampleDir() + "/" + name + ".tw";
        const CliRun run = RunCli({"info", "--json", input});
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::json info = nlohmann::json::parse(run.out);
        tw_document* document = nullptr;
        ASSERT_EQ(tw_open_path(input.c_str(), TOTALWORD_MODULE_PATH, &document), TW_OK) << tw_last_error();
        tw_paragraphs* paragraphs = nullptr;
        ASSERT_EQ(tw_paragraphs_open(document, nullptr, &paragraphs), TW_OK) << tw_last_error();
        tw_paragraph_role role{};
        // Before the first call of tw_paragraphs_next there is no current paragraph, so asking for
        // a role is an argument error; the same holds once the iterator has run out.
        EXPECT_EQ(tw_paragraphs_role(paragraphs, &role), TW_ERROR_ARGUMENT);
        nlohmann::json headers = nlohmann::json::array();
        nlohmann::json footers = nlohmann::json::array();
        size_t lastPage = 1;
        while (const tw_paragraph* paragraph = tw_paragraphs_next(paragraphs)) {
            ASSERT_EQ(tw_paragraphs_role(paragraphs, &role), TW_OK) << tw_last_error();
            // Taken from body, header and footer paragraphs alike, so after the loop it is the
            // page of the last paragraph, which must equal the page count info gives.
            lastPage = role.page;
            if (role.role == TW_ROLE_BODY) {
                EXPECT_EQ(role.line, 0u);
                EXPECT_EQ(role.pages, TW_PAGES_ALL);
                continue;
            }
            EXPECT_EQ(paragraph->page_break_before, 0);
            // Each run names its segment by index, and several runs may share one, so their text
            // is appended in run order.
            std::vector<std::string> segments(paragraph->segment_count);
            for (size_t i = 0; i < paragraph->run_count; ++i)
                segments[paragraph->runs[i].segment].append(paragraph->runs[i].text, paragraph->runs[i].length);
            std::string text;
            // Empty segments keep their tab: "A", "" and "B" give "A", two tabs and "B".
            for (size_t i = 0; i < segments.size(); ++i) text += (i > 0 ? "\t" : "") + segments[i];
            // Both tables are indexed directly by the library's enum values, so their order must
            // follow those values.
            static const char* const kPages[] = {"all", "odd", "even"};
            static const char* const kAlignments[] = {"left", "right", "centre", "justified"};
            (role.role == TW_ROLE_HEADER ? headers : footers)
                .push_back({{"line", role.line},
                            {"pages", kPages[role.pages]},
                            {"alignment", kAlignments[paragraph->alignment]},
                            {"page", role.page},
                            {"text", text}});
        }
        EXPECT_EQ(tw_paragraphs_role(paragraphs, &role), TW_ERROR_ARGUMENT);
        tw_paragraphs_close(paragraphs);
        tw_close(document);
        // Two empty lists would compare equal, so each example must have at least one header line.
        // Footers may be absent.
        EXPECT_FALSE(headers.empty()) << name;
        EXPECT_EQ(headers, info["headers"]) << name;
        EXPECT_EQ(footers, info["footers"]) << name;
        EXPECT_EQ(lastPage, info["pages"].get<size_t>()) << name;
    }
}

// The outline is what info reports: its facts, pages, layouts, headers and
// footers; with strict options a file that is not a document fails.
TEST(ConvertApiCli, TheOutlineIsWhatInfoReports) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    const std::string letter = ReadFile(ExampleDir() + "/letter.tw");
    const std::string damaged = dir / "damaged.tw";
    WriteFile(damaged, letter.substr(0, letter.size() / 2));
    for (const std::string& input : {ExampleDir() + "/minutes.tw", ExampleDir() + "/letter.tw",
                                     ExampleDir() + "/report.tw", damaged}) {
        const CliRun run = RunCli({"info", "--json", input});
        const nlohmann::json info = nlohmann::json::parse(run.out);
        tw_document* document = nullptr;
        ASSERT_EQ(tw_open_path(input.c_str(), TOTALWORD_MODULE_PATH, &document), TW_OK) << tw_last_error();
        tw_facts facts{};
        tw_outline* outline = nullptr;
        ASSERT_EQ(tw_outline_open(document, nullptr, &facts, &outline), TW_OK) << tw_last_error();
        EXPECT_EQ(facts.looks_like_totalword != 0, info["totalword"].get<bool>()) << input;
        EXPECT_EQ(facts.paragraphs, info["paragraphs"].get<size_t>()) << input;
        EXPECT_EQ(facts.layout_records, info["layout_records"].get<size_t>()) << input;
        EXPECT_EQ(tw_outline_pages(outline), info["pages"].get<size_t>()) << input;
        const unsigned* layouts = nullptr;
        const size_t layoutCount = tw_outline_layouts(outline, &layouts);
        EXPECT_EQ(std::vector<unsigned>(layouts, layouts + layoutCount), info["layouts"].get<std::vector<unsigned>>())
            << input;
        const tw_header_footer_line* lines = nullptr;
        const size_t lineCount = tw_outline_lines(outline, &lines);
        nlohmann::json headers = nlohmann::json::array();
        nlohmann::json footers = nlohmann::json::array();
        static const char* const kPages[] = {"all", "odd", "even"};
        static const char* const kAlignments[] = {"left", "right", "centre", "justified"};
        for (size_t i = 0; i < lineCount; ++i) {
            const tw_header_footer_line& line = lines[i];
            ASSERT_TRUE(line.role == TW_ROLE_HEADER || line.role == TW_ROLE_FOOTER);
            (line.role == TW_ROLE_HEADER ? headers : footers)
                .push_back({{"line", line.line},
                            {"pages", kPages[line.pages]},
                            {"alignment", kAlignments[line.alignment]},
                            {"page", line.page},
                            {"text", std::string(line.text, line.length)}});
        }
        EXPECT_EQ(headers, info["headers"]) << input;
        EXPECT_EQ(footers, info["footers"]) << input;
        tw_outline_close(outline);

        tw_options* strict = nullptr;
        ASSERT_EQ(tw_options_new(&strict), TW_OK);
        ASSERT_EQ(tw_options_set_strict(strict, 1), TW_OK);
        const tw_status status = tw_outline_open(document, strict, nullptr, &outline);
        EXPECT_EQ(status, info["totalword"].get<bool>() ? TW_OK : TW_ERROR_NOT_TOTALWORD) << input;
        EXPECT_EQ(outline != nullptr, status == TW_OK);
        tw_outline_close(outline);
        tw_options_free(strict);
        tw_close(document);
    }
}

}  // namespace
}  // namespace totalword::testing
