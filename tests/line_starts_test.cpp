// Line starts through the loaded module: leading blanks, layout switch lines,
// end markers and the dot test, each with the whole host-call trace that a
// small document must give, written out by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "body_support.h"

namespace {

using namespace std::string_literals;
using namespace totalword::testing;

// --- the layouts of these documents ------------------------------------------

// Layout 1 is empty; layout 2 has a left margin of 1440 and a stop at 2880;
// layout 12 a right margin of 11520; layout 205 a right margin of 8640;
// layout 250 a left margin of 2880.
const std::vector<LayoutRecord> kLayouts = {
    {1, "", ""}, {2, "\\0B;+14;", ""}, {12, "/50;", ""}, {205, "/3C;", ""}, {250, "\\15;", ""}};

// The documents here carry these layouts, not only an empty layout 1.
std::string WithTheseLayouts(std::string_view body) {
    // The layouts go in as records behind the body, so the body starts at position 0 and the tests
    // can compare its own offsets with saved positions.
    return WithLayouts(body, kLayouts);
}

// The applications, after layout 1.
Calls Layout2() {
    // The three numbers are the left margin, the distance from the right margin to the page width
    // of 12240, and the left margin plus the first-line indent. Layout 2 names no right margin, so
    // the 2880 comes from the 9360 in force after layout 1 (12240 - 9360). After a layout with
    // another right margin this helper does not fit, and the case must write the numbers itself.
    return Calls().indents(1440, 2880, 1440).tabs({{1, 0, 2880}});
}
// The right margin of 11520 gives 12240 - 11520 = 720. The empty stop list still announces a begin
// and an end, which replaces the stops of the layout before.
Calls Layout12() {
    return Calls().indents(0, 720, 0).tabs({});
}
// The right margin of 8640 gives 12240 - 8640 = 3600.
Calls Layout205() {
    return Calls().indents(0, 3600, 0).tabs({});
}

// The chunk start and layout number that a read left in the state.
struct Position {
    // Offset in the file at which the next read starts.
    std::uint32_t chunkStart = 0;
    // The width must stay equal to the saved field's, since PositionOf copies exactly as many
    // bytes as the member has.
    std::int16_t layoutIndex = 0;
};

// Asks the filter for its saved position through the module's own entry and picks two fields out
// of the prefix. The tests go on reading from the same reader afterwards, so the call must not
// move the document.
Position PositionOf(Reader& reader) {
    std::uint8_t prefix[KP_SAVED_PREFIX_SIZE] = {};
    reader.document()->entries().getData(prefix, reader.document()->state());
    Position position;
    // The fields sit at byte offsets in a plain byte array, so they are copied out; a cast pointer
    // could be misaligned.
    std::memcpy(&position.chunkStart, prefix + KP_SAVED_CHUNK_START, sizeof position.chunkStart);
    std::memcpy(&position.layoutIndex, prefix + KP_SAVED_LAYOUT_NUMBER, sizeof position.layoutIndex);
    return position;
}

// --- leading blanks ------------------------------------------------------------

struct BlankCase {
    // Becomes part of the test's name, so it must be unique within its table and hold only
    // letters, digits and underscores, as googletest demands.
    const char* name;
    std::string codes;  // layout 1's codes
    Calls layout1;      // what applying them announces
    std::string body;
    Calls calls;        // between the first chunk's start and the end marker
};

// Each case brings its own layout 1, because the margins decide how many leading blanks come
// through as text.
class BlankRunTest : public ::testing::TestWithParam<BlankCase> {};

TEST_P(BlankRunTest, ShowsOnlyTheBlanksBeyondTheIndentation) {
    const BlankCase& c = GetParam();
    Reader reader(WithLayouts(c.body, {{1, c.codes, ""}}));
    EXPECT_EQ(reader.readToEnd(), TraceToEndMarker(c.calls, c.layout1));
}

// The count must not be negative: the cast would turn it into a huge length.
std::string Blanks(int count) {
    return std::string(static_cast<std::size_t>(count), ' ');
}

// Each leading blank stands for 144 units. The nth blank is measured at (n - 1) * 144 and shown
// only when that lies beyond the indentation. With a left margin of 1296 the tenth blank is at
// 1296 and stays hidden, the eleventh at 1440 is shown. With margins of zero the first blank, at
// 0, is the only one held back. In the case of 230 blanks, numbers 2 to 228 are shown, which makes
// 227; the next would be at 228 * 144 = 32832, past the 16-bit limit of 32767.
std::vector<BlankCase> BlankCases() {
    // The codes are hexadecimal columns of 144 units: #05 is 5 * 144 = 720 for the first line, \0A
    // is (10 - 1) * 144 = 1296 for the left margin. Their sum, 2016, is what the host gets for the
    // first line, yet the blanks are held only against 1296.
    const Calls margins1296 = Calls().indents(1296, 2880, 2016).tabs({});
    // #0A is 10 * 144 = 1440 with a left margin of 0, so here the first-line indent is the limit:
    // the eleventh blank, at 1440, is still hidden and the twelfth, at 1584, is shown. By the same
    // rule #F0 gives 240 * 144 = 34560, which wraps to -30976 in 16 bits.
    const Calls indent1440 = Calls().indents(0, 2880, 1440).tabs({});
    return {
        {"MarginsZeroShowAllButTheFirst", "", NoStops(), "   A\x14\r\n", Calls().text("  A").brk()},
        {"ElevenBlanksReach1440", "#05;\\0A;", margins1296, Blanks(11) + "A\x14\r\n", Calls().text(" A").brk()},
        {"TenBlanksReachOnly1296", "#05;\\0A;", margins1296, Blanks(10) + "A\x14\r\n", Calls().text("A").brk()},
        {"TheFirstLineIndentHoldsBlanksBack", "#0A;", indent1440, Blanks(11) + "A\x14\r\n", Calls().text("A").brk()},
        {"TwelveBlanksPassTheFirstLineIndent", "#0A;", indent1440, Blanks(12) + "A\x14\r\n",
         Calls().text(" A").brk()},
        {"ANegativeLeftMarginLetsNoBlankThrough", "\\00;", Calls().indents(-144, 2880, -144).tabs({}),
         "   A\x14\r\n", Calls().text("A").brk()},
        {"ANegativeFirstLineIndentHoldsNothingBack", "#F0;", Calls().indents(0, 2880, -30976).tabs({}),
         "   A\x14\r\n", Calls().text("  A").brk()},
        {"AfterAParagraphEnd", "", NoStops(), "X\x14\r\n   B\x14\r\n", Calls().text("X").brk().text("  B").brk()},
        {"AfterAnEmptyLineTheLineEndDroppedThem", "", NoStops(), "X\x14\r\n\n   B\x14\r\n",
         Calls().text("X").brk().brk().text("B").brk()},
        {"BlanksAreNotTextOfTheParagraph", "", NoStops(), "  \nB\x14\r\n", Calls().text(" ").brk().text("B").brk()},
        // The running indent is 16-bit: from the 229th blank on it is negative
        // and no longer above the first-line indent.
        {"TheIndentWrapsAfter228Blanks", "", NoStops(), Blanks(230) + "A\x14\r\n",
         Calls().text(Blanks(227) + "A").brk()},
        {"BeforeAnEndMarker", "", NoStops(), "X\x14\r\n  ", Calls().text("X").brk().text(" ")},
        {"BeforeADotCommand", "", NoStops(), "X\x14\r\n  ..PAGE\rB\x14\r\n",
         Calls().text("X").brk().text(" ").typed("..PAGE").pageBreak().text("B").brk()},
    };
}
// The generator puts the case name in place of the running index, so a failing case can be found
// and filtered by name.
INSTANTIATE_TEST_SUITE_P(Blanks, BlankRunTest, ::testing::ValuesIn(BlankCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- marker lines and the dot test, host going on ------------------------------

using LineCase = BodyCase;

// Runs one body with the shared layouts in a single read up to the end marker. A new layout
// therefore shows up in the middle of the trace, not at a chunk start.
class LineStartTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineStartTest, GivesTheWholeTrace) {
    const LineCase& c = GetParam();
    Reader reader(WithTheseLayouts(c.body));
    EXPECT_EQ(reader.readToEnd(), TraceToEndMarker(c.calls));
}

// A switch line echoes its marker and at most three number bytes, then breaks; the rest of the
// line, such as " ab", is skipped and the new layout follows. With "..LAYOUT12" the third byte is
// the carriage return, so it is echoed too. Blanks on the next line are text, unless an empty line
// came before the switch: then they go through the blank run, and two of them stay below layout
// 2's margin of 1440. The last two cases write out their indents because layouts 2 and 250 keep
// the right margin set by 205, hence 3600.
std::vector<LineCase> SwitchCases() {
    return {
        {"LayoutSwitch", "X\x14\r\n..LAYOUT002 ab\r\n  B\x14\r\n",
         Calls().text("X").brk().typed("..LAYOUT002").brk().then(Layout2()).text("  B").brk()},
        {"FormatSwitch", "X\x14\r\n..TWFMT 002 ab\r\n  B\x14\r\n",
         Calls().text("X").brk().typed("..TWFMT 002").brk().then(Layout2()).text("  B").brk()},
        {"OnTheFirstLine", "..LAYOUT002\r\nB\x14\r\n",
         Calls().typed("..LAYOUT002").brk().then(Layout2()).text("B").brk()},
        {"AfterAnEmptyLineTheNextLineGetsTheBlankRun", "X\x14\r\n\n..LAYOUT002\r\n  B\x14\r\n",
         Calls().text("X").brk().brk().typed("..LAYOUT002").brk().then(Layout2()).text("B").brk()},
        {"InsideAParagraphTheBlanksAfterItAreText", "X\n..LAYOUT002\r\n  \nB\x14\r\n",
         Calls().text("X ").typed("..LAYOUT002").brk().then(Layout2()).text("   B").brk()},
        {"NumberWithALeadingBlank", "X\x14\r\n..LAYOUT 12\r\nB\x14\r\n",
         Calls().text("X").brk().typed("..LAYOUT 12").brk().then(Layout12()).text("B").brk()},
        {"NumberEndedByTheCarriageReturn", "..LAYOUT12\r\nB\x14\r\n",
         Calls().typed("..LAYOUT12\r").brk().then(Layout12()).text("B").brk()},
        {"NumberBytesAreEchoedSignExtended", "..LAYOUT2\xe9\r\nB\x14\r\n",
         Calls().typed("..LAYOUT2").typedValue(0xFFE9).typed("\r").brk().then(Layout2()).text("B").brk()},
        {"EchoStopsBeforeAZeroByte", "..LAYOUT2\x00\x00\r\nB\x14\r\n"s,
         Calls().typed("..LAYOUT2").brk().then(Layout2()).text("B").brk()},
        {"TheNextLineGetsTheDotTest", "X\x14\r\n..LAYOUT002\r\n..PAGE\rB\x14\r\n",
         Calls().text("X").brk().typed("..LAYOUT002").brk().then(Layout2()).typed("..PAGE").pageBreak()
             .text("B").brk()},
        {"TheNextLineGetsNoMarkerTest", "X\x14\r\n..LAYOUT002\r\n..LYT ++\r\nB\x14\r\n",
         Calls().text("X").brk().typed("..LAYOUT002").brk().then(Layout2()).typed("..L").typed("YT ++")
             .text(" B").brk()},
        {"ToLayout205AndBack", "X\x14\r\n..LAYOUT205\r\nA\x14\r\n..LAYOUT002\r\nB\x14\r\n",
         Calls().text("X").brk().typed("..LAYOUT205").brk().then(Layout205()).text("A").brk()
             .typed("..LAYOUT002").brk().indents(1440, 3600, 1440).tabs({{1, 0, 2880}}).text("B").brk()},
        {"From205To250", "X\x14\r\n..LAYOUT205\r\nA\x14\r\n..LAYOUT250\r\nB\x14\r\n",
         Calls().text("X").brk().typed("..LAYOUT205").brk().then(Layout205()).text("A").brk()
             .typed("..LAYOUT250").brk().indents(2880, 3600, 2880).tabs({}).text("B").brk()},
    };
}
// The two tables feed the same test class, so their prefixes must differ.
INSTANTIATE_TEST_SUITE_P(Switches, LineStartTest, ::testing::ValuesIn(SwitchCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Two dots count as a command only at a line start, also behind a line end inside a paragraph and
// behind leading blanks. After an empty line the test for markers is repeated behind a dot
// command: the "..HEAD1X" body has no line end, so the end marker follows it directly and is still
// found. Without the empty line the same bytes are plain text. Where a dot line ends in "\r\n",
// the line feed remains and shows as the blank before "B"; with "\r" alone there is none.
std::vector<LineCase> DotTestCases() {
    return {
        {"TwoPageCommandsAfterAnEmptyLine", "X\x14\r\n\n..PAGE  ..PAGE\r\n",
         Calls().text("X").brk().brk().typed("..PAGE").pageBreak().text(" ").typed("..PAGE").pageBreak().brk()},
        {"AfterAnEmptyLineMarkersAreTestedAgainBehindADotCommand", "X\x14\r\n\n..HEAD1X",
         Calls().text("X").brk().brk().typed("..HEAD1X")},
        {"OtherwiseTheByteBehindADotCommandIsText", "X\x14\r\n..HEAD1X..LYT xx\r\n",
         Calls().text("X").brk().typed("..HEAD1X").text("..LYT xx ")},
        {"AfterALineEndInAParagraph", "A\n..PAGE\rB\x14\r\n",
         Calls().text("A ").typed("..PAGE").pageBreak().text("B").brk()},
        {"AfterALineEndAndBlanks", "A\n   ..PAGE\rB\x14\r\n",
         Calls().text("A ").typed("..PAGE").pageBreak().text("B").brk()},
        {"OneDotIsText", ".A\x14\r\n", Calls().text(".A").brk()},
        {"DotsInsideALineAreText", "A..PAGE\x14\r\n", Calls().text("A..PAGE").brk()},
        {"LYTWithoutTheBlankIsADotLine", "..LYTX\r\nB\x14\r\n", Calls().typed("..L").typed("YTX").text(" B").brk()},
        {"LYTWithAnotherByteIsADotLine", "..LYT+x\rB\x14\r\n", Calls().typed("..L").typed("YT+x").text("B").brk()},
        {"MarkersAreCaseSensitive", "..layout002\rB\x14\r\n",
         Calls().typed("..l").typed("ayout002").text("B").brk()},
    };
}
INSTANTIATE_TEST_SUITE_P(DotTest, LineStartTest, ::testing::ValuesIn(DotTestCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- end markers -----------------------------------------------------------------

struct EndMarkerCase {
    const char* name;
    std::string body;
    // The marker without its line end, which the test adds.
    std::string marker;
    Calls calls;  // between the first chunk's start and SoBreak(2, 0)
};

// Keeps only an empty layout 1 and varies the end marker line, which the other tests leave at its
// default.
class EndMarkerTest : public ::testing::TestWithParam<EndMarkerCase> {};

TEST_P(EndMarkerTest, EndsTheBodyWithResult0) {
    const EndMarkerCase& c = GetParam();
    Reader reader(WithLayouts(c.body, {{1, "", ""}}, c.marker + "\r\n"));
    EXPECT_EQ(reader.readToEnd(), TraceToEndMarker(c.calls));
}

// The marker is "..LYT " and two further bytes of whatever value, eight in all. The case with zero
// bytes needs the s suffix, or the string would end at the first of them. An open paragraph gets
// no break of its own: "A\n" gives "A " and then directly the end of the document.
std::vector<EndMarkerCase> EndMarkerCases() {
    return {
        {"PlusSigns", "A\x14\r\n", "..LYT ++", Calls().text("A").brk()},
        {"AnyTwoBytes", "A\x14\r\n", "..LYT xx", Calls().text("A").brk()},
        {"ZeroBytesAfterTheBlank", "A\x14\r\n", "..LYT \x00\x00"s, Calls().text("A").brk()},
        {"AfterALineEndInAParagraph", "A\n", "..LYT ++", Calls().text("A ")},
        {"AfterAnEmptyLine", "A\x14\r\n\n", "..LYT ++", Calls().text("A").brk().brk()},
        {"OnTheFirstLine", "", "..LYT ++", Calls()},
    };
}
INSTANTIATE_TEST_SUITE_P(Markers, EndMarkerTest, ::testing::ValuesIn(EndMarkerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The end marker stops the read but not the file: the position stays behind the eight bytes, and a
// host that reads on gets the layout area as text.
TEST(EndMarkerTest, AFurtherReadGoesOnBehindTheEightBytesAsBodyText) {
    Reader reader(WithTheseLayouts("A\x14\r\n"));
    EXPECT_EQ(reader.readToEnd(), FirstChunk().text("A").brk().brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_OK).str());
    // Behind "..LYT xx": the line end, the area marker line and the records.
    Calls rest = LaterChunk({}).brk().text("+++LIFETREE ");
    // Each record is one line, and its line end shows as a blank. The records carry no leading
    // dots, so none is taken for a marker.
    rest.text("LYT 001;MR ").text("LYT 002;MR\\0B;+14; ").text("LYT 012;MR/50; ").text("LYT 205;MR/3C; ")
        .text("LYT 250;MR\\15; ");
    // No second end marker follows, so this read runs to the end of the input and returns that
    // result instead of KP_OK.
    EXPECT_EQ(reader.readChunk(), rest.brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_END_OF_INPUT).str());
}

// Only five of the marker's eight bytes are there. The end of the input does not pass as one of
// the two free bytes, so the line falls back to a dot line.
TEST(EndMarkerTest, TheEndOfInputAmongTheEightBytesMatchesNoMarker) {
    // No layout area: the dot line is read to the end of the input.
    Reader reader("A\x14\r\n..LYT");
    EXPECT_EQ(reader.readToEnd(),
              FirstChunk().text("A").brk().typed("..L").typed("YT").brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_END_OF_INPUT).str());
}

// --- layout switches, host stopping ---------------------------------------------

TEST(LayoutSwitchStopTest, TheNextChunkStartsOnTheNextLineWithTheNewLayout) {
    const std::string body = "X\x14\r\n..LAYOUT002 ab\r\n  B\x14\r\n";
    Reader reader(WithTheseLayouts(body));
    // The first break, after "X", is answered with 0 and the read goes on; the second, after the
    // switch line, with 1 and it stops. Later breaks get 0 again.
    reader.trace().answerBreaks({0, 1}, 0);
    // Layout 2 is not in this trace: when the host stops at the switch line, the layout is only
    // noted and the next chunk's start announces it.
    EXPECT_EQ(reader.readChunk(), FirstChunk().text("X").brk().typed("..LAYOUT002").brk().chunkEnd(KP_OK).str());
    const Position position = PositionOf(reader);
    // The skipped " ab" and the line end already lie behind the position, so a restored document
    // does not meet the switch line again.
    EXPECT_EQ(position.chunkStart, body.find("  B"));
    EXPECT_EQ(position.layoutIndex, 2);
    // The two blanks go through the blank run with layout 2's left margin.
    EXPECT_EQ(reader.readChunk(), LaterChunk({.layout = Layout2()}).text("B").brk().brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_OK).str());
}

TEST(LayoutSwitchStopTest, AFormatSwitchStopsTheSameWay) {
    const std::string body = "X\x14\r\n..TWFMT 012\r\n  B\x14\r\n";
    Reader reader(WithTheseLayouts(body));
    reader.trace().answerBreaks({0, 1}, 0);
    EXPECT_EQ(reader.readChunk(), FirstChunk().text("X").brk().typed("..TWFMT 012").brk().chunkEnd(KP_OK).str());
    const Position position = PositionOf(reader);
    EXPECT_EQ(position.chunkStart, body.find("  B"));
    EXPECT_EQ(position.layoutIndex, 12);
    // Layout 12 leaves the left margin at 0, so of the two blanks the first is hidden and the
    // second shown; under layout 2 both would be.
    EXPECT_EQ(reader.readChunk(), LaterChunk({.layout = Layout12()}).text(" B").brk().brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_OK).str());
}

TEST(LayoutSwitchStopTest, ToLayout205) {
    const std::string body = "X\x14\r\n..LAYOUT205\r\nA\x14\r\n";
    Reader reader(WithTheseLayouts(body));
    // Stops at each break, so the switch line gets a chunk to itself, which still starts with
    // layout 1.
    reader.trace().answerBreaks(1);
    EXPECT_EQ(reader.readChunk(), FirstChunk().text("X").brk().chunkEnd(KP_OK).str());
    EXPECT_EQ(reader.readChunk(), LaterChunk({}).typed("..LAYOUT205").brk().chunkEnd(KP_OK).str());
    EXPECT_EQ(PositionOf(reader).chunkStart, body.find("A\x14"));
    EXPECT_EQ(reader.readChunk(), LaterChunk({.layout = Layout205()}).text("A").brk().chunkEnd(KP_OK).str());
    // Layout 205 is applied anew at the start of this chunk too, although only the end marker is
    // left.
    EXPECT_EQ(reader.readChunk(), LaterChunk({.layout = Layout205()}).brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_OK).str());
}

// The three bytes behind the marker are echoed whether or not they are digits; without a digit the
// number stays 0. The test reads no further, so it does not settle what layout 0 announces.
TEST(LayoutSwitchStopTest, ANumberWithoutDigitsIsLayout0) {
    Reader reader(WithTheseLayouts("X\x14\r\n..LAYOUTabc\r\nB\x14\r\n"));
    reader.trace().answerBreaks({0, 1}, 0);
    EXPECT_EQ(reader.readChunk(), FirstChunk().text("X").brk().typed("..LAYOUTabc").brk().chunkEnd(KP_OK).str());
    EXPECT_EQ(PositionOf(reader).layoutIndex, 0);
}

// No layout area in these: every layout is read from position 0, where the
// body's first line gives no code before its carriage return.
TEST(LayoutSwitchEndOfInputTest, HostStopping) {
    // The body ends after one digit. The two missing number bytes are echoed as the end-of-input
    // value, and the number is still 2.
    const std::string body = "X\x14\r\n..LAYOUT2";
    Reader reader(body);
    reader.trace().answerBreaks({0, 1}, 0);
    EXPECT_EQ(reader.readChunk(), FirstChunk().text("X").brk().typed("..LAYOUT2").typedValue(KP_END_OF_INPUT)
                                      .typedValue(KP_END_OF_INPUT).brk().chunkEnd(KP_OK).str());
    const Position position = PositionOf(reader);
    // The body has 13 bytes and the position is 14: reading past the end moves it one beyond the
    // size. The next read must cope with such a start and report the end at once.
    EXPECT_EQ(position.chunkStart, body.size() + 1);
    EXPECT_EQ(position.layoutIndex, 2);
    EXPECT_EQ(reader.readChunk(), LaterChunk({}).brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_END_OF_INPUT).str());
}

TEST(LayoutSwitchEndOfInputTest, HostGoingOn) {
    Reader reader("X\x14\r\n..LAYOUT2");
    // With no stop the layout is applied within the same chunk, before the end of the document,
    // and gives an empty stop list.
    EXPECT_EQ(reader.readToEnd(), FirstChunk().text("X").brk().typed("..LAYOUT2").typedValue(KP_END_OF_INPUT)
                                      .typedValue(KP_END_OF_INPUT).brk().then(NoStops()).brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_END_OF_INPUT).str());
}

}  // namespace
