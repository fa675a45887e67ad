// The paragraphs of a document as the renderers assemble them, with where
// each belongs (the body, a page header or footer line): what the C
// library's paragraph iterator and the npm package's paragraphs() give.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "host/renderers/renderer.h"
#include "totalword/convert.h"

namespace totalword::convert {

// Keeps every paragraph read, in document order.
class ParagraphCollector final : public renderers::Renderer {
public:
    ParagraphCollector(renderers::CodePage codePage, renderers::RenderOptions options)
        : Renderer(std::move(codePage), std::move(options)) {}

    struct Kept {
        renderers::Paragraph paragraph;
        bool pageBreakBefore = false;
        tw_paragraph_role role{};
    };
    std::vector<Kept> paragraphs;

private:
    void writeParagraph(const renderers::Paragraph& paragraph) override {
        paragraphs.push_back({paragraph, pageBreak_, {TW_ROLE_BODY, 0, TW_PAGES_ALL, page_}});
        pageBreak_ = false;
    }
    void writePageBreak() override {
        pageBreak_ = true;
        ++page_;
    }
    bool writeEnd(std::string&) override { return true; }
    // A header or footer line is yielded where it stands; the page break
    // before it stays with the next body paragraph, so the body alone reads
    // as the text output.
    void furnitureLineRead(const renderers::FurnitureCommand& command, const renderers::Paragraph& line) override {
        const tw_role role = command.kind == renderers::FurnitureKind::Header ? TW_ROLE_HEADER : TW_ROLE_FOOTER;
        const tw_pages pages = command.pages == renderers::FurniturePages::Odd    ? TW_PAGES_ODD
                               : command.pages == renderers::FurniturePages::Even ? TW_PAGES_EVEN
                                                                                  : TW_PAGES_ALL;
        paragraphs.push_back({line, false, {role, command.line, pages, page_}});
    }

    bool pageBreak_ = false;
    std::size_t page_ = 1;
};

}  // namespace totalword::convert
