// Layouts in whole documents, read through the loaded module: what the first
// read announces for layout 1, a layout switch line naming a layout of
// another window, and a saved position that brings its layout back. (A
// document without a layout area: chunk_reader_test.)
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "filter/filter_state.h"
#include "frame_support.h"
#include "host/document.h"
#include "host/host_file.h"
#include "host/trace.h"
#include "tests/support/documents.h"

namespace totalword {
namespace {

using host::Document;
using host::MemoryHostFile;
using host::SavedPosition;
using host::TraceRenderer;
using testing::ModuleTest;
using Lines = std::vector<std::string>;

Lines Join(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The echo of a layout switch line's marker and number.
Lines Echo(const std::string& text) {
    Lines lines;
    for (unsigned char c : text) lines.push_back("SoEmitCharTyped " + std::to_string(c) + " 6");
    return lines;
}

std::int16_t PrefixLayoutIndex(const SavedPosition& saved) {
    std::int16_t value = 0;
    std::memcpy(&value, saved.data() + KP_SAVED_LAYOUT_NUMBER, sizeof value);
    return value;
}

class LayoutsTest : public ModuleTest {
protected:
    void open(const std::string& bytes) {
        file_ = std::make_unique<MemoryHostFile>(bytes);
        std::string error;
        doc_ = Document::open(kp(), file_->get(), trace_, &error);
        ASSERT_NE(doc_, nullptr) << error;
        trace_.clear();  // the section type announced on opening
    }
    Lines take() { return trace_.takeLines(); }

    std::unique_ptr<MemoryHostFile> file_;
    TraceRenderer trace_;
    std::unique_ptr<Document> doc_;
};

// Layout 1 asks for justified paragraphs: ApplyLayout announces alignment 4,
// the first read then aligns left twice (its own step, then the chunk start's
// re-announcement of paraAlign).
TEST_F(LayoutsTest, FirstReadAnnouncesLayoutOne) {
    open(documents::WithLayouts("Hi\x14\r\n", {{1, "#05;\\0A;/46;+14;.1E;", "FJt;LD6;RP1;"}}));
    trace_.answerBreaks(TraceRenderer::StopAtParagraphs());
    EXPECT_EQ(doc_->readChunk(), 0u);
    EXPECT_EQ(take(), (Lines{"SoParaMargins 0 12240", "SoParaIndents 1296 2160 2016", "SoParaAlign 4",
                             "SoParaSpacing 3 480 0 0", "SoTabsBegin", "SoTabStop 1 0 2880", "SoTabStop 4 46 4320",
                             "SoTabsEnd", "SoParaAlign 1", "SoFontSize 0", "SoParaAlign 1",
                             "SoParaSpacing 3 480 0 0", "SoEmitChar 72", "SoEmitChar 105", "SoBreak 1 0"}));
    const FilterState& s = *doc_->state();
    EXPECT_EQ(s.paraAlign, 1);
    EXPECT_EQ(s.justified, 1);
    EXPECT_EQ(s.firstIndent, 720);
    EXPECT_EQ(s.leftMargin, 1296);
    EXPECT_EQ(s.rightMargin, 10080);

    // The next chunk applies layout 1 again; justification is already on,
    // so the record sends no alignment of its own.
    EXPECT_EQ(doc_->readChunk(), 0u);
    EXPECT_EQ(take(), (Lines{"SoFontSize 0", "SoParaIndents 1296 2160 2016", "SoParaSpacing 3 480 0 0",
                             "SoTabsBegin", "SoTabStop 1 0 2880", "SoTabStop 4 46 4320", "SoTabsEnd",
                             "SoParaAlign 1", "SoParaSpacing 3 480 0 0", "SoBreak 2 0"}));
}

// Layout 1 sets a left margin of 1296; layout 250, in the second window,
// sets a first indent of 720, a stop at 2880 and font size 12.
const std::string kSwitching =
    documents::WithLayouts("A\x14\r\n..LAYOUT250\r\nB\x14\r\n", {{1, "\\0A;", ""}, {250, "#05;+14;", "TS12;"}});

const Lines kLayout1 = {"SoParaIndents 1296 2880 1296", "SoTabsBegin", "SoTabsEnd"};
const Lines kLayout250 = {"SoParaIndents 1296 2880 2016", "SoFontSize 12", "SoTabsBegin", "SoTabStop 1 0 2880",
                          "SoTabsEnd"};

TEST_F(LayoutsTest, SwitchToALayoutOfAnotherWindow) {
    open(kSwitching);
    EXPECT_EQ(doc_->readChunk(), 0u);
    const Lines expected = Join(
        Join(Join(Join({"SoParaMargins 0 12240"}, kLayout1),
                  {"SoParaAlign 1", "SoFontSize 0", "SoParaAlign 1", "SoParaSpacing 3 240 0 0", "SoEmitChar 65",
                   "SoBreak 1 0"}),
             Join(Echo("..LAYOUT250"), {"SoBreak 1 0"})),
        Join(kLayout250, {"SoEmitChar 66", "SoBreak 1 0", "SoBreak 2 0"}));
    EXPECT_EQ(take(), expected);
    const FilterState& s = *doc_->state();
    EXPECT_EQ(s.layoutIndex, 250);
    EXPECT_EQ(s.windowBase, 200);
    EXPECT_EQ(s.fontSize, 12);
    EXPECT_EQ(s.firstIndent, 720);
}

TEST_F(LayoutsTest, RestoredPositionAppliesTheSameLayout) {
    open(kSwitching);
    trace_.answerBreaks(TraceRenderer::StopAtParagraphs());
    const SavedPosition atOpen = doc_->save();

    EXPECT_EQ(doc_->readChunk(), 0u);  // "A" and its paragraph end
    // The switch line ends the second chunk: the host stops there.
    EXPECT_EQ(doc_->readChunk(), 0u);
    EXPECT_EQ(take().back(), "SoBreak 1 0");
    const SavedPosition atB = doc_->save();
    EXPECT_EQ(PrefixLayoutIndex(atB), 250);

    const Lines chunkB = Join(Join({"SoFontSize 0"}, kLayout250),
                              {"SoParaAlign 1", "SoParaSpacing 3 240 0 0", "SoEmitChar 66", "SoBreak 1 0"});
    EXPECT_EQ(doc_->readChunk(), 0u);
    EXPECT_EQ(take(), chunkB);

    // Back to the start: window 0 is loaded again, and the first read is
    // repeated.
    doc_->restore(atOpen);
    EXPECT_EQ(doc_->state()->windowBase, 0);
    EXPECT_EQ(doc_->readChunk(), 0u);
    EXPECT_EQ(take(), Join(Join({"SoParaMargins 0 12240"}, kLayout1),
                           {"SoParaAlign 1", "SoFontSize 0", "SoParaAlign 1", "SoParaSpacing 3 240 0 0",
                            "SoEmitChar 65", "SoBreak 1 0"}));

    // The saved position names layout 250, whichever window is loaded. Its
    // font size was not yet announced there, so the chunk starts with 0.
    doc_->restore(atB);
    EXPECT_EQ(doc_->state()->windowBase, 200);
    EXPECT_EQ(doc_->readChunk(), 0u);
    EXPECT_EQ(take(), chunkB);
}

}  // namespace
}  // namespace totalword
