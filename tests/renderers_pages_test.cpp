// Pages as the layout says, through the real filter: body text after a
// command line that ends in a bare line feed, the settings a layout without
// margins leaves in force, raised and lowered text in plain text, and tab
// stops and margins in wrapped text. Each case is a small document that
// showed the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "frame_support.h"
#include "host/host_file.h"
#include "reader/reader.h"
#include "support/documents.h"
#include "writers/formats.h"

namespace totalword::testing {
namespace {

namespace docs = totalword::documents;

std::string FromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t at = 0; at + 1 < hex.size(); at += 2) bytes += static_cast<char>(std::stoi(std::string(hex.substr(at, 2)), nullptr, 16));
    return bytes;
}

// A layout area with one layout and these keywords after its codes.
std::string WithLayout(const std::string& body, const std::string& codes, const std::string& keywords = "FJf;LD6;") {
    return body + "..LYT ++\r\n+++LIFETREE\r\nLYT 001;" + codes + "\r" + keywords + "\r\n\x1a";
}

// Every paragraph the reader gives, as it gives it.
class Paragraphs final : public reader::DocumentSink {
public:
    void paragraph(const reader::Paragraph& paragraph) override { list.push_back(paragraph); }
    std::vector<reader::Paragraph> list;
};

class Pages : public ModuleTest {
protected:
    std::string convert(const std::string& document, std::string_view formatName, unsigned width = 0,
                        bool showCommands = false) {
        convert::Settings settings;
        settings.format = writers::FindOutputFormat(formatName);
        EXPECT_NE(settings.format, nullptr) << formatName;
        settings.reading.showCommands = showCommands;
        settings.writing.width = width;
        host::MemoryHostFile memory(document);
        convert::Source source(memory);
        std::ostringstream out;
        host::DocumentFacts facts;
        std::string error;
        EXPECT_TRUE(convert::ConvertDocument(kp(), source, settings, "t", out, facts, error)) << error;
        return out.str();
    }

    std::vector<reader::Paragraph> read(const std::string& document, bool showCommands) {
        reader::ReadingOptions options;
        options.showCommands = showCommands;
        Paragraphs paragraphs;
        reader::Reader reading(options, paragraphs);
        host::MemoryHostFile memory(document);
        convert::Source source(memory);
        host::DocumentFacts facts;
        std::string error;
        EXPECT_TRUE(convert::ReadDocument(kp(), source, reading, host::ChunkPolicy::PerParagraphMerged, nullptr, facts,
                                          error))
            << error;
        EXPECT_TRUE(reading.finish());
        return paragraphs.list;
    }
};

// Dot command lines ending in CR LF, and a PAGE line and a comment line
// ending in a bare line feed, each followed by a body line.
const std::string kBareLineFeedCommands = FromHex(
    "50617261206f6e652e140d0a2e2e0d0a4c4f53542d3120626f6479206c696e652061667465722061206c696e65206f66206a757374207477"
    "6f20646f74732e140d0a2e2e5041470d0a4c4f53542d3220626f6479206c696e6520616674657220612062726f6b656e2050414745207"
    "76f72642e140d0a54657874206265666f72650a2e2e504147450a4c4f53542d3320626f64792074657874206f6e20746865206c696e652"
    "06166746572206120626172652d4c462050414745206c696e652e140d0a2e2e5820636f6d6d656e740a4c4f53542d34206e657874206c"
    "696e65206166746572206120626172652d4c4620636f6d6d656e74206c696e652e140d0a456e64207061726167726170682e140d0a2e2"
    "e4c5954202b2b0d0a2b2b2b4c494645545245450d0a4c5954203030313b4d525c30413b2f34363b0d464a663b4c44363b0d0a1a");
constexpr std::string_view kLost3 = "LOST-3 body text on the line after a bare-LF PAGE line.";
constexpr std::string_view kLost4 = "LOST-4 next line after a bare-LF comment line.";

TEST_F(Pages, BodyLineAfterABareLineFeedCommandLineIsKeptInEveryOutput) {
    EXPECT_EQ(convert(kBareLineFeedCommands, "text"),
              "Para one.\n"
              "LOST-1 body line after a line of just two dots.\n"
              "LOST-2 body line after a broken PAGE word.\n"
              "Text before\n"
              "\f" + std::string(kLost3) + "\n"
              // the blank of the comment line's end, as after one ending in CR LF
              " " + std::string(kLost4) + "\n"
              "End paragraph.\n");
    for (const char* format : {"html", "md", "fodt"}) {
        const std::string output = convert(kBareLineFeedCommands, format);
        EXPECT_NE(output.find(kLost3), std::string::npos) << format;
        EXPECT_NE(output.find(kLost4), std::string::npos) << format;
        EXPECT_EQ(output.find("..X"), std::string::npos) << format << ": the command stays hidden";
    }
}

TEST_F(Pages, ShownCommandsShowTheCommandAsCommandAndTheLineAfterAsBody) {
    std::string command, body;
    for (const reader::Paragraph& paragraph : read(kBareLineFeedCommands, true))
        for (const reader::Segment& segment : paragraph.segments)
            for (const reader::Run& run : segment.runs) (run.style.command ? command : body) += std::string(run.text) + "|";
    EXPECT_NE(command.find("..X comment|"), std::string::npos) << command;
    EXPECT_NE(command.find("..PAGE|"), std::string::npos) << command;
    EXPECT_NE(body.find(std::string(kLost3) + "|"), std::string::npos) << body;
    EXPECT_NE(body.find(std::string(kLost4) + "|"), std::string::npos) << body;
    EXPECT_EQ(command.find("LOST"), std::string::npos) << command;
}

