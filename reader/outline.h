// What info tells about a document beyond the filter's counts: the headers
// and footers its HEAD and FOOT lines set and the pages they start on, read
// through the same paragraph assembly the outputs use.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "host/renderers/paragraph.h"
#include "host/renderers/renderer.h"

namespace totalword::renderers {

struct FurnitureLine {
    FurnitureCommand command;
    Alignment alignment = Alignment::Left;
    std::string text;      // UTF-8 (CP437), tabs as tabs; empty: the line is removed
    std::size_t page = 1;  // the page the HEAD or FOOT line stands on
};

struct DocumentOutline {
    std::vector<FurnitureLine> furniture;  // in document order
    std::size_t pages = 1;
    // The layouts used, in the order of first use: layout 1, where the
    // body starts, and those its layout switch lines name.
    std::vector<unsigned> layouts{1};
};

// A listener that writes nothing and notes the outline of the document it
// hears into outline; read the document through it with the converters'
// chunks (a chunk per paragraph), then finish() it. Null with error set when
// the default code page cannot be made.
std::unique_ptr<Renderer> MakeOutlineReader(DocumentOutline& outline, std::string& error);

const char* furnitureKindName(FurnitureKind kind);    // "header", "footer"
const char* furniturePagesName(FurniturePages pages);  // "odd", "even", "all"
const char* alignmentName(Alignment alignment);        // "left", "right", "centre", "justified"

}  // namespace totalword::renderers
