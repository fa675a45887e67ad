// The checking host of fuzz/read_harness.h catches what it is there to
// catch: each rule is broken on purpose, by a call sequence fed to the
// checker or by an entry point wrapped to misbehave, and must be reported;
// the unaltered module keeps every rule.
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "frame_support.h"
#include "fuzz/read_harness.h"
#include "tests/support/documents.h"

namespace totalword::testing {
namespace {

using robustness::CheckingListener;
using robustness::RunScript;
using robustness::Script;

// Tests the checker at two levels. The RobustnessChecker tests call a CheckingListener directly,
// one broken rule per sequence, and look for the expected words in violation(). The
// RobustnessHarness tests pass a whole document through RunScript with a copied entry table in
// which one function is replaced by a misbehaving wrapper; the wrappers reach the real functions
// through gReal, which the fixture sets. An empty text means that no rule was broken. The byte
// view made here borrows the string, which must outlive the run.
std::span<const std::uint8_t> AsBytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The checker's text need only contain reported, so its wording may change around that part; rule
// merely labels a failing case.
struct Broken {
    const char* rule;
    std::function<void(CheckingListener&)> calls;
    const char* reported;  // part of the text the checker must give
};

// Fields not passed in stay zero. The cases below treat type 4 as the decimal stop: it is accepted
// with '.' as align and rejected with 0.
TabRecord Tab(std::uint16_t type, std::uint16_t align, std::int32_t position) {
    TabRecord tab{};
    tab.tabType = type;
    tab.alignChar = align;
    tab.tabPosition = position;
    return tab;
}

// Built once on first use and returned by reference. Apart from the broken rule, a sequence keeps
// to the protocol up to that point, so the reported text can be tied to that rule.
const std::vector<Broken>& BrokenSequences() {
    static const std::vector<Broken> cases = {
        {"31 stops in one list",
         [](CheckingListener& c) {
             // The list is closed and the read ends properly with break 2 and 0xFFFF, which leaves
             // the 31st stop, at 144 * 30 = 4320, as the sole offence.
             c.beginRead(robustness::kNeverStop);
             c.tabsBegin();
             for (int i = 0; i < 31; ++i) c.tabStop(Tab(1, 0, 144 * i));
             c.tabsEnd();
             c.breakAt(2, 0);
             c.endRead(0xFFFF);
         },
         "more than 30"},
        {"a stop outside a list",
         [](CheckingListener& c) {
             c.beginRead(robustness::kNeverStop);
             c.tabStop(Tab(1, 0, 144));
         },
         "outside a tab stop list"},
        {"a decimal stop without its character",
         [](CheckingListener& c) {
             c.beginRead(robustness::kNeverStop);
             c.tabsBegin();
             c.tabStop(Tab(4, 0, 144));
         },
         "malformed tab record"},
        {"a read that ends at no break",
         [](CheckingListener& c) {
             c.beginRead(robustness::kNeverStop);
             c.emitChar('A');
             c.endRead(0);
         },
         "without SoBreak(2, 0)"},
        {"end of input after a stop",
         [](CheckingListener& c) {
             // With 0 given to beginRead the first break is answered with a stop, so the read has
             // to end with 0; 0xFFFF belongs to a read that reached break 2.
             c.beginRead(0);
             c.breakAt(1, 0);
             c.endRead(0xFFFF);
         },
         "ended at a stop"},
        {"a call after the stop",
         [](CheckingListener& c) {
             c.beginRead(0);
             c.breakAt(1, 0);
             c.emitChar('A');
         },
         "after the read's last SoBreak"},
        {"a result other than 0 and 0xFFFF",
         [](CheckingListener& c) {
             c.beginRead(robustness::kNeverStop);
             c.breakAt(2, 0);
             c.endRead(5);
         },
         "answered 5"},
        {"an attribute switched on twice",
         [](CheckingListener& c) {
             c.beginRead(robustness::kNeverStop);
             c.charAttr(2, 1);
             c.charAttr(2, 1);
         },
         "repeats its state"},
        {"attributes 10 and 11 together",
         [](CheckingListener& c) {
             // Neither call is wrong alone. The well-formed read below uses both attributes too,
             // but switches 10 off before it switches 11 on.
             c.beginRead(robustness::kNeverStop);
             c.charAttr(10, 1);
             c.charAttr(11, 1);
         },
         "10 and 11"},
        {"a control byte shown as text",
         [](CheckingListener& c) {
             // 0x14 is 20 in decimal, the number looked for in the report.
             c.beginRead(robustness::kNeverStop);
             c.emitChar(0x14);
         },
         "SoEmitChar with 20"},
        {"a routine called outside a read",
         [](CheckingListener& c) { c.fontSize(12); },
         "outside a read"},
    };
    return cases;
}

// A new checker for each case keeps one violation from hiding or standing in for the next.
TEST(RobustnessChecker, ReportsEveryBrokenRule) {
    for (const Broken& broken : BrokenSequences()) {
        CheckingListener checker;
        broken.calls(checker);
        EXPECT_NE(checker.violation().find(broken.reported), std::string::npos)
            << broken.rule << ": got \"" << checker.violation() << "\"";
    }
}

// Goes up to the limits that the broken sequences cross: 30 stops are the most a list may hold,
// and attributes 10 and 11 follow each other without overlapping.
TEST(RobustnessChecker, AcceptsAWellFormedRead) {
    CheckingListener checker;
    checker.beginRead(0);
    checker.paraMargins(0, 12240);
    checker.tabsBegin();
    for (int i = 0; i < 30; ++i) checker.tabStop(Tab(4, '.', 144 * i));
    checker.tabsEnd();
    checker.charAttr(10, 1);
    checker.charAttr(10, 0);
    checker.charAttr(11, 1);
    checker.emitChar('A');
    checker.charAttr(11, 0);
    EXPECT_EQ(checker.breakAt(1, 0), 1u);
    checker.endRead(0);
    EXPECT_EQ(checker.violation(), "");
}

// Entry points wrapped to misbehave. The wrappers reach the real entry
// points through these; one test at a time sets them.
const host::Entries* gReal = nullptr;

// The real function fills the area first, then its leading four bytes are raised by one, so that a
// saved 18 becomes 19. They are copied out and in with memcpy because a void pointer promises no
// alignment.
void CorruptingGetData(void* area, FilterState* state) {
    gReal->getData(area, state);
    std::uint32_t chunkStart;
    std::memcpy(&chunkStart, area, sizeof chunkStart);
    chunkStart += 1;  // the saved position moves by one byte
    std::memcpy(area, &chunkStart, sizeof chunkStart);
}

// Reports 0 without moving the input, so after a restore the state is old while the input stands
// where reading had got to.
uint32_t SeekNowhere(InputBuffer*, FilterState*) {
    return 0;
}

// The real read still makes its calls to the host, so the result is the only thing wrong.
uint32_t ReadAnsweringFive(InputBuffer* input, FilterState* state) {
    gReal->streamRead(input, state);
    return 5;
}

// Reads a chunk and puts the reader back where it was: it never gets on.
uint32_t ReadStandingStill(InputBuffer* input, FilterState* state) {
    // The position and state are taken before the read and put back after it, in the order tell,
    // get, set, seek. The caller still receives the real result and cannot see from it that
    // nothing has advanced.
    std::uint8_t area[KP_SAVED_PREFIX_SIZE];
    gReal->streamTell(input, state);
    gReal->getData(area, state);
    const std::uint32_t result = gReal->streamRead(input, state);
    gReal->setData(area, state);
    gReal->streamSeek(input, state);
    return result;
}

class RobustnessHarness : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // Points at the real table, not at wrapped_; otherwise a wrapper would call itself without
        // end. wrapped_ is a copy, so replacing an entry leaves the module's own table as it was.
        gReal = &kp();
        wrapped_ = kp();
    }
    void TearDown() override { gReal = nullptr; }

