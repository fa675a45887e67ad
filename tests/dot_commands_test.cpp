// Dot command lines through the loaded module: PAGE, HEAD and FOOT with their
// digits and alignment letters, broken words and the three-dot form, each
// with the whole host-call trace that a small document must give, written
// out by hand. The dot lines stand at a line start, where the chunk reader's
// dot test finds them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "body_support.h"

namespace {

using namespace std::string_literals;
using namespace totalword::testing;

using DotCase = BodyCase;

class DotLineTest : public ::testing::TestWithParam<DotCase> {};

TEST_P(DotLineTest, GivesTheWholeTrace) {
    const DotCase& c = GetParam();
    Reader reader(Doc(c.body));
    EXPECT_EQ(reader.readToEnd(), TraceToEndMarker(c.calls));
}

// Echoes are typed characters; after result 1 the rest of the line is typed
// text until a carriage return, after result 0 it is ordinary text.
std::vector<DotCase> PageCases() {
    return {
        {"Page", "..PAGE\rab\x14\r\n", Calls().typed("..PAGE").pageBreak().text("ab").brk()},
        {"PageMakesTheRestTyped", "..PAGEab\rcd\x14\r\n",
         Calls().typed("..PAGE").pageBreak().typed("ab").text("cd").brk()},
        {"SmallLetters", "..page\rab\x14\r\n", Calls().typed("..page").pageBreak().text("ab").brk()},
        {"MixedLetters", "..PaGe\rab\x14\r\n", Calls().typed("..PaGe").pageBreak().text("ab").brk()},
        {"BrokenAfterA", "..PAXab\rc\x14\r\n", Calls().typed("..PA").typed("ab").text("c").brk()},
        {"BrokenAfterG", "..pAgXab\rc\x14\r\n", Calls().typed("..pAg").typed("ab").text("c").brk()},
        // The carriage return that breaks the word is consumed, so typed mode
        // lasts to the next one.
        {"BrokenByACarriageReturn", "..P\rab\rc\x14\r\n", Calls().typed("..P").typed("ab").text("c").brk()},
    };
}
INSTANTIATE_TEST_SUITE_P(Page, DotLineTest, ::testing::ValuesIn(PageCases()),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<DotCase> HeadFootCases() {
    return {
        {"FootDigitsERight", "..FOOT12ERab\x14\r\n", Calls().typed("..FOOT12ER").align(SO_ALIGN_RIGHT).text("ab").brk()},
        {"SmallFootOCentre", "..foot3ocab\x14\r\n", Calls().typed("..foot3oc").align(SO_ALIGN_CENTRE).text("ab").brk()},
        {"HeadDigitsThenAnotherByte", "..HEAD3Xab\x14\r\n", Calls().typed("..HEAD3X").text("ab").brk()},
        {"HeadWithoutDigitsThenEPutsTheNextByteBack", "..HEADEQab\x14\r\n",
         Calls().typed("..HEADE").align(SO_ALIGN_LEFT).text("Qab").brk()},
        {"HeadOThenAnotherByte", "..HEAD1OXab\x14\r\n", Calls().typed("..HEAD1O").align(SO_ALIGN_LEFT).text("Xab").brk()},
        {"TheCarriageReturnIsTheTerminator", "..HEAD\r\nab\x14\r\n",
         Calls().typed("..HEAD\r").brk().text("ab").brk()},
        {"BrokenHead", "..HEXDab\rc\x14\r\n", Calls().typed("..HE").typed("Dab").text("c").brk()},
        {"BrokenFoot", "..FOXTab\rc\x14\r\n", Calls().typed("..FO").typed("Tab").text("c").brk()},
        {"BrokenRightAfterH", "..Habc\rd\x14\r\n", Calls().typed("..H").typed("bc").text("d").brk()},
        {"ALineEndAsTheTerminatorIsNotSeenByTheReader", "..HEAD1\nab\x14\r\n",
         Calls().typed("..HEAD1\n").text("ab").brk()},
    };
}
INSTANTIATE_TEST_SUITE_P(HeadFoot, DotLineTest, ::testing::ValuesIn(HeadFootCases()),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<DotCase> AlignmentLetterCases() {
    std::vector<DotCase> cases;
    struct Letter {
        const char* name;
        const char* line;
        int alignment;
    };
    const Letter letters[] = {
        {"L", "..HEAD1OL", 1}, {"R", "..HEAD1OR", 2}, {"C", "..HEAD1OC", 3}, {"A", "..HEAD1OA", 1},
        {"M", "..HEAD1OM", 1}, {"l", "..head22el", 1}, {"r", "..FOOT9er", 2}, {"c", "..foot0Ec", 3},
        {"a", "..Foot1oa", 1}, {"m", "..hEaD7Om", 1}, {"NoDigitsR", "..FOOTOR", 2},
    };
    for (const Letter& letter : letters) {
        cases.push_back({letter.name, std::string(letter.line) + "ab\x14\r\n",
                         Calls().typed(letter.line).align(letter.alignment).text("ab").brk()});
    }
    return cases;
}
INSTANTIATE_TEST_SUITE_P(AlignmentLetters, DotLineTest, ::testing::ValuesIn(AlignmentLetterCases()),
                         [](const auto& info) { return std::string(info.param.name); });

std::vector<DotCase> OtherFormCases() {
    return {
        {"ThreeDots", "...ABCDEFGHij\x14\r\n", Calls().typed("...ABCDEFGH").text("ij").brk()},
        // The eight bytes swallow the line end and the next line's start.
        {"ThreeDotsSwallowALineEnd", "...AB\r\nnextXY\x14\r\n", Calls().typed("...AB\r\nnext").text("XY").brk()},
        {"AnotherByte", "..Xab\rc\x14\r\n", Calls().typed("..X").typed("ab").text("c").brk()},
        // The line end's blank is an ordinary character even in typed mode.
        {"TypedModeLastsPastALineEnd", "..Xab\ncd\re\x14\r\n",
         Calls().typed("..X").typed("ab").text(" ").typed("cd").text("e").brk()},
        {"TypedModeEndsAtAParagraphEnd", "..Xab\x14\r\ncd\x14\r\n",
         Calls().typed("..X").typed("ab").brk().text("cd").brk()},
        {"TwoDotsAlone", "..\r\nab\rc\x14\r\n", Calls().typed("..\r").brk().typed("ab").text("c").brk()},
        // Dot-line echoes are zero-extended.
        {"HighByteAsCommand", "..\xe9" "ab\rc\x14\r\n",
         Calls().typed("..").typedValue(0xE9).typed("ab").text("c").brk()},
        {"HighByteAsTerminator", "..HEAD1\xe9" "ab\x14\r\n",
         Calls().typed("..HEAD1").typedValue(0xE9).text("ab").brk()},
        {"HighBytesInTheThreeDotForm", "...\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9" "c\x14\r\n",
         Calls().typed("...\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9").text("c").brk()},
        {"AZeroByteAsCommand", "..\x00" "a\rb\x14\r\n"s, Calls().typed("..").typedValue(0).typed("a").text("b").brk()},
    };
}
INSTANTIATE_TEST_SUITE_P(OtherForms, DotLineTest, ::testing::ValuesIn(OtherFormCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the end of the input -------------------------------------------------------

struct EndCase {
    const char* name;
    std::string tail;  // the dot line that the input ends in
    Calls calls;       // what the dot line gives
};

class DotLineEndOfInputTest : public ::testing::TestWithParam<EndCase> {};

// No layout area: layout 1 is read from position 0, where the first line
// gives no code before its carriage return.
TEST_P(DotLineEndOfInputTest, EchoesTheEndAsFFFF) {
    const EndCase& c = GetParam();
    Reader reader("X\x14\r\n" + c.tail);
    EXPECT_EQ(reader.readToEnd(), FirstChunk().text("X").brk().then(c.calls).brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_END_OF_INPUT).str());
}

std::vector<EndCase> EndCases() {
    return {
        {"TwoDots", "..", Calls().typed("..").typedValue(KP_END_OF_INPUT)},
        {"InsideAWord", "..PA", Calls().typed("..PA")},
        {"AsTheTerminator", "..HEAD12", Calls().typed("..HEAD12").typedValue(KP_END_OF_INPUT)},
        {"AfterO", "..HEAD5O", Calls().typed("..HEAD5O").align(SO_ALIGN_LEFT)},
        {"InTheThreeDotForm", "...AB", Calls().typed("...AB").typedValue(KP_END_OF_INPUT).typedValue(KP_END_OF_INPUT).typedValue(KP_END_OF_INPUT)
                                           .typedValue(KP_END_OF_INPUT).typedValue(KP_END_OF_INPUT).typedValue(KP_END_OF_INPUT)},
        {"AfterPage", "..PAGE", Calls().typed("..PAGE").pageBreak()},
    };
}
INSTANTIATE_TEST_SUITE_P(Ends, DotLineEndOfInputTest, ::testing::ValuesIn(EndCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the alignment of the layout -------------------------------------------------

TEST(DotLineAlignmentTest, LeavesTheLayoutAlignmentForTheNextChunk) {
    // Layout 2 justifies: alignment 4. The HEAD line's alignment 2 goes to
    // the host, but the next chunk announces 4 again.
    Reader reader(WithLayouts("..LAYOUT002\r\n..HEAD1ER\x14\r\nA\x14\r\n", {{1, "", ""}, {2, "", "FJt;"}}));
    reader.trace().answerBreaks({0, 1}, 0);
    const Calls expected = FirstChunk().typed("..LAYOUT002").brk().align(SO_ALIGN_JUSTIFIED).tabs({}).typed("..HEAD1ER").align(SO_ALIGN_RIGHT)
                               .brk().chunkEnd(KP_OK)
                               .then(LaterChunk({.align = SO_ALIGN_JUSTIFIED})).text("A").brk().brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_OK);
    EXPECT_EQ(reader.readToEnd(), expected.str());
}

}  // namespace
