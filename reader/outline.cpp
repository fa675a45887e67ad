#include "reader/outline.h"

#include <algorithm>

namespace totalword::reader {

void OutlineSink::furnitureLine(const FurnitureCommand& command, const Paragraph& line, const PageFurniture&) {
    outline_.furniture.push_back(FurnitureLine{command, line.settings.alignment, plainText(line), outline_.pages});
}

void OutlineSink::layoutSwitch(unsigned layout) {
    std::vector<unsigned>& layouts = outline_.layouts;
    if (std::find(layouts.begin(), layouts.end(), layout) == layouts.end()) layouts.push_back(layout);
}

}  // namespace totalword::reader