    host::Entries wrapped_;
};

// Four paragraphs give several places to stop, and the switch to layout 2 before the third gives a
// restore some layout state to bring back.
const std::string kDocument = "First paragraph\x14\r\nSecond one\x14\r\n..LAYOUT002\r\nThird\x14\r\nFourth\x14\r\n" +
                              documents::LayoutArea(documents::RecordsText({{1, "#05;+14;", "LD6;"}, {2, "\\0A;", "FJt;"}}));

Script SaveAndRestore() {
    Script script;
    script.stopByDefault = true;
    script.steps = {0x00, 0x01, 0x00, 0x00, 0x02};
    return script;
}

// The baseline for the wrapped tests: the same document and script pass with the real entries. The
// count of one shows that a restore was really compared, so the empty text is not due to a skipped
// check.
TEST_F(RobustnessHarness, TheModuleKeepsEveryRule) {
    robustness::RunFigures figures;
    EXPECT_EQ(RunScript(kp(), AsBytes(kDocument), SaveAndRestore(), &figures), "");
    EXPECT_EQ(figures.restoresCompared, 1u);
}

TEST_F(RobustnessHarness, ReportsAPrefixThatDoesNotRestoreItsChunk) {
    wrapped_.getData = &CorruptingGetData;
    EXPECT_NE(RunScript(wrapped_, AsBytes(kDocument), SaveAndRestore()).find("restored prefix"), std::string::npos);
}

TEST_F(RobustnessHarness, ReportsARestoreWithoutRepositioning) {
    wrapped_.streamSeek = &SeekNowhere;
    EXPECT_NE(RunScript(wrapped_, AsBytes(kDocument), SaveAndRestore()).find("restored prefix"), std::string::npos);
}

TEST_F(RobustnessHarness, ReportsAResultOutsideZeroAndFFFF) {
    wrapped_.streamRead = &ReadAnsweringFive;
    EXPECT_NE(RunScript(wrapped_, AsBytes(kDocument), Script{}).find("answered 5"), std::string::npos);
}

TEST_F(RobustnessHarness, ReportsReadingThatNeverEnds) {
    wrapped_.streamRead = &ReadStandingStill;
    Script script;
    // Stopping matters here: a read that ran to the end of the document in one go would answer
    // 0xFFFF and finish in spite of the wrapper.
    script.stopByDefault = true;
    EXPECT_NE(RunScript(wrapped_, AsBytes(kDocument), script).find("does not end"), std::string::npos);
}

}  // namespace
}  // namespace totalword::testing
