// The chunk reader through the loaded module: small documents and the whole
// host-call trace each one must give, written out by hand.
//
// Most documents carry a layout area whose layout 1 record is empty, so the
// layout application at a chunk start announces only SoTabsBegin and
// SoTabsEnd. Documents without a layout area read layout 1 from position 0:
// their body is then parsed as a layout record, and the cases say what that
// announces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "body_support.h"

namespace {

using namespace std::string_literals;
using namespace totalword::testing;

// --- one chunk of the usual document -----------------------------------------

class BodyTest : public ::testing::TestWithParam<BodyCase> {};

// The usual document, read by a host that never stops: one read, which ends
// at the end marker with SoBreak(2, 0) and result 0.
TEST_P(BodyTest, GivesTheWholeTrace) {
    const BodyCase& c = GetParam();
    Reader reader(Doc(c.body));
    // The whole trace is compared as one string, so an extra, missing or reordered call fails the
    // case. The case's calls are only the middle part; TraceToEndMarker adds the chunk start and
    // the end.
    EXPECT_EQ(reader.readToEnd(), TraceToEndMarker(c.calls));
}

// Byte 0x14 ends a paragraph and takes the next two bytes with it, whatever they are, so in A 0x14
// XYZ only the Z is left as text. A line feed within a paragraph becomes a blank, while one at the
// start of a paragraph becomes a break. Literals are split after a hex escape where the next
// letter would otherwise be read as part of it, and the case with a zero byte needs the s suffix,
// since a plain literal would end there.
std::vector<BodyCase> TextAndLineCases() {
    return {
        {"TextLineEndAndParagraphEnd", "AB\nC\x14\r\n", Calls().text("AB C").brk()},
        {"LineFeedsInsideAParagraphAreBlanks", "A\n\nB\x14\r\n", Calls().text("A  B").brk()},
        {"EachLineFeedAfterAParagraphEndIsAnEmptyParagraph", "A\x14\r\n\n\nB\x14\r\n",
         Calls().text("A").brk().brk().brk().text("B").brk()},
        {"LineFeedAtTheChunkStartIsAnEmptyParagraph", "\nA\x14\r\n", Calls().brk().text("A").brk()},
        {"ParagraphEndDropsTheTwoBytesAfterIt", "A\x14XYZ\x14\r\n", Calls().text("A").brk().text("Z").brk()},
        {"ParagraphEndDropsControlBytesUnseen", "A\x14\x12\nZ\x14\r\n", Calls().text("A").brk().text("Z").brk()},
        {"LeadingBlanksOfAContinuedLineAreDropped", "A\n   B\x14\r\n", Calls().text("A B").brk()},
        {"CarriageReturnShowsNothing", "A\rB\x14\r\n", Calls().text("AB").brk()},
        {"BytesFrom128PassUnchanged", "\x80\xe9\xff\x14\r\n", Calls().text("\x80\xe9\xff").brk()},
        {"Specials", "A\x00" "B\tC\x16" "D\x14\r\n"s,
         Calls().text("A").zeroByte().text("B").tab().text("C").hardHyphen().text("D").brk()},
        {"OtherControlBytesAreIgnored",
         "A\x01\x02\x03\x04\x05\x06\x07\x0b\x0c\x0e\x0f\x10\x11\x13\x15\x17\x1a\x1b\x1e" "B\x14\r\n",
         Calls().text("AB").brk()},
    };
}
// The prefix has to differ between the instantiations of BodyTest, and the case names within one
// list, or gtest rejects the names as duplicates.
INSTANTIATE_TEST_SUITE_P(TextAndLines, BodyTest, ::testing::ValuesIn(TextAndLineCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Each of these bytes turns its attribute on and, when met again, off. Bytes 0x18 and 0x19 exclude
// each other: while the attribute of one is on, the other byte only turns that off, and it takes a
// second such byte to turn on its own. A paragraph end turns off what is still on before its
// break, in a fixed order that does not depend on the order of turning on; a line end leaves
// everything on.
std::vector<BodyCase> AttributeCases() {
    return {
        {"Byte12TogglesAttribute2", "\x12" "A\x12" "B\x14\r\n",
         Calls().attr(SO_ATTR_BOLD, 1).text("A").attr(SO_ATTR_BOLD, 0).text("B").brk()},
        {"Byte1cTogglesAttribute12", "\x1c" "A\x1c" "B\x14\r\n",
         Calls().attr(SO_ATTR_STRIKE, 1).text("A").attr(SO_ATTR_STRIKE, 0).text("B").brk()},
        {"Byte1fTogglesAttribute4", "\x1f" "A\x1f" "B\x14\r\n",
         Calls().attr(SO_ATTR_UNDERLINE, 1).text("A").attr(SO_ATTR_UNDERLINE, 0).text("B").brk()},
        {"Byte1dTogglesAttribute8", "\x1d" "A\x1d" "B\x14\r\n",
         Calls().attr(SO_ATTR_ITALIC, 1).text("A").attr(SO_ATTR_ITALIC, 0).text("B").brk()},
        {"Byte18TogglesAttribute11", "\x18" "A\x18" "B\x14\r\n",
         Calls().attr(SO_ATTR_SUBSCRIPT, 1).text("A").attr(SO_ATTR_SUBSCRIPT, 0).text("B").brk()},
        {"Byte19TogglesAttribute10", "\x19" "A\x19" "B\x14\r\n",
         Calls().attr(SO_ATTR_SUPERSCRIPT, 1).text("A").attr(SO_ATTR_SUPERSCRIPT, 0).text("B").brk()},
        {"Byte18TurnsAttribute10OffOnly", "\x19\x18" "A\x14\r\n", Calls().attr(SO_ATTR_SUPERSCRIPT, 1).attr(SO_ATTR_SUPERSCRIPT, 0).text("A").brk()},
        {"Byte19TurnsAttribute11OffOnly", "\x18\x19" "A\x14\r\n", Calls().attr(SO_ATTR_SUBSCRIPT, 1).attr(SO_ATTR_SUBSCRIPT, 0).text("A").brk()},
        {"Byte19AfterTheInterlockTogglesAgain", "\x18\x19\x19" "A\x14\r\n",
         Calls().attr(SO_ATTR_SUBSCRIPT, 1).attr(SO_ATTR_SUBSCRIPT, 0).attr(SO_ATTR_SUPERSCRIPT, 1).text("A").attr(SO_ATTR_SUPERSCRIPT, 0).brk()},
        {"Byte18AfterTheInterlockTogglesAgain", "\x19\x18\x18" "A\x14\r\n",
         Calls().attr(SO_ATTR_SUPERSCRIPT, 1).attr(SO_ATTR_SUPERSCRIPT, 0).attr(SO_ATTR_SUBSCRIPT, 1).text("A").attr(SO_ATTR_SUBSCRIPT, 0).brk()},
        {"ParagraphEndTurnsOff11Then2Then12", "\x12\x1c\x18" "A\x14\r\n",
         Calls().attr(SO_ATTR_BOLD, 1).attr(SO_ATTR_STRIKE, 1).attr(SO_ATTR_SUBSCRIPT, 1).text("A").attr(SO_ATTR_SUBSCRIPT, 0).attr(SO_ATTR_BOLD, 0).attr(SO_ATTR_STRIKE, 0).brk()},
        {"ParagraphEndTurnsOffInItsOwnOrder", "\x12\x1c\x1f\x18\x1d" "A\x14\r\n",
         Calls()
             .attr(SO_ATTR_BOLD, 1).attr(SO_ATTR_STRIKE, 1).attr(SO_ATTR_UNDERLINE, 1).attr(SO_ATTR_SUBSCRIPT, 1).attr(SO_ATTR_ITALIC, 1)
             .text("A")
             .attr(SO_ATTR_SUBSCRIPT, 0).attr(SO_ATTR_UNDERLINE, 0).attr(SO_ATTR_ITALIC, 0).attr(SO_ATTR_BOLD, 0).attr(SO_ATTR_STRIKE, 0)
             .brk()},
        {"ParagraphEndTurnsOff10Before8", "\x1d\x19" "A\x14\r\n",
         Calls().attr(SO_ATTR_ITALIC, 1).attr(SO_ATTR_SUPERSCRIPT, 1).text("A").attr(SO_ATTR_SUPERSCRIPT, 0).attr(SO_ATTR_ITALIC, 0).brk()},
        {"AttributesSurviveALineEnd", "\x12" "A\nB\x14\r\n", Calls().attr(SO_ATTR_BOLD, 1).text("A B").attr(SO_ATTR_BOLD, 0).brk()},
    };
}
INSTANTIATE_TEST_SUITE_P(Attributes, BodyTest, ::testing::ValuesIn(AttributeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A sequence runs from one 0x08 to the next, but the byte after the opening one is its type and
// the byte after that is consumed unseen too, so 0x08 closes nothing in either place. A font size
// is 05 02, the value, 05: with 0x0c as the value the host gets 12. If one of the fixed bytes
// differs, the sequence is dropped like any unknown one, and the text on both sides joins up.
std::vector<BodyCase> BracketCases() {
    return {
        {"FontSize", "A\x08\x05\x02\x0c\x05\x08" "B\x14\r\n", Calls().text("A").fontSize(12).text("B").brk()},
        {"FontSizeNeedsTheClosingType", "A\x08\x05\x02\x0c\x06\x08" "B\x14\r\n", Calls().text("AB").brk()},
        {"FontSizeNeedsSubtype2", "A\x08\x05\x03\x0c\x05\x08" "B\x14\r\n", Calls().text("AB").brk()},
        // The value byte is consumed unseen, even when it is 0x08.
        {"FontSizeValueMayBe08", "A\x08\x05\x02\x08\x05\x08" "B\x14\r\n", Calls().text("A").fontSize(8).text("B").brk()},
        {"BytesAfterTheTypeAreNotAClose", "A\x08\x04\x08XY\x08Z\x14\r\n", Calls().text("AZ").brk()},
        {"TypeByte08IsNotAClose", "A\x08\x08" "B\x08" "C\x14\r\n", Calls().text("AC").brk()},
        {"OtherTypesAreDropped", "A\x08\x07xyz\x08" "B\x14\r\n", Calls().text("AB").brk()},
        {"LineFeedInsideASequenceIsDropped", "A\x08\x07\n\x08" "B\x14\r\n", Calls().text("AB").brk()},
    };
}
INSTANTIATE_TEST_SUITE_P(Brackets, BodyTest, ::testing::ValuesIn(BracketCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- hanging indent ------------------------------------------------------------

// Layout 1: first-line indent 720, left margin 1296, right margin 10080,
// left stops at 2880 and 4320.
const char* const kHangingCodes = "#05;\\0A;/46;+14;+1E;";

Calls HangingLayout() {
    return Calls().indents(1296, 2160, 2016).tabs({{1, 0, 2880}, {1, 0, 4320}});
}

using HangingCase = BodyCase;

// Separate from BodyTest because these documents need a layout 1 with margins and tab stops, where
// the usual document has an empty one.
class HangingIndentTest : public ::testing::TestWithParam<HangingCase> {};

TEST_P(HangingIndentTest, MovesTheLeftIndentToTheStopReached) {
    const HangingCase& c = GetParam();
    Reader reader(WithLayouts(c.body, {{1, kHangingCodes, ""}}));
    // The first chunk applies layout 1 before any text, so its indents and stops come first in the
    // trace and the case's calls follow.
    EXPECT_EQ(reader.readToEnd(), TraceToEndMarker(c.calls, HangingLayout()));
}

// A bracketed sequence of type 4 with the data byte 3. The cases append it to a std::string, hence
// their s suffix: two character pointers cannot be added.
const char* const kHanging = "\x08\x04\x03\x08";

// The new left indent is the left margin plus the position of the stop reached by the tabs since
// the line began: one tab gives 1296 + 2880 = 4176, two give 1296 + 4320 = 5616. The right and
// first-line indents are sent again unchanged. In the two restart cases a count carried over from
// the line before would not give 4176.
std::vector<HangingCase> HangingCases() {
    return {
        {"OneTab", "\tA"s + kHanging + "B\x14\r\n",
         Calls().tab().text("A").indents(4176, 2160, 2016).text("B").brk()},
        {"TwoTabs", "\t\tA"s + kHanging + "B\x14\r\n",
         Calls().tab().tab().text("A").indents(5616, 2160, 2016).text("B").brk()},
        {"ALineEndRestartsTheTabCount", "\tA\n\tB"s + kHanging + "C\x14\r\n",
         Calls().tab().text("A ").tab().text("B").indents(4176, 2160, 2016).text("C").brk()},
        {"AParagraphEndRestartsTheTabCount", "\t\tA\x14\r\n\tB"s + kHanging + "C\x14\r\n",
         Calls().tab().tab().text("A").brk().tab().text("B").indents(4176, 2160, 2016)
             .text("C").brk()},
        // Without a stop reached the filter takes the left margin alone.
        {"NoTabUsesTheLeftMarginAlone", "A"s + kHanging + "B\x14\r\n",
         Calls().text("A").indents(1296, 2160, 2016).text("B").brk()},
        {"MoreTabsThanStopsUseTheLeftMarginAlone", "\t\t\tA"s + kHanging + "B\x14\r\n",
         Calls().tab().tab().tab().text("A").indents(1296, 2160, 2016).text("B").brk()},
    };
}
INSTANTIATE_TEST_SUITE_P(Sequences, HangingIndentTest, ::testing::ValuesIn(HangingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Takes columns 0 to 255, as the layout code holds two digits: 30 gives 1E. The letters must be
// capitals, because the reader subtracts 55 from them.
std::string HexColumn(int column) {
    static const char kHex[] = "0123456789ABCDEF";
    return {kHex[column >> 4], kHex[column & 15]};
}

TEST(HangingIndentEdgeTest, TheStopPositionIsTakenSigned) {
    // Column 0xF0 wraps to -30976 in 16 bits.
    Reader reader(WithLayouts("\tA"s + kHanging + "B\x14\r\n", {{1, "+F0;", ""}}));
    // The layout has no indent codes, so its application announces only the stop. The sequence
    // then adds the stop to a left margin of 0, and 2880 is the right indent in force when no
    // layout has set one.
    const Calls expected = FirstChunk(Calls().tabs({{1, 0, -30976}})).tab().text("A")
                               .indents(-30976, 2880, 0).text("B").brk().brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_OK);
    EXPECT_EQ(reader.readToEnd(), expected.str());
}

// Fills the tab list to its limit of 30 and reaches the last entry, which has to be found just
// before the end entry of the list.
TEST(HangingIndentEdgeTest, ThirtiethStop) {
    std::string codes;
    Calls stops;
    stops.add("SoTabsBegin");
    for (int column = 1; column <= 30; ++column) {
        codes += "+" + HexColumn(column) + ";";
        // Written as text because Calls::tabs takes only a list fixed in the source. The 1 is a
        // left tab, and the 0 says that it has no alignment character.
        stops.add("SoTabStop 1 0 " + std::to_string(column * 144));
    }
    stops.add("SoTabsEnd");
    Reader reader(WithLayouts(std::string(30, '\t') + "A" + kHanging + "B\x14\r\n", {{1, codes, ""}}));
    Calls expected = FirstChunk(stops);
    for (int tab = 0; tab < 30; ++tab) expected.tab();
    // Thirty tabs reach column 30, and 30 * 144 = 4320 is added to a left margin of 0.
    expected.text("A").indents(4320, 2880, 0).text("B").brk().brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_OK);
    EXPECT_EQ(reader.readToEnd(), expected.str());
}

// --- chunk starts ---------------------------------------------------------------

TEST(ChunkStartTest, AHostThatStopsAtEveryBreakGetsOneChunkPerBreak) {
    // The body holds four breaks: the end of A, the empty paragraph, the layout command line and
    // the end of C. With the end marker that makes five reads. The command line is sent as typed
    // characters and still ends in a break.
    Reader reader(WithLayouts("A\x14\r\n\nB\n..LAYOUT002\r\nC\x14\r\n", {{1, "", ""}, {2, "\\0B;", ""}}));
    reader.trace().answerBreaks(1);
    // \0B; gives 11 * 144 - 144 = 1440. No first-line code is given, so the first line starts at
    // the same place.
    const Calls layout2 = Calls().indents(1440, 2880, 1440).tabs({});
    // Each read applies the current layout anew. The command selects layout 2 within the third
    // read, but its settings are first announced at the start of the fourth.
    const Calls expected = FirstChunk().text("A").brk().chunkEnd(KP_OK)
                               .then(LaterChunk({})).brk().chunkEnd(KP_OK)
                               .then(LaterChunk({})).text("B ").typed("..LAYOUT002").brk().chunkEnd(KP_OK)
                               .then(LaterChunk({.layout = layout2})).text("C").brk().chunkEnd(KP_OK)
                               .then(LaterChunk({.layout = layout2})).brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_OK);
    EXPECT_EQ(reader.readToEnd(), expected.str());
}

TEST(ChunkStartTest, AnnouncesTheAttributesThatAreOnAfterTheLayout) {
    // The line feed at the start of a paragraph gives a break without turning attributes off,
    // unlike byte 0x14, so both are still on when the second chunk starts.
    Reader reader(Doc("\x1c\x1d\nA\x14\r\n"));
    // The host stops at the first break only, so the second read runs on to the end marker.
    reader.trace().answerBreaks({1}, 0);
    const Calls expected = FirstChunk().attr(SO_ATTR_STRIKE, 1).attr(SO_ATTR_ITALIC, 1).brk().chunkEnd(KP_OK)
                               .then(LaterChunk({.attrs = {SO_ATTR_STRIKE, SO_ATTR_ITALIC}})).text("A").attr(SO_ATTR_ITALIC, 0).attr(SO_ATTR_STRIKE, 0).brk()
                               .brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_OK);
    EXPECT_EQ(reader.readToEnd(), expected.str());
}

TEST(ChunkStartTest, AnnouncesAttributesInItsOwnOrder) {
    Reader reader(Doc("\x1d\x18\x1f\x12\nA\x14\r\n"));
    reader.trace().answerBreaks({1}, 0);
    // Three orders meet here: turning on follows the body, the chunk start announces bold,
    // underline, subscript, italic, and the paragraph end turns off subscript, underline, italic,
    // bold. The body's order matches neither of the others, so a mix-up shows.
    const Calls expected = FirstChunk().attr(SO_ATTR_ITALIC, 1).attr(SO_ATTR_SUBSCRIPT, 1).attr(SO_ATTR_UNDERLINE, 1).attr(SO_ATTR_BOLD, 1).brk().chunkEnd(KP_OK)
                               .then(LaterChunk({.attrs = {SO_ATTR_BOLD, SO_ATTR_UNDERLINE, SO_ATTR_SUBSCRIPT, SO_ATTR_ITALIC}}))
                               .text("A").attr(SO_ATTR_SUBSCRIPT, 0).attr(SO_ATTR_UNDERLINE, 0).attr(SO_ATTR_ITALIC, 0).attr(SO_ATTR_BOLD, 0).brk()
                               .brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_OK);
    EXPECT_EQ(reader.readToEnd(), expected.str());
}

TEST(ChunkStartTest, AnnouncesTheFontSizeSetInTheBody) {
    // The size comes from the body, not from the layout. Layout 1 has no TS keyword, so applying
    // it again at each chunk start must leave the 12 in place.
    Reader reader(Doc("\x08\x05\x02\x0c\x05\x08" "A\x14\r\nB\x14\r\n"));
    reader.trace().answerBreaks(1);
    const Calls expected = FirstChunk().fontSize(12).text("A").brk().chunkEnd(KP_OK)
                               .then(LaterChunk({.fontSize = 12})).text("B").brk().chunkEnd(KP_OK)
                               .then(LaterChunk({.fontSize = 12})).brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_OK);
    EXPECT_EQ(reader.readToEnd(), expected.str());
}

TEST(ChunkStartTest, AnnouncesTheFontSizeAndSpacingOfTheLayout) {
    // LD8 gives a line height of 180, RP1 double spacing: 360.
    Reader reader(WithLayouts("A\x14\r\n", {{1, "", "TS12;LD8;RP1;"}}));
    reader.trace().answerBreaks(1);
    // The spacing is 240 * 180 / 120 = 360. The layout announces size and spacing itself and the
    // chunk start announces them once more, so both appear twice in each chunk.
    const Calls layout1 = Calls().fontSize(12).spacing(360).tabs({});
    const Calls expected = FirstChunk(layout1, 12, 360).text("A").brk().chunkEnd(KP_OK)
                               .then(LaterChunk({.layout = layout1, .fontSize = 12, .spacing = 360}))
                               .brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_OK);
    EXPECT_EQ(reader.readToEnd(), expected.str());
}

TEST(ChunkStartTest, ChunkStartsRebuildTheTabStopsOfTheLayout) {
    // The tab and the hanging sequence stand in the second chunk, after a stop by the host. The
    // result 1296 + 2880 = 4176 needs both the stops read again and a tab count that starts at
    // zero.
    Reader reader(WithLayouts("A\x14\r\n\tB\x08\x04\x03\x08" "C\x14\r\n", {{1, kHangingCodes, ""}}));
    reader.trace().answerBreaks(1);
    const Calls expected = FirstChunk(HangingLayout()).text("A").brk().chunkEnd(KP_OK)
                               .then(LaterChunk({.layout = HangingLayout()}))
                               .tab().text("B").indents(4176, 2160, 2016).text("C").brk().chunkEnd(KP_OK)
                               .then(LaterChunk({.layout = HangingLayout()})).brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_OK);
    EXPECT_EQ(reader.readToEnd(), expected.str());
}

// --- documents without a layout area -----------------------------------------

TEST(NoLayoutAreaTest, TheBodyIsReadAsTheRecordOfLayout1) {
    // As a record: '+' 14 is a stop at 2880, the 'x' passes, the carriage
    // return ends the codes; TS12 sets the font size.
    Reader reader("+14;x\rTS12;\rHi\x14\r\n");
    // The stop is read before the size but announced after it, because the tab list goes out last;
    // 0x14 is 20 columns, and 20 * 144 = 2880.
    const Calls layout1 = Calls().fontSize(12).tabs({{1, 0, 2880}});
    // After the record is applied the input returns to the chunk start, so the same bytes come
    // again as text, with the carriage returns showing nothing. Without an end marker the read
    // ends with KP_END_OF_INPUT and not KP_OK.
    const Calls expected = FirstChunk(layout1, 12).text("+14;xTS12;Hi").brk().brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_END_OF_INPUT);
    EXPECT_EQ(reader.readToEnd(), expected.str());
}

