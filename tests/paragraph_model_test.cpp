// The paragraph model's own bytes: runs are views into the paragraph's
// buffer, so a copy must view its own, growth must re-point them, and text
// added after a trimmed run must not overwrite what the run no longer shows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "reader/model.h"

namespace totalword::reader {
namespace {

const CharStyle kPlain{};
const CharStyle kBoldStyle{kBold, kDefaultFontSize, false};

// Each segment's runs as "text|text", segments apart by " / ".
std::string Texts(const Paragraph& paragraph) {
    std::string all;
    for (std::size_t k = 0; k < paragraph.segments.size(); ++k) {
        if (k != 0) all += " / ";
        for (std::size_t r = 0; r < paragraph.segments[k].runs.size(); ++r) {
            if (r != 0) all += '|';
            all += paragraph.segments[k].runs[r].text;
        }
    }
    return all;
}

bool ViewsOwnBytes(const Paragraph& paragraph) {
    const std::string_view bytes = paragraph.bytes();
    const std::less<const char*> before;
    for (const Segment& segment : paragraph.segments)
        for (const Run& run : segment.runs)
            if (before(run.text.data(), bytes.data()) || before(bytes.data() + bytes.size(), run.text.data() + run.text.size()))
                return false;
    return true;
}

Paragraph Sample() {
    Paragraph paragraph;
    paragraph.addText(kPlain, "one ");
    paragraph.addText(kPlain, "two");  // the same style: the same run
    paragraph.addText(kBoldStyle, " three");
    paragraph.addTab();
    paragraph.addText(kPlain, "four");
    return paragraph;
}

TEST(ParagraphModel, TextInOneStyleIsOneRunAndTheBytesKeepTabsInOrder) {
    const Paragraph paragraph = Sample();
    EXPECT_EQ(Texts(paragraph), "one two| three / four");
    EXPECT_EQ(paragraph.bytes(), "one two three\tfour");
    EXPECT_TRUE(ViewsOwnBytes(paragraph));
}

TEST(ParagraphModel, CopiesViewTheirOwnBytesWhateverTheOriginalBecomes) {
    // Copied by construction and by assignment into a paragraph with
    // buffers of its own (smaller and larger than needed), then the
    // original emptied and written over.
    Paragraph original = Sample();
    Paragraph small;
    small.addText(kPlain, "x");
    Paragraph large;
    large.addText(kPlain, std::string(5000, 'y'));
    const Paragraph constructed(original);
    small = original;
    large = original;
    original.segments.assign(1, Segment{});
    original.clearBytes();
    original.addText(kBoldStyle, "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
    const std::vector<const Paragraph*> copies{&constructed, &small, &large};
    for (const Paragraph* copy : copies) {
        EXPECT_EQ(Texts(*copy), "one two| three / four");
        EXPECT_EQ(copy->bytes(), "one two three\tfour");
        EXPECT_TRUE(ViewsOwnBytes(*copy));
    }
}

TEST(ParagraphModel, RunsMadeByHandAreCopiedAndMovesKeepTheViews) {
    const std::string elsewhere = "made by hand";
    Paragraph paragraph = Sample();
    paragraph.segments.back().runs.push_back(reader::Run{kBoldStyle, elsewhere});
    const Paragraph copy(paragraph);
    EXPECT_EQ(Texts(copy), "one two| three / four|made by hand");
    EXPECT_TRUE(ViewsOwnBytes(copy));
    Paragraph moved(std::move(paragraph));
    EXPECT_EQ(Texts(moved), "one two| three / four|made by hand");
}

TEST(ParagraphModel, GrowingBytesRePointTheRuns) {
    Paragraph paragraph;
    std::string expected;
    for (int k = 0; k < 400; ++k) {  // well past the first room
        const std::string word = "w" + std::to_string(k) + ' ';
        paragraph.addText(k % 2 == 0 ? kPlain : kBoldStyle, word);
        expected += (k == 0 ? "" : "|") + word;
    }
    EXPECT_EQ(Texts(paragraph), expected);
    EXPECT_TRUE(ViewsOwnBytes(paragraph));
}

TEST(ParagraphModel, TextAfterATrimmedRunGoesOnAfterWhatItShows) {
    // The run's trimmed blanks are still in the bytes: text in its style
    // goes on after its visible end, and the other runs keep their text.
    Paragraph paragraph;
    paragraph.addText(kBoldStyle, "head");
    paragraph.addText(kPlain, "body   ");
    paragraph.segments.back().runs.back().text.remove_suffix(3);
    paragraph.addText(kPlain, "more");
    EXPECT_EQ(Texts(paragraph), "head|bodymore");
    char* room = paragraph.openRun(kPlain, 1);
    *room = '!';
    paragraph.closeRun(room + 1);
    EXPECT_EQ(Texts(paragraph), "head|bodymore!");
    EXPECT_TRUE(ViewsOwnBytes(paragraph));
}

}  // namespace
}  // namespace totalword::reader
