// What info tells about a document beyond the filter's counts: the headers
// and footers its HEAD and FOOT lines set and the pages they start on, the
// pages, and the layouts it uses; a sink of the reader's events.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "reader/model.h"
#include "reader/sink.h"

namespace totalword::reader {

struct FurnitureLine {
    FurnitureCommand command;
    Alignment alignment = Alignment::Left;
    std::string text;      // UTF-8, tabs as tabs; empty: the line is removed
    std::size_t page = 1;  // the page the HEAD or FOOT line stands on
};

struct DocumentOutline {
    std::vector<FurnitureLine> furniture;  // in document order
    std::size_t pages = 1;
    // The layouts used, in the order of first use: layout 1, where the
    // body starts, and those its layout switch lines name.
    std::vector<unsigned> layouts{1};
};

// Notes the outline of the document whose events it takes.
class OutlineSink final : public DocumentSink {
public:
    explicit OutlineSink(DocumentOutline& outline) : outline_(outline) { outline_ = DocumentOutline{}; }

    void paragraph(const Paragraph&) override {}
    void pageBreak() override { ++outline_.pages; }
    void furnitureLine(const FurnitureCommand& command, const Paragraph& line, const PageFurniture&) override;
    void layoutSwitch(unsigned layout) override;

private:
    DocumentOutline& outline_;
};

}  // namespace totalword::reader
