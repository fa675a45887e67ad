// The layout area and the windowed layout index: the search for the area
// marker, the scan of record heads, the choice of window, and what the scans
// cost in host file operations. Record positions are named by the bytes they
// follow ("the position right after LYT 001;MR"), worked out from the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "filter/filter_state.h"
#include "filter/input_buffer.h"
#include "layout_support.h"
#include "layouts/layout_index.h"
#include "layouts/layout_record.h"

namespace totalword {
namespace {

using namespace totalword::testing;
// The printer finds the cases' PrintTo only in their own namespace.
using totalword::testing::PrintTo;

// The position right after the occurrence-th appearance of text in bytes.
std::uint32_t After(const std::string& bytes, std::string_view text, int occurrence = 1) {
    std::size_t at = std::string::npos;
    std::size_t from = 0;
    for (int i = 0; i < occurrence; ++i) {
        at = bytes.find(text, from);
        if (at == std::string::npos) {
            ADD_FAILURE() << "the test file holds no " << occurrence << ". \"" << text << "\"";
            return 0;
        }
        from = at + 1;
    }
    return static_cast<std::uint32_t>(at + text.size());
}

// An expected layoutPos entry: the position right after a text of the file.
struct Entry {
    int entry;
    std::string_view after;
    int occurrence = 1;
};

// Every entry of layoutPos: the listed ones, all others 0.
void ExpectEntries(const FilterState& s, const std::string& bytes, const std::vector<Entry>& entries) {
    std::map<int, std::uint32_t> want;
    for (const Entry& e : entries) want[e.entry] = After(bytes, e.after, e.occurrence);
    for (int e = 0; e < kLayoutWindowSize; ++e) {
        const auto it = want.find(e);
        EXPECT_EQ(s.layoutPos[e], it == want.end() ? 0u : it->second) << "entry " << e;
    }
}

const std::string kArea = "+++LIFETREE\r\n";
const std::string kSub = "\x1a";

// ---------------------------------------------------------------------------
// The area search and the index scan of the first window

struct IndexCase {
    const char* name;
    std::string bytes;
    std::string_view areaAfter;  // the marker's text; empty: no marker found
    std::vector<Entry> entries;
};

std::vector<IndexCase> IndexCases() {
    return {
        // Finding the area.
        {"MarkerAfterText", "abc" + kArea + "LYT 001;MR\r\r", "LIFETREE", {{0, "LYT 001;MR"}}},
        {"FourPlusSignsHideTheMarker", "++++LIFETREE\r\nLYT 001;MR\r\r", "", {}},
        {"FivePlusSignsHideTheMarker", "+++++LIFETREE\r\nLYT 001;MR\r\r", "", {}},
        {"ThreePlusSignsSwallowTheMarker", "+++ab" + kArea + "LYT 001;MR\r\r", "", {}},
        {"ThreePlusSignsSwallowEightBytes", "+++abcdefgh" + kArea + "LYT 001;MR\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}}},
        {"BrokenPlusSignsConsumed", "++x" + kArea + "LYT 001;MR\r\r", "LIFETREE", {{0, "LYT 001;MR"}}},
        {"AllEightLettersMustMatch", "+++LIFETREF" + kArea + "LYT 001;MR\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}}},
        {"RecordsBeforeTheAreaNotIndexed", "LYT 002;MR\r\r" + kArea + "LYT 001;MR\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}}},

        // Layout records and other tags.
        {"LaterRecordReplacesEarlier",
         kArea + "LYT 001;MR#05;\r\rLYT 002;MR\r\rLYT 005;LU\r\rLYT 002;MR/46;\r\r",
         "LIFETREE",
         {{0, "LYT 001;MR"}, {1, "LYT 002;MR", 2}, {4, "LYT 001;MR"}}},
        {"OtherTagBeforeLayoutOneCopiesZero", kArea + "LYT 003;LU\r\rLYT 001;MR\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}}},
        {"OtherTagKeepsAKnownRecord", kArea + "LYT 001;MR\r\rLYT 002;MR\r\rLYT 002;LU\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}, {1, "LYT 002;MR"}}},
        {"LayoutRecordReplacesACopy", kArea + "LYT 001;MR\r\rLYT 003;LU\r\rLYT 003;MR\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}, {2, "LYT 003;MR"}}},
        {"TagInSmallLettersIsAnotherTag", kArea + "LYT 001;MR\r\rLYT 002;mr\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}, {1, "LYT 001;MR"}}},
        {"RecordOfNumber200CopiesZero", kArea + "LYT 001;MR\r\rLYT 200;MR\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}, {199, "LYT 001;MR"}}},
        {"NumbersOfOtherWindowsPassedOver", kArea + "LYT 201;MR\r\rLYT 001;MR\r\rLYT 450;LU\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}}},

        // Layout numbers.
        {"NumberWithLeadingBlank", kArea + "LYT  12;MR\r\r", "LIFETREE", {{11, "LYT  12;MR"}}},
        {"NumberWithSign", kArea + "LYT +12;MR\r\r", "LIFETREE", {{11, "LYT +12;MR"}}},
        {"NumberEndsAtFirstOtherByte", kArea + "LYT 1x2;MR\r\r", "LIFETREE", {{0, "LYT 1x2;MR"}}},
        {"NumberWithoutDigitsHasNoEntry", kArea + "LYT abc;MR\r\rLYT 002;MR\r\r", "LIFETREE",
         {{1, "LYT 002;MR"}}},
        {"NegativeNumberGoesOn", kArea + "LYT -01;MR\r\rLYT 002;MR\r\r", "LIFETREE", {{1, "LYT 002;MR"}}},
        {"Number997Ends", kArea + "LYT 001;MR\r\rLYT 997;MR\r\rLYT 002;MR\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}}},
        {"Number999WithOtherTagEnds", kArea + "LYT 001;MR\r\rLYT 999;LU\r\rLYT 002;MR\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}}},
        {"Number996GoesOn", kArea + "LYT 001;MR\r\rLYT 996;MR\r\rLYT 002;MR\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}, {1, "LYT 002;MR"}}},

        // The area end.
        {"SubBetweenRecordsEnds", kArea + "LYT 001;MR\r\r" + kSub + "LYT 002;MR\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}}},
        {"SubInsideContentsEnds", kArea + "LYT 001;MR#05" + kSub + ";\r\rLYT 002;MR\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}}},
        {"SubAfterLDoesNotEnd", kArea + "LYT 001;MR\r\rL" + kSub + "LYT 002;MR\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}, {1, "LYT 002;MR"}}},
        {"SubAfterLYDoesNotEnd", kArea + "LYT 001;MR\r\rLY" + kSub + "LYT 002;MR\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}, {1, "LYT 002;MR"}}},
        {"SubAsSeparatorDoesNotEnd", kArea + "LYT" + kSub + "001;MR\r\rLYT 002;MR\r\r", "LIFETREE",
         {{0, "001;MR"}, {1, "LYT 002;MR"}}},

        // Record heads.
        {"HeadAfterLNotFound", kArea + "LYT 001;MR\r\rLLYT 002;MR\r\r", "LIFETREE", {{0, "LYT 001;MR"}}},
        {"HeadAfterLYNotFound", kArea + "LYT 001;MR\r\rLYLYT 002;MR\r\r", "LIFETREE", {{0, "LYT 001;MR"}}},
        {"HeadAfterBlankFound", kArea + "LYT 001;MR\r\r LYT 002;MR\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}, {1, "LYT 002;MR"}}},
        {"HeadInSmallLettersNotFound", kArea + "LYT 001;MR\r\rlyt 002;MR\r\r", "LIFETREE", {{0, "LYT 001;MR"}}},
        {"HeadInsideContentsFound", kArea + "LYT 001;MR#05;LYT 002;MR\r\r", "LIFETREE",
         {{0, "LYT 001;MR"}, {1, "LYT 002;MR"}}},

        // The end of the input inside a head: the number was read whole, the
        // tag was not, so the record counts as one with another tag.
        {"EndInsideTag", kArea + "LYT 001;MR\r\rLYT 002;M", "LIFETREE", {{0, "LYT 001;MR"}, {1, "LYT 001;MR"}}},
        {"EndAfterSeparator", kArea + "LYT 001;MR\r\rLYT ", "LIFETREE", {{0, "LYT 001;MR"}}},
        {"EndInsideContents", kArea + "LYT 001;MR#05", "LIFETREE", {{0, "LYT 001;MR"}}},
    };
}

class LayoutIndexTest : public ::testing::TestWithParam<IndexCase> {};

TEST_P(LayoutIndexTest, FindsTheAreaAndIndexesTheFirstWindow) {
    const IndexCase& c = GetParam();
    LinkedDocument f(c.bytes);
    FilterState& s = f.state();
    FindLayoutArea(f.input(), s);
    const std::uint32_t areaStart =
        c.areaAfter.empty() ? static_cast<std::uint32_t>(c.bytes.size() + 1) : After(c.bytes, c.areaAfter);
    EXPECT_EQ(s.windowStart[0], areaStart);
    EXPECT_EQ(s.windowBase, 0);
    ExpectEntries(s, c.bytes, c.entries);
    EXPECT_TRUE(f.lines().empty()) << "the scans call no host routine";
}

INSTANTIATE_TEST_SUITE_P(Scans, LayoutIndexTest, ::testing::ValuesIn(IndexCases()), kCaseName);

TEST(LayoutArea, StartsRightAfterTheMarker) {
    LinkedDocument f("abc+++LIFETREE\r\n");
    FindLayoutArea(f.input(), f.state());
    EXPECT_EQ(f.state().windowStart[0], 14u);
    ExpectEntries(f.state(), "", {});
}

TEST(LayoutArea, WithoutMarkerStartsBehindTheEnd) {
    const std::string bytes = "++++LIFETREE\r\nLYT 001;MR\r\r";
    LinkedDocument f(bytes);
    FindLayoutArea(f.input(), f.state());
    EXPECT_EQ(f.state().windowStart[0], bytes.size() + 1);
    ExpectEntries(f.state(), bytes, {});
}

// Once the area is known, the scan of every window starts at its beginning.
TEST(LayoutArea, EveryWindowStartsAtTheArea) {
    const std::string bytes = "text LYT 250;MR\r\n" + kArea + "LYT 001;MR\r\r";
    LinkedDocument f(bytes);
    FindLayoutArea(f.input(), f.state());
    for (int k = 0; k < kWindowCount; ++k) EXPECT_EQ(f.state().windowStart[k], After(bytes, "LIFETREE")) << k;
}

// The scan leaves the input where it stopped: right after the 0x1a, or
// right after the tag of the record numbered above 996.
TEST(LayoutArea, LeavesTheInputWhereTheScanStopped) {
    {
        const std::string bytes = kArea + "LYT 001;MR\r\r" + kSub + "LYT 002;MR";
        LinkedDocument f(bytes);
        FindLayoutArea(f.input(), f.state());
        EXPECT_EQ(Tell(f.input()), After(bytes, kSub));
    }
    {
        const std::string bytes = kArea + "LYT 001;MR\r\rLYT 997;LUxyz";
        LinkedDocument f(bytes);
        FindLayoutArea(f.input(), f.state());
        EXPECT_EQ(Tell(f.input()), After(bytes, "LYT 997;LU"));
    }
}

// A record opened again hands the search an input that earlier reading
// has moved; the search still starts at the beginning of the file. Three
// plus signs swallow the 8 bytes after them, so where a search begins
// decides which plus signs count: in every case a search from where the
// input stands would answer otherwise than the one from 0.
struct MovedInputCase {
    const char* name;
    std::string bytes;
    std::uint32_t standing;  // where the input stands when the search begins
    std::string_view areaAfter;
    std::vector<Entry> entries;
    std::uint32_t seeks;  // the way back to 0: none inside the window
};

std::vector<MovedInputCase> MovedInputCases() {
    // From 0 the plus signs at 0 swallow the marker's; from 5 it is found.
    const std::string hidden = "+++ab" + kArea + "LYT 001;MR\r\r";
    // From 0 the plus signs at 0 swallow those at 8; from 8 these swallow
    // the marker's.
    const std::string found = "+++abcde+++" + kArea + "LYT 001;MR\r\r";
    const auto size = [](const std::string& bytes) { return static_cast<std::uint32_t>(bytes.size()); };
    return {
        {"InsideTheWindowMarkerHidden", hidden, 5, "", {}, 0},
        {"InsideTheWindowMarkerFound", found, 8, "LIFETREE", {{0, "LYT 001;MR"}}, 0},
        {"BehindTheEndMarkerFound", found, size(found) + 1, "LIFETREE", {{0, "LYT 001;MR"}}, 1},
    };
}

class MovedInputTest : public ::testing::TestWithParam<MovedInputCase> {};

TEST_P(MovedInputTest, TheSearchStartsAtTheBeginning) {
    const MovedInputCase& c = GetParam();
    LinkedDocument f(c.bytes);
    while (Tell(f.input()) < c.standing && ReadByte(f.input()) != KP_END_OF_INPUT) {
    }
    ASSERT_EQ(Tell(f.input()), c.standing);
    f.file().monitor().resetStats();
    FindLayoutArea(f.input(), f.state());
    const std::uint32_t areaStart =
        c.areaAfter.empty() ? static_cast<std::uint32_t>(c.bytes.size() + 1) : After(c.bytes, c.areaAfter);
    EXPECT_EQ(f.state().windowStart[0], areaStart);
    ExpectEntries(f.state(), c.bytes, c.entries);
    EXPECT_EQ(f.file().stats().seeks, c.seeks);
}

INSTANTIATE_TEST_SUITE_P(Reopened, MovedInputTest, ::testing::ValuesIn(MovedInputCases()), kCaseName);

// BuildLayoutIndex scans from wherever the input stands.
TEST(LayoutIndex, ScansFromTheCurrentPosition) {
    const std::string bytes = "LYT 001;MR\r\rLYT 002;MR\r\r";
    LinkedDocument f(bytes);
    FilterState& s = f.state();
    s.layoutPos[7] = 99;
    Seek(f.input(), After(bytes, "LYT 001;MR"), KP_SEEK_SET);
    BuildLayoutIndex(f.input(), s);
    ExpectEntries(s, bytes, {{1, "LYT 002;MR"}});
}

// ---------------------------------------------------------------------------
// The window choice

// Body text with a head of its own, then an area with records in every
// window. Window 1 (201 to 400): 201, 250, and 400 whose ";MR" record gives
// entry 199 a copy of entry 0. Window 2: 450. Window 3: 650. Window 4: 801,
// 850.
const std::string kWindowed = "Body LYT 260;MR text\x14\r\n..LYT ++\r\n" + kArea +
                              "LYT 001;MR#05;\r\r"
                              "LYT 005;MR#0A;\r\r"
                              "LYT 201;MR/46;\r\r"
                              "LYT 250;MR+14;\rTS14;\r\r"
                              "LYT 400;MR\r\r"
                              "LYT 450;MR\r\r"
                              "LYT 650;MR\r\r"
                              "LYT 801;MR\r\r"
                              "LYT 850;MR\r\r" +
                              kSub;

const std::vector<Entry> kWindow0 = {{0, "LYT 001;MR"}, {4, "LYT 005;MR"}};
const std::vector<Entry> kWindow1 = {{0, "LYT 201;MR"}, {49, "LYT 250;MR"}, {199, "LYT 201;MR"}};

class WindowFixture : public ::testing::Test {
protected:
    WindowFixture() : f_(kWindowed) {}
    void SetUp() override {
        FindLayoutArea(f_.input(), s());
        ASSERT_EQ(s().windowBase, 0);
        ExpectEntries(s(), kWindowed, kWindow0);
    }
    FilterState& s() { return f_.state(); }
    LinkedDocument f_;
};

class LoadedWindowTest : public WindowFixture, public ::testing::WithParamInterface<std::int16_t> {};

TEST_P(LoadedWindowTest, NothingHappens) {
    Seek(f_.input(), 7, KP_SEEK_SET);
    s().layoutPos[100] = 4242;  // a mark that a rescan would clear
    f_.file().monitor().resetStats();
    EnsureLayoutWindow(f_.input(), s(), GetParam());
    EXPECT_EQ(s().windowBase, 0);
    EXPECT_EQ(s().layoutPos[100], 4242u);
    EXPECT_EQ(Tell(f_.input()), 7u);
    EXPECT_EQ(f_.file().stats().operations(), 0u);
}

INSTANTIATE_TEST_SUITE_P(FirstWindowLoaded, LoadedWindowTest, ::testing::Values(0, 1, 5, 199, 1000, 1001, 32767));

struct WindowCase {
    std::int16_t number;
    int window;
    std::vector<Entry> entries;
};

void PrintTo(const WindowCase& c, std::ostream* os) {
    *os << c.number;
}

class WindowChoiceTest : public WindowFixture, public ::testing::WithParamInterface<WindowCase> {};

// Only the start of the chosen window leads to the area; every other start
// lies behind the end of the file, where a scan finds nothing.
TEST_P(WindowChoiceTest, RescansTheChosenWindowFromItsStart) {
    const WindowCase& c = GetParam();
    const std::uint32_t area = After(kWindowed, "LIFETREE");
    for (int k = 0; k < kWindowCount; ++k) {
        s().windowStart[k] = k == c.window ? area : static_cast<std::uint32_t>(kWindowed.size() + 1);
    }
    s().layoutPos[100] = 4242;
    EnsureLayoutWindow(f_.input(), s(), c.number);
    EXPECT_EQ(s().windowBase, 200 * c.window);
    ExpectEntries(s(), kWindowed, c.entries);
    EXPECT_EQ(Tell(f_.input()), kWindowed.size()) << "the scan stops right after the 0x1a";
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, WindowChoiceTest,
    ::testing::Values(WindowCase{-3, 0, kWindow0}, WindowCase{-32768, 0, kWindow0}, WindowCase{200, 1, kWindow1},
                      WindowCase{250, 1, kWindow1}, WindowCase{399, 1, kWindow1},
                      WindowCase{400, 2, {{49, "LYT 450;MR"}}}, WindowCase{599, 2, {{49, "LYT 450;MR"}}},
                      WindowCase{600, 3, {{49, "LYT 650;MR"}}}, WindowCase{799, 3, {{49, "LYT 650;MR"}}},
                      WindowCase{800, 4, {{0, "LYT 801;MR"}, {49, "LYT 850;MR"}}},
                      WindowCase{999, 4, {{0, "LYT 801;MR"}, {49, "LYT 850;MR"}}}),
    [](const auto& info) {
        const int n = info.param.number;
        return n < 0 ? "Minus" + std::to_string(-n) : std::to_string(n);
    });

// -3 rescans window 0 from windowStart entry 0, wherever that points.
TEST_F(WindowFixture, NegativeNumberRescansWindowZeroFromItsStart) {
    s().windowStart[0] = After(kWindowed, "#05;\r\r");  // the head of layout 5
    s().layoutPos[100] = 4242;
    EnsureLayoutWindow(f_.input(), s(), -3);
    EXPECT_EQ(s().windowBase, 0);
    ExpectEntries(s(), kWindowed, {{4, "LYT 005;MR"}});
}

TEST_F(WindowFixture, Layout250LoadsWindowOneAndApplyLayoutReadsItsRecord) {
    EnsureLayoutWindow(f_.input(), s(), 250);
    EXPECT_EQ(s().windowBase, 200);
    // The body's own head (260) is not taken for a layout record.
    ExpectEntries(s(), kWindowed, kWindow1);

    s().chunkStart = 5;
    ApplyLayout(250, f_.input(), s());
    EXPECT_EQ(f_.lines(), (Lines{"SoFontSize 14", "SoTabsBegin", "SoTabStop 1 0 2880", "SoTabsEnd"}));
    EXPECT_EQ(s().fontSize, 14);
    EXPECT_EQ(Tell(f_.input()), 5u);
}

TEST_F(WindowFixture, OtherWindowThenBackToTheFirst) {
    EnsureLayoutWindow(f_.input(), s(), 201);
    ASSERT_EQ(s().windowBase, 200);

    // 399 lies in the loaded window.
    s().layoutPos[100] = 4242;
    EnsureLayoutWindow(f_.input(), s(), 399);
    EXPECT_EQ(s().windowBase, 200);
    EXPECT_EQ(s().layoutPos[100], 4242u);

    EnsureLayoutWindow(f_.input(), s(), 150);
    EXPECT_EQ(s().windowBase, 0);
    ExpectEntries(s(), kWindowed, kWindow0);

    s().chunkStart = 0;
    ApplyLayout(5, f_.input(), s());
    EXPECT_EQ(f_.lines(), (Lines{"SoParaIndents 0 2880 1440", "SoTabsBegin", "SoTabsEnd"}));
}

// ---------------------------------------------------------------------------
// What the scans cost

// 10000 bytes of text, then the area with two records of 3000 content bytes
// each, the 0x1a at position 16037, and 3000 bytes after it.
std::string LargeDocument() {
    std::string bytes(10000, 'a');
    bytes += kArea;
    bytes += "LYT 001;MR" + std::string(3000, 'x') + "\r\r";
    bytes += "LYT 250;MR" + std::string(3000, 'x') + "\r\r";
    bytes += kSub;
    bytes += std::string(3000, 'z');
    return bytes;
}

TEST(LayoutScanCost, TheSearchReadsEachWindowOnceAndNeverSeeks) {
    const std::string bytes = LargeDocument();
    ASSERT_EQ(bytes.find(kSub), 16037u);
    LinkedDocument f(bytes);
    FindLayoutArea(f.input(), f.state());
    ExpectEntries(f.state(), bytes, {{0, "LYT 001;MR"}});
    // Bytes 0 to 16037 lie in the windows starting at 0, 2048, ..., 14336.
    EXPECT_EQ(f.file().stats().reads, 8u);
    EXPECT_EQ(f.file().stats().seeks, 0u);
    EXPECT_EQ(f.file().stats().bytesDelivered, 8u * 2048u);
}

TEST(LayoutScanCost, ARescanCostsOneSeekAndOneReadPerWindow) {
    const std::string bytes = LargeDocument();
    LinkedDocument f(bytes);
    FindLayoutArea(f.input(), f.state());
    Seek(f.input(), 0, KP_SEEK_SET);  // as the first read does
    EXPECT_EQ(ReadByte(f.input()), 'a');

    f.file().monitor().resetStats();
    EnsureLayoutWindow(f.input(), f.state(), 250);
    EXPECT_EQ(f.state().windowBase, 200);
    ExpectEntries(f.state(), bytes, {{49, "LYT 250;MR"}});
    // The seek to the area at 10011, then the windows starting at 10011,
    // 12059 and 14107, the last holding the 0x1a.
    EXPECT_EQ(f.file().stats().seeks, 1u);
    EXPECT_EQ(f.file().stats().reads, 3u);
}

// The end of the input at byte `endAt` (1 to 8) of the 8 after three plus
// signs: the search reads the rest of the 8 bytes, each read at the end a
// host read of its own, and stops at the eighth, which met the end too.
class SearchEndCostTest : public ::testing::TestWithParam<int> {};

TEST_P(SearchEndCostTest, TheSearchStopsAfterTheEightBytes) {
    const int endAt = GetParam();
    const std::string bytes = "\r\rA+++" + std::string("LIFETREE").substr(0, static_cast<std::size_t>(endAt - 1));
    LinkedDocument f(bytes);
    FindLayoutArea(f.input(), f.state());
    EXPECT_EQ(f.state().windowStart[0], bytes.size() + 1);
    ExpectEntries(f.state(), bytes, {});
    // The window with the whole file, the reads at the end up to the eighth
    // byte, and the one of the index scan; a tell before each.
    const auto reads = static_cast<std::uint32_t>(1 + (8 - endAt + 1) + 1);
    EXPECT_EQ(f.file().stats().reads, reads);
    EXPECT_EQ(f.file().stats().tells, reads);
    EXPECT_EQ(f.file().stats().seeks, 0u);
    EXPECT_EQ(f.file().stats().bytesDelivered, bytes.size());
}

INSTANTIATE_TEST_SUITE_P(EndAtEachByte, SearchEndCostTest, ::testing::Range(1, 9),
                         [](const auto& info) { return "Byte" + std::to_string(info.param); });

TEST(LayoutScanCost, ASearchWithoutMarkerReadsTheFileOnce) {
    const std::string bytes(5000, 'a');
    LinkedDocument f(bytes);
    FindLayoutArea(f.input(), f.state());
    EXPECT_EQ(f.state().windowStart[0], 5001u);
    EXPECT_EQ(f.file().stats().seeks, 0u);
    EXPECT_EQ(f.file().stats().bytesDelivered, 5000u);
}

}  // namespace
}  // namespace totalword
