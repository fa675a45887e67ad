#include "writers/support.h"

#include <ostream>

namespace totalword::writers {

using namespace totalword::reader;

bool FlushOutput(std::ostream& out, const char* what, std::string& error) {
    out.flush();
    if (out) return true;
    error = std::string("writing ") + what + " failed";
    return false;
}

const char* furnitureKindName(FurnitureKind kind) { return kind == FurnitureKind::Header ? "header" : "footer"; }

const char* furniturePagesName(FurniturePages pages) {
    switch (pages) {
        case FurniturePages::Odd: return "odd";
        case FurniturePages::Even: return "even";
        case FurniturePages::All: break;
    }
    return "all";
}

const char* alignmentName(Alignment alignment) {
    switch (alignment) {
        case Alignment::Right: return "right";
        case Alignment::Centre: return "centre";
        case Alignment::Justified: return "justified";
        case Alignment::Left: break;
    }
    return "left";
}

}  // namespace totalword::writers