// A typed line after a bare line feed that starts with two dots is the next
// command; one dot, or none, starts body text.
TEST_F(Pages, ATypedLineIsACommandOnlyWhenItStartsWithTwoDots) {
    const std::string document = WithLayout("Start\x14\r\n..X one\n..Y two\n.5 of it\n..Z\nplain\x14\r\n", "MR\\0A;/46;");
    EXPECT_EQ(convert(document, "text"), "Start\n  .5 of it  plain\n");
    EXPECT_EQ(convert(document, "text", 0, true), "Start\n..X one ..Y two .5 of it ..Z plain\n");
}

// Until the filter announces indents, paragraphs have the margins it opens
// a document with: the HTML and OpenDocument outputs take them from there.
TEST_F(Pages, ALayoutWithoutMarginsHasTheOpeningMargins) {
    const std::string text = "A paragraph of a layout that sets no margins.\x14\r\n";
    const std::pair<const char*, std::string> documents[] = {
        {"no margin codes", WithLayout(text, "MR")},
        {"no layout area", text},
    };
    for (const auto& [name, document] : documents) {
        const std::vector<reader::Paragraph> paragraphs = read(document, false);
        ASSERT_EQ(paragraphs.size(), 1u) << name;
        const reader::ParagraphSettings& settings = paragraphs.front().settings;
        EXPECT_EQ(settings.left, SO_OPENING_LEFT_MARGIN) << name;
        EXPECT_EQ(settings.firstLine, SO_OPENING_LEFT_MARGIN) << name;
        EXPECT_EQ(SO_PAGE_WIDTH - settings.right, SO_OPENING_RIGHT_MARGIN) << name;
        EXPECT_NE(convert(document, "fodt").find("fo:margin-right=\"144.0000pt\""), std::string::npos) << name;
        EXPECT_NE(convert(document, "html").find("margin-right:144pt"), std::string::npos) << name;
    }
}

// Raised and lowered text in plain text: digits and signs in their Unicode
// forms, anything else in caret and underscore notation.
TEST_F(Pages, RaisedAndLoweredTextKeepsItsMeaningInText) {
    const std::string document =
        WithLayout("10\x19" "a-b\x19 and x\x18ij\x18 and mc\x19" "2\x19 and H\x18" "2\x18O\x14\r\n", "MR\\0A;/46;");
    const std::string expected = "10^(a-b) and x_(ij) and mc\u00b2 and H\u2082O\n";
    EXPECT_EQ(convert(document, "text"), expected);
    EXPECT_EQ(convert(document, "text", 72), expected);
}

// The line of a text that holds `needle`, and the column it starts at.
struct Found {
    std::string line;
    std::size_t column = std::string::npos;
};

Found Find(const std::string& text, std::string_view needle) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (const std::size_t at = line.find(needle); at != std::string::npos) return {line, at};
    return {};
}

// Margins at 0.9 and 7 inches from the page's left edge (columns 0 and
// 60); stops, from the left margin: right at 1.5 in (column 14), centre at
// 2.5 in (24), decimal at 3.5 in (34), left at 4.2 in (41).
const std::string kTabbedTable = WithLayout(
    "North\t1,204\t+4%\t18,250.00\tnew depot\x14\r\n"
    "South\t986\t-12%\t975.5\tsmall\x14\r\n"
    "The rest of the report goes on in words, enough of them to run past the right margin of the page twice.\x14\r\n",
    "MR\\0A;/46;<0F;!19;.23;+2A;");

TEST_F(Pages, WrappedTextAlignsRightCentreAndDecimalStops) {
    for (unsigned width : {80u, 72u}) {
        const std::string text = convert(kTabbedTable, "text", width);
        SCOPED_TRACE(text);
        EXPECT_EQ(Find(text, "1,204").column + 5, 14u);  // right stop: the text ends there
        EXPECT_EQ(Find(text, "986").column + 3, 14u);
        EXPECT_EQ(Find(text, "+4%").column + 1, 24u);  // centre stop: the middle character there
        EXPECT_EQ(Find(text, "-12%").column + 2, 24u);
        EXPECT_EQ(Find(text, ".00").column, 34u);  // decimal stop: the point there
        EXPECT_EQ(Find(text, ".5\t").column, std::string::npos);
        EXPECT_EQ(Find(text, "975.5").column + 3, 34u);
        EXPECT_EQ(Find(text, "new depot").column, 41u);
        EXPECT_EQ(Find(text, "small").column, 41u);
    }
}

TEST_F(Pages, WrappedTextEndsAtTheLayoutsRightMarginWhenThatIsNarrower) {
    for (const auto& [width, end] : {std::pair{80u, 60u}, std::pair{72u, 60u}, std::pair{50u, 50u}, std::pair{24u, 24u}}) {
        const std::string text = convert(kTabbedTable, "text", width);
        std::istringstream lines(text);
        std::size_t longest = 0;
        for (std::string line; std::getline(lines, line);) longest = std::max(longest, line.size());
        EXPECT_LE(longest, end) << "--width " << width << "\n" << text;
        EXPECT_GT(longest, end - 8) << "--width " << width << "\n" << text;
    }
    // (At 24 columns the stops past the line put their text at the start of the next.)
    // Text after a tab that does not fit wraps below its own column.
    const std::string narrow = convert(kTabbedTable, "text", 48);
    EXPECT_EQ(Find(narrow, "new").column, 41u) << narrow;
    EXPECT_EQ(Find(narrow, "depot").column, 41u) << narrow;
    EXPECT_EQ(Find(narrow, "depot").line, std::string(41, ' ') + "depot") << narrow;
}

}  // namespace
}  // namespace totalword::testing
