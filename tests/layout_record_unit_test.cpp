// Layout records: the reader of decimal measures, the reader of a layout
// code's value, and ApplyLayout, which reads one record's codes and keywords,
// sets the paragraph fields of the state record and announces them to the
// host. Every expectation below is worked out by hand from the record format.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "filter/filter_state.h"
#include "filter/input_buffer.h"
#include "layout_support.h"
#include "layouts/layout_record.h"

namespace totalword {
namespace {

using namespace totalword::testing;
// The printer finds the cases' PrintTo only in their own namespace.
using totalword::testing::PrintTo;

// ---------------------------------------------------------------------------
// The readers of one value: ReadMeasure and ReadCodeValue

// Bytes, the value read from them and what the next ReadByte answers.
template <typename Value>
struct ReadCase {
    const char* name;
    std::string text;
    Value value;
    std::uint16_t next;
};

template <typename Value>
void ExpectRead(Value (*read)(InputBuffer*), const ReadCase<Value>& c) {
    LinkedDocument f(c.text);
    EXPECT_EQ(read(f.input()), c.value);
    EXPECT_EQ(ReadByte(f.input()), c.next);
}

// A measure in hundredths.
using MeasureCase = ReadCase<std::uint32_t>;

class ReadMeasureTest : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(ReadMeasureTest, ReadsHundredthsAndLeavesTheRightByte) {
    ExpectRead(&ReadMeasure, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Examples, ReadMeasureTest,
    ::testing::Values(
        // A ';' ends the measure and is put back.
        MeasureCase{"Six", "6;", 600, ';'},
        MeasureCase{"OneFractionDigit", "12.5;", 1250, ';'},
        MeasureCase{"TwoFractionDigits", "12.25;", 1225, ';'},
        MeasureCase{"ThirdFractionDigitIgnored", "12.257;", 1225, ';'},
        MeasureCase{"TrailingPoint", "6.;", 600, ';'},
        MeasureCase{"NoIntegerPart", ".5;", 50, ';'},
        MeasureCase{"SmallFraction", "0.05;", 5, ';'},
        MeasureCase{"MinusChangesNoSign", "-5;", 500, ';'},
        MeasureCase{"PlusPassedOver", "+5;", 500, ';'},
        MeasureCase{"SignInsideDigits", "1-2;", 1200, ';'},
        MeasureCase{"SecondPointStartsFractionAgain", "1.2.3;", 330, ';'},
        MeasureCase{"SemicolonAlonePutBack", ";", 0, ';'},
        // Any other ending byte is consumed.
        MeasureCase{"LeadingBlankConsumed", " 5;", 0, '5'},
        MeasureCase{"LetterConsumed", "6x;", 600, ';'},
        MeasureCase{"CarriageReturnConsumed", "6\r7", 600, '7'},
        MeasureCase{"EndOfInput", "12", 1200, KP_END_OF_INPUT}),
    kCaseName);

TEST(ReadMeasure, PutsBackOnlyTheSemicolon) {
    LinkedDocument f("25;x");
    EXPECT_EQ(ReadMeasure(f.input()), 2500u);
    EXPECT_EQ(Tell(f.input()), 2u);  // the ';' at position 2 is next
}

// ---------------------------------------------------------------------------
// The value of a layout code

// A column.
using CodeValueCase = ReadCase<std::int32_t>;

class ReadCodeValueTest : public ::testing::TestWithParam<CodeValueCase> {};

TEST_P(ReadCodeValueTest, ReadsTheColumn) {
    ExpectRead(&ReadCodeValue, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReadCodeValueTest,
    ::testing::Values(
        CodeValueCase{"Decimal", "05;x", 5, 'x'},
        CodeValueCase{"HexLetter", "0A;x", 10, 'x'},
        CodeValueCase{"TwoDigits", "46;x", 70, 'x'},
        CodeValueCase{"Largest", "FF;x", 255, 'x'},
        // A third byte that is not ';' ends the value and is dropped.
        CodeValueCase{"ThirdByteDropped", "1E#x", 30, 'x'},
        CodeValueCase{"ThirdByteCarriageReturnDropped", "0A\rx", 10, 'x'},
        // One digit: the missing second digit is the byte 0, 16 h(d0) - 48.
        CodeValueCase{"OneDigitThree", "3;x", 0, 'x'},
        CodeValueCase{"OneDigitA", "A;x", 112, 'x'},
        CodeValueCase{"OneDigitZero", "0;x", -48, 'x'},
        // A small letter counts as x - 55.
        CodeValueCase{"SmallLetter", "a0;x", 672, 'x'},
        // No digits at all: column 0.
        CodeValueCase{"NoDigits", ";x", 0, 'x'}),
    kCaseName);

// ---------------------------------------------------------------------------
// ApplyLayout: a table of records

struct Stop {
    std::int16_t position;
    char code;
    friend bool operator==(const Stop&, const Stop&) = default;
};

void PrintTo(const Stop& stop, std::ostream* os) {
    *os << "(" << stop.position << ", '" << stop.code << "')";
}

// The fields a record is applied over.
struct Start {
    std::int32_t leftMargin = 0;
    std::int32_t rightMargin = 9360;
    std::int32_t justified = 0;
    int paraAlign = 1;
    std::int32_t lineHeight = 240;
    std::int32_t spacingFactor = 120;
    int fontSize = 0;
};

// The fields afterwards.
struct Fields {
    int firstIndent = 0;
    std::int32_t leftMargin = 0;
    std::int32_t rightMargin = 9360;
    std::int32_t justified = 0;
    int paraAlign = 1;
    std::int32_t lineHeight = 240;
    std::int32_t spacingFactor = 120;
    int fontSize = 0;
    std::vector<Stop> tabStops;
};

struct RecordCase {
    const char* name;
    std::string record;
    Lines lines;
    Fields after;
    Start start;
    bool endsFile = false;  // the record is cut short by the end of the input
};

Lines Join(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The tab list as the host receives it.
Lines Tabs(const Lines& stops = {}) {
    return Join(Join({"SoTabsBegin"}, stops), {"SoTabsEnd"});
}

// Thirty left stops at columns 1 to 30 (hexadecimal 01 to 1E).
std::string ThirtyStops() {
    static const char* const kHex = "0123456789ABCDEF";
    std::string codes;
    for (int column = 1; column <= 30; ++column) {
        codes += '+';
        codes += kHex[column / 16];
        codes += kHex[column % 16];
        codes += ';';
    }
    return codes;
}
Lines ThirtyStopLines() {
    Lines lines;
    for (int column = 1; column <= 30; ++column) lines.push_back("SoTabStop 1 0 " + std::to_string(column * 144));
    return lines;
}
std::vector<Stop> ThirtyStopPairs() {
    std::vector<Stop> stops;
    for (int column = 1; column <= 30; ++column) stops.push_back({static_cast<std::int16_t>(column * 144), '+'});
    return stops;
}

// Bytes before the record, and keywords after it that change the state if a
// reader runs past the record's end.
constexpr std::string_view kLead = "0123456789";
constexpr std::string_view kPoison = "TS99;LD1;FJt;\r#7F;\r";
constexpr std::uint32_t kChunkStart = 3;

// The table names only the fields that differ from their defaults.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
std::vector<RecordCase> RecordCases() {
    const Start justified{.justified = 1, .paraAlign = 4};
    // Effects that several records share, as announced and as left in the
    // fields: a first indent of 720 (#05;), a line height of 180 (LD8; or
    // BL16;), a font size of 10 (TS10;), a spacing factor of 240 (RP1;).
    const Lines firstIndentLines = Join({"SoParaIndents 0 2880 720"}, Tabs());
    const Fields firstIndentFields{.firstIndent = 720};
    const Lines lineHeightLines = Join({"SoParaSpacing 3 180 0 0"}, Tabs());
    const Fields lineHeightFields{.lineHeight = 180};
    const Lines fontSizeLines = Join({"SoFontSize 10"}, Tabs());
    const Fields fontSizeFields{.fontSize = 10};
    const Lines spacingLines = Join({"SoParaSpacing 3 480 0 0"}, Tabs());
    const Fields spacingFields{.spacingFactor = 240};
    return {
        // Both sections together.
        {"CodesAndKeywords",
         "#05;\\0A;/46;+14;.1E;\rFJt;LD6;RP1;\r",
         Join({"SoParaIndents 1296 2160 2016", "SoParaAlign 4", "SoParaSpacing 3 480 0 0"},
              Tabs({"SoTabStop 1 0 2880", "SoTabStop 4 46 4320"})),
         {.firstIndent = 720, .leftMargin = 1296, .rightMargin = 10080, .justified = 1, .paraAlign = 4,
          .spacingFactor = 240, .tabStops = {{2880, '+'}, {4320, '.'}}}},

        // Section 1: the layout codes.
        {"FiveKindsOfStop",
         "+14;,1E;.20;!28;<30;@32;\r\r",
         Tabs({"SoTabStop 1 0 2880", "SoTabStop 4 44 4320", "SoTabStop 4 46 4608", "SoTabStop 3 0 5760",
               "SoTabStop 2 0 6912"}),
         {.tabStops = {{2880, '+'}, {4320, ','}, {4608, '.'}, {5760, '!'}, {6912, '<'}}}},
        {"AtSignAddsNothing", "@32;\r\r", Tabs(), {}},
        {"NoStops", "\r\r", Tabs(), {}},
        {"OnlyFirstIndentUsesEarlierMargins",
         "#05;\r\r",
         Join({"SoParaIndents 1296 2160 2016"}, Tabs()),
         {.firstIndent = 720, .leftMargin = 1296, .rightMargin = 10080},
         {.leftMargin = 1296, .rightMargin = 10080}},
        {"OnlyFirstIndentWithDefaultMargins", "#05;\r\r", firstIndentLines, firstIndentFields},
        {"LeftMarginColumnZero", "\\00;\r\r", Join({"SoParaIndents -144 2880 -144"}, Tabs()), {.leftMargin = -144}},
        {"OtherBytesPassedOver", "xyz#05;\r\r", firstIndentLines, firstIndentFields},
        {"ThirdByteAfterValueDropped", "#05#0A;\r\r", firstIndentLines, firstIndentFields},
        {"CodeWithoutDigits",
         "#;+;\r\r",
         Join({"SoParaIndents 0 2880 0"}, Tabs({"SoTabStop 1 0 0"})),
         {.tabStops = {{0, '+'}}}},
        {"OneDigitValues",
         "#A;+3;+0;\r\r",
         Join({"SoParaIndents 0 2880 16128"}, Tabs({"SoTabStop 1 0 0", "SoTabStop 1 0 -6912"})),
         {.firstIndent = 16128, .tabStops = {{0, '+'}, {-6912, '+'}}}},
        {"HighColumnsWrapNegative",
         "#E4;\\FF;/E4;+FF;\r\r",
         Join({"SoParaIndents -28960 44944 -61664"}, Tabs({"SoTabStop 1 0 -28816"})),
         {.firstIndent = -32704, .leftMargin = -28960, .rightMargin = -32704, .tabStops = {{-28816, '+'}}}},
        {"FirstIndentThenThirtyStops",
         "#05;" + ThirtyStops() + "\r\r",
         Join({"SoParaIndents 0 2880 720"}, Tabs(ThirtyStopLines())),
         {.firstIndent = 720, .tabStops = ThirtyStopPairs()}},
        {"CodeAfterThirtyStopsDropped",
         ThirtyStops() + "#05;\r\r",
         Tabs(ThirtyStopLines()),
         {.tabStops = ThirtyStopPairs()}},
        // The 31st stop's '+' ends section 1; the keyword rules then skip
        // through "1F;" and end at section 1's carriage return.
        {"ThirtyFirstStopEndsCodes",
         ThirtyStops() + "+1F;\rTS10;LD8;\r",
         Tabs(ThirtyStopLines()),
         {.tabStops = ThirtyStopPairs()}},
        // The carriage return is the dropped third byte: the codes go on
        // into the keyword line, and TS10; is passed over there.
        {"CarriageReturnAsThirdByte",
         "+0A\rTS10;#05;\r\r",
         Join({"SoParaIndents 0 2880 720"}, Tabs({"SoTabStop 1 0 1440"})),
         {.firstIndent = 720, .tabStops = {{1440, '+'}}}},

        // Section 2: the keywords.
        {"FdTrueUsesBaselines", "\rFDt;LD6;BL12;\r", Join({"SoParaSpacing 3 240 0 0"}, Tabs()), {}},
        {"FdTrueIgnoresLaterLd", "\rFDt;BL16;LD6;\r", lineHeightLines, lineHeightFields},
        {"FdFalseIgnoresBl", "\rFDf;LD8;BL12;\r", lineHeightLines, lineHeightFields},
        {"FdOtherByteIgnoresBl", "\rFDx;LD8;BL12;\r", lineHeightLines, lineHeightFields},
        {"FdSemicolonIgnoresBl", "\rFD;LD8;BL12;\r", lineHeightLines, lineHeightFields},
        {"WithoutFdLaterKeywordWins", "\rBL12;LD8;\r", lineHeightLines, lineHeightFields},
        {"LdDividesSigned", "\rLD7;\r", Join({"SoParaSpacing 3 205 0 0"}, Tabs()), {.lineHeight = 205}},
        {"FontSize", "\rTS12.5;\r", Join({"SoFontSize 12"}, Tabs()), {.fontSize = 12}},
        {"FontSizeKeptIn16Bits", "\rTS7000000;\r", Join({"SoFontSize 53184"}, Tabs()), {.fontSize = 53184}},
        {"SpacingOne", "\rRP1;\r", spacingLines, spacingFields},
        {"SpacingZeroIsSingle", "\rRP0;\r", Join({"SoParaSpacing 3 240 0 0"}, Tabs()), {}},
        {"SpacingTwentyIgnored", "\rRP20;\r", Tabs(), {}},
        {"SpacingJustBelowTwenty", "\rRP19.99;\r", Join({"SoParaSpacing 3 5036 0 0"}, Tabs()), {.spacingFactor = 2518}},
        {"SpacingHalf", "\rRP0.5;\r", Join({"SoParaSpacing 3 360 0 0"}, Tabs()), {.spacingFactor = 180}},
        {"BlankAfterSemicolonSkipsKeyword",
         "\rFJt; LD8;\r",
         Join({"SoParaAlign 4"}, Tabs()),
         {.justified = 1, .paraAlign = 4}},
        {"SkipAfterMeasureRunsPastCarriageReturn", "\rLD6\rLD8;\r", Join({"SoParaSpacing 3 240 0 0"}, Tabs()), {}},
        {"OtherSecondByteAfterFDropsOnlyIt", "\rFXLD8;\r", lineHeightLines, lineHeightFields},
        {"OtherSecondLetterSkipsThroughSemicolon", "\rLX8;TS10;\r", fontSizeLines, fontSizeFields},
        {"SecondByteSemicolonNoSkip", "\rT;TS10;\r", fontSizeLines, fontSizeFields},
        {"SemicolonsPassedOver", "\r;;TS10;\r", fontSizeLines, fontSizeFields},
        {"SkipIgnoresCarriageReturn", "\rXY\rTS10;\r\r", Tabs(), {}},
        // A measure of 0 names no line height: lineHeight stays, no spacing.
        {"LdZero", "\rLD0;\r", Tabs(), {}},
        {"BlWithoutMeasure", "\rBL;\r", Tabs(), {}},
        {"LdLetterThenSpacing", "\rLDx;RP1;\r", spacingLines, spacingFields},

        // Justification.
        {"WithoutFjTurnsJustificationOff", "\r\r", Join({"SoParaAlign 1"}, Tabs()), {}, justified},
        {"WithoutFjAlignsLeftWhateverParaAlign",
         "\r\r",
         Join({"SoParaAlign 1"}, Tabs()),
         {},
         {.justified = 1, .paraAlign = 1}},
        {"FjOtherValueChangesNothing", "\rFJx;\r", Tabs(), {.justified = 1, .paraAlign = 4}, justified},
        {"FjSemicolonChangesNothingAndReadsOn",
         "\rFJ;LD8;\r",
         Join({"SoParaSpacing 3 180 0 0"}, Tabs()),
         {.justified = 1, .paraAlign = 4, .lineHeight = 180},
         justified},
        {"FjFalseWhileJustified", "\rFJf;\r", Join({"SoParaAlign 1"}, Tabs()), {}, justified},
        {"FjFalseWhileJustifiedAndLeft", "\rFJf;\r", Tabs(), {}, {.justified = 1, .paraAlign = 1}},
        {"FjFalseWhileNotJustified", "\rFJf;\r", Tabs(), {.paraAlign = 4}, {.paraAlign = 4}},
        {"FjTrueWhileJustified", "\rFJt;\r", Tabs(), {.justified = 1, .paraAlign = 4}, justified},
        {"FjTrueWhileAlreadyAlignedFour", "\rFJt;\r", Tabs(), {.justified = 1, .paraAlign = 4}, {.paraAlign = 4}},

        // The order of the announcements.
        {"IndentsAlignFontSpacingTabs",
         "#05;+14;\rTS10;FJt;RP1;\r",
         Join({"SoParaIndents 0 2880 720", "SoParaAlign 4", "SoFontSize 10", "SoParaSpacing 3 480 0 0"},
              Tabs({"SoTabStop 1 0 2880"})),
         {.firstIndent = 720, .justified = 1, .paraAlign = 4, .spacingFactor = 240, .fontSize = 10,
          .tabStops = {{2880, '+'}}}},
        {"ClosingAlignAfterFontAndSpacing",
         "\rTS10;LD8;\r",
         Join({"SoFontSize 10", "SoParaSpacing 3 180 0 0", "SoParaAlign 1"}, Tabs()),
         {.lineHeight = 180, .fontSize = 10},
         justified},
        // Settings a record does not give keep the values they had.
        {"UnsetFieldsKeepTheirValues",
         "\r\r",
         Tabs(),
         {.leftMargin = 288, .rightMargin = 7200, .lineHeight = 200, .spacingFactor = 180, .fontSize = 11},
         {.leftMargin = 288, .rightMargin = 7200, .lineHeight = 200, .spacingFactor = 180, .fontSize = 11}},
        {"SpacingUsesEarlierLineHeight",
         "\rRP1;\r",
         Join({"SoParaSpacing 3 400 0 0"}, Tabs()),
         {.lineHeight = 200, .spacingFactor = 240},
         {.lineHeight = 200}},

        // The end of the input inside a record ends its reading.
        {"EndInsideCodeValue", "#05", firstIndentLines, firstIndentFields, {}, true},
        {"EndInsideCodes", "+14;xy", Tabs({"SoTabStop 1 0 2880"}), {.tabStops = {{2880, '+'}}}, {}, true},
        {"EndInsideJustification",
         "\rFJt",
         Join({"SoParaAlign 4"}, Tabs()),
         {.justified = 1, .paraAlign = 4},
         {},
         true},
        {"EndAfterMeasure", "\rLD8", lineHeightLines, lineHeightFields, {}, true},
        {"EndInsideSkip", "\rXTS10", Tabs(), {}, {}, true},
        {"EndInsideFontSize", "\rTS1", Join({"SoFontSize 1"}, Tabs()), {.fontSize = 1}, {}, true},
    };
}
#pragma GCC diagnostic pop

class ApplyLayoutTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ApplyLayoutTest, AnnouncesAndSetsFields) {
    const RecordCase& c = GetParam();
    std::string bytes(kLead);
    bytes += c.record;
    if (!c.endsFile) bytes += kPoison;
    LinkedDocument f(bytes);
    FilterState& s = f.state();
    s.layoutPos[0] = static_cast<std::uint32_t>(kLead.size());
    s.chunkStart = kChunkStart;
    s.leftMargin = c.start.leftMargin;
    s.rightMargin = c.start.rightMargin;
    s.justified = c.start.justified;
    s.paraAlign = static_cast<std::uint8_t>(c.start.paraAlign);
    s.lineHeight = c.start.lineHeight;
    s.spacingFactor = c.start.spacingFactor;
    s.fontSize = static_cast<std::uint16_t>(c.start.fontSize);
    // What an earlier layout left behind.
    s.firstIndent = 500;
    for (TabStopPair& pair : s.tabStops) pair = {1234, '<'};

    ApplyLayout(1, f.input(), s);

    EXPECT_EQ(f.lines(), c.lines);
    EXPECT_EQ(s.firstIndent, c.after.firstIndent);
    EXPECT_EQ(s.leftMargin, c.after.leftMargin);
    EXPECT_EQ(s.rightMargin, c.after.rightMargin);
    EXPECT_EQ(s.justified, c.after.justified);
    EXPECT_EQ(s.paraAlign, c.after.paraAlign);
    EXPECT_EQ(s.lineHeight, c.after.lineHeight);
    EXPECT_EQ(s.spacingFactor, c.after.spacingFactor);
    EXPECT_EQ(s.fontSize, c.after.fontSize);

    std::vector<Stop> stops;
    std::size_t i = 0;
    for (; i < std::size(s.tabStops) && s.tabStops[i].position != kTabListEnd; ++i) {
        stops.push_back({static_cast<std::int16_t>(s.tabStops[i].position), static_cast<char>(s.tabStops[i].code)});
    }
    EXPECT_EQ(stops, c.after.tabStops);
    ASSERT_LT(i, std::size(s.tabStops));
    EXPECT_EQ(s.tabStops[i].code, kTabListEnd) << "the end pair holds 0xFFFF in both halves";

    // The input is back at the chunk start.
    EXPECT_EQ(Tell(f.input()), kChunkStart);
    EXPECT_EQ(ReadByte(f.input()), static_cast<std::uint16_t>(kLead[kChunkStart]));
}

INSTANTIATE_TEST_SUITE_P(Records, ApplyLayoutTest, ::testing::ValuesIn(RecordCases()), kCaseName);

// ---------------------------------------------------------------------------
// Which record ApplyLayout reads

struct PositionCase {
    const char* name;
    std::int16_t windowBase;
    std::int16_t layoutIndex;
    const char* indents;  // the one SoParaIndents line; no record has tab stops
};

// What the file's own record at position 0 announces.
constexpr const char* kRecordAtZero = "SoParaIndents 0 2880 720";

class RecordChoiceTest : public ::testing::TestWithParam<PositionCase> {};

// The file starts with a record of its own (first indent 720); layout 1 and
// layout 250 have records in the area (left margins 1296 and 2736).
TEST_P(RecordChoiceTest, ReadsTheEntryOfTheFullLayoutNumberOrPositionZero) {
    const PositionCase& c = GetParam();
    const std::string bytes = "#05;\r\rtext\r\nLYT 001;MR\\0A;\r\rLYT 250;MR\\14;\r\r";
    LinkedDocument f(bytes);
    FilterState& s = f.state();
    s.windowBase = c.windowBase;
    const std::uint32_t layout1 = static_cast<std::uint32_t>(bytes.find("LYT 001;MR") + 10);
    const std::uint32_t layout250 = static_cast<std::uint32_t>(bytes.find("LYT 250;MR") + 10);
    if (c.windowBase == 0) {
        s.layoutPos[0] = layout1;
    } else {
        s.layoutPos[49] = layout250;
    }
    s.chunkStart = 8;
    ApplyLayout(c.layoutIndex, f.input(), s);
    EXPECT_EQ(f.lines(), Join({c.indents}, Tabs()));
    EXPECT_EQ(Tell(f.input()), 8u);
}

INSTANTIATE_TEST_SUITE_P(Entries, RecordChoiceTest,
                         ::testing::Values(PositionCase{"LayoutOne", 0, 1, "SoParaIndents 1296 2880 1296"},
                                           PositionCase{"LayoutTwoWithoutRecord", 0, 2, kRecordAtZero},
                                           PositionCase{"LayoutZero", 0, 0, kRecordAtZero},
                                           PositionCase{"Negative", 0, -1, kRecordAtZero},
                                           PositionCase{"OutsideTheWindow", 0, 201, kRecordAtZero},
                                           PositionCase{"Largest", 0, 32767, kRecordAtZero},
                                           PositionCase{"SecondWindow", 200, 250, "SoParaIndents 2736 2880 2736"},
                                           PositionCase{"BelowSecondWindow", 200, 50, kRecordAtZero},
                                           PositionCase{"WindowBoundary", 200, 200, kRecordAtZero}),
                         kCaseName);

// ---------------------------------------------------------------------------
// The tab record handed to SoTabStop, byte for byte

struct SeenTab {
    const void* address;
    std::uint8_t bytes[sizeof(TabRecord)];
};
std::vector<SeenTab> g_seenTabs;

std::uint32_t RecordTab(const TabRecord* tab, std::uint32_t, std::uint32_t) {
    SeenTab seen{tab, {}};
    std::memcpy(seen.bytes, tab, sizeof seen.bytes);
    g_seenTabs.push_back(seen);
    return 0;
}

TEST(TabRecord, OneWorkingRecordFilledForEachStop) {
    static_assert(sizeof(TabRecord) == 12);
    LinkedDocument f("+14;,1E;!28;<30;+FF;\r\r");
    KpSetSoRtn(SO_TAB_STOP, reinterpret_cast<KpProc>(&RecordTab), &f.state());
    g_seenTabs.clear();
    ApplyLayout(1, f.input(), f.state());
    ASSERT_EQ(g_seenTabs.size(), 5u);

    struct Want {
        std::uint16_t type;
        std::uint16_t align;
        std::int32_t position;
    };
    const Want want[] = {{1, 0, 2880}, {4, ',', 4320}, {3, 0, 5760}, {2, 0, 6912}, {1, 0, -28816}};
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        std::uint16_t type = 0, align = 0, zero4 = 0xAAAA, zero6 = 0xAAAA;
        std::int32_t position = 0;
        std::memcpy(&type, g_seenTabs[i].bytes + 0, 2);
        std::memcpy(&align, g_seenTabs[i].bytes + 2, 2);
        std::memcpy(&zero4, g_seenTabs[i].bytes + 4, 2);
        std::memcpy(&zero6, g_seenTabs[i].bytes + 6, 2);
        std::memcpy(&position, g_seenTabs[i].bytes + 8, 4);
        EXPECT_EQ(type, want[i].type);
        EXPECT_EQ(align, want[i].align);
        EXPECT_EQ(zero4, 0);
        EXPECT_EQ(zero6, 0);
        EXPECT_EQ(position, want[i].position) << "sign-extended from 16 bits";
        EXPECT_EQ(g_seenTabs[i].address, g_seenTabs[0].address);
    }
}

// ---------------------------------------------------------------------------
// The input around an application

TEST(ApplyLayoutInput, StaysInsideTheWindowWithoutHostCalls) {
    LinkedDocument f("body text\r\n#05;+14;\rLD8;\r");
    FilterState& s = f.state();
    s.layoutPos[0] = 11;
    s.chunkStart = 5;
    EXPECT_EQ(ReadByte(f.input()), 'b');  // the window is loaded
    f.file().monitor().resetStats();
    ApplyLayout(1, f.input(), s);
    EXPECT_EQ(f.file().stats().operations(), 0u);
    EXPECT_EQ(Tell(f.input()), 5u);
    EXPECT_EQ(ReadByte(f.input()), 't');
}

TEST(ApplyLayoutInput, ReturnsToChunkStartInAnotherWindow) {
    std::string bytes(5000, 'a');
    bytes += "#05;\r\r";
    LinkedDocument f(bytes);
    FilterState& s = f.state();
    s.layoutPos[0] = 5000;
    s.chunkStart = 100;
    ApplyLayout(1, f.input(), s);
    EXPECT_EQ(f.lines(), (Lines{"SoParaIndents 0 2880 720", "SoTabsBegin", "SoTabsEnd"}));
    EXPECT_EQ(Tell(f.input()), 100u);
    EXPECT_EQ(ReadByte(f.input()), 'a');
}

// A record applied twice gives the same announcements: nothing of the first
// application is carried into the second but the fields it set.
TEST(ApplyLayoutInput, AppliedAgainAnnouncesAgain) {
    LinkedDocument f("#05;\\0A;+14;\rFJt;TS10;\r");
    FilterState& s = f.state();
    ApplyLayout(1, f.input(), s);
    ApplyLayout(1, f.input(), s);
    const Lines first = {"SoParaIndents 1296 2880 2016", "SoParaAlign 4", "SoFontSize 10",
                         "SoTabsBegin", "SoTabStop 1 0 2880", "SoTabsEnd"};
    // The second time justification is already on: no SoParaAlign.
    const Lines second = {"SoParaIndents 1296 2880 2016", "SoFontSize 10", "SoTabsBegin", "SoTabStop 1 0 2880",
                          "SoTabsEnd"};
    EXPECT_EQ(f.lines(), Join(first, second));
    EXPECT_EQ(s.firstIndent, 720);
}

}  // namespace
}  // namespace totalword
