// The paragraphs of a document as the reader gives them, with where each
// belongs (the body, a page header or footer line): what the C library's
// paragraph iterator and the npm package's paragraphs() give.
#pragma once

#include <cstddef>
#include <deque>

#include "reader/sink.h"
#include "totalword/convert.h"

namespace totalword::convert {

// The paragraphs as the reader gives them, a window at a time: the
// reading pauses once a window is waiting, so a document of any size is
// iterated in bounded memory.
class ParagraphQueue final : public reader::DocumentSink {
public:
    struct Kept {
        reader::Paragraph paragraph;
        bool pageBreakBefore = false;
        tw_paragraph_role role{};
    };
    std::deque<Kept> waiting;

private:
    // Paragraphs read ahead before the reading pauses: enough that the
    // pauses (each a chunk start) cost little, few enough to stay small.
    static constexpr std::size_t kWindow = 64;

    void paragraph(const reader::Paragraph& paragraph) override {
        waiting.push_back({paragraph, pageBreak_, {TW_ROLE_BODY, 0, TW_PAGES_ALL, page_}});
        pageBreak_ = false;
    }
    void pageBreak() override {
        pageBreak_ = true;
        ++page_;
    }
    // A header or footer line is yielded where it stands; the page break
    // before it stays with the next body paragraph, so the body alone reads
    // as the text output.
    void furnitureLine(const reader::FurnitureCommand& command, const reader::Paragraph& line,
                       const reader::PageFurniture&) override {
        const tw_role role = command.kind == reader::FurnitureKind::Header ? TW_ROLE_HEADER : TW_ROLE_FOOTER;
        const tw_pages pages = command.pages == reader::FurniturePages::Odd    ? TW_PAGES_ODD
                               : command.pages == reader::FurniturePages::Even ? TW_PAGES_EVEN
                                                                               : TW_PAGES_ALL;
        waiting.push_back({line, false, {role, command.line, pages, page_}});
    }
    bool wantsPause() const override { return waiting.size() >= kWindow; }

    bool pageBreak_ = false;
    std::size_t page_ = 1;
};

}  // namespace totalword::convert