TEST(NoLayoutAreaTest, EndOfInputThenAFurtherRead) {
    // Neither letter is a layout code, so as a record the body announces just an empty tab list.
    Reader reader("AB");
    EXPECT_EQ(reader.readToEnd(), FirstChunk().text("AB").brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_END_OF_INPUT).str());
    // A read past the end gives a full chunk start, the end break and the same result, without
    // text. It is repeated to show that the state at the end is stable.
    EXPECT_EQ(reader.readChunk(), LaterChunk({}).brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_END_OF_INPUT).str());
    EXPECT_EQ(reader.readChunk(), LaterChunk({}).brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_END_OF_INPUT).str());
}

// The body is the whole file here, without an end marker or a layout area.
struct EndCase {
    const char* name;
    std::string body;
    Calls calls;  // between the first chunk's start and SoBreak(2, 0)
};

class EndOfInputTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndOfInputTest, EndsWithSoBreak2AndFFFF) {
    const EndCase& c = GetParam();
    Reader reader(c.body);
    // FirstChunk is used with its defaults, so a body must hold nothing that announces a setting
    // when read as the record of layout 1, such as a '+' code or a TS keyword after a carriage
    // return.
    EXPECT_EQ(reader.readToEnd(), FirstChunk().then(c.calls).brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_END_OF_INPUT).str());
}

// Input that stops in the middle keeps what was complete: the paragraph break does not wait for
// the two bytes it drops, and the font size is announced at its closing type byte, without the
// final 0x08. An unfinished sequence gives nothing. The end of the input turns no attribute off,
// unlike a paragraph end.
std::vector<EndCase> EndCases() {
    return {
        {"EmptyFile", "", Calls()},
        {"AfterText", "A", Calls().text("A")},
        {"AfterALineEnd", "A\n", Calls().text("A ")},
        {"AfterAnEmptyLine", "\n", Calls().brk()},
        {"InsideTheBytesAfterAParagraphEnd", "A\x14", Calls().text("A").brk()},
        {"InsideABracketedSequence", "A\x08\x05", Calls().text("A")},
        {"InsideAFontSizeSequence", "A\x08\x05\x02\x0c\x05", Calls().text("A").fontSize(12)},
        {"AttributesStayOnAtTheEnd", "\x12" "A", Calls().attr(SO_ATTR_BOLD, 1).text("A")},
    };
}
INSTANTIATE_TEST_SUITE_P(Ends, EndOfInputTest, ::testing::ValuesIn(EndCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
