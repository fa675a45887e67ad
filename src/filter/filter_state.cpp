#include "filter/filter_state.h"

namespace totalword {

const MarkerTable kMarkerTable = {{
    ";MR",
    "LIFETREE",
    "..LAYOUT",
    "..TWFMT ",
    "..LYT ++",
    "..",
    "..LYT ",
}};

void SetDocumentDefaults(FilterState& state) {
    state.chunkStart = 0;
    state.attrFlag2 = 0;
    state.attrFlag12 = 0;
    state.attrFlag4 = 0;
    state.attrFlag11 = 0;
    state.attrFlag10 = 0;
    state.attrFlag8 = 0;
    state.layoutIndex = 1;
    state.leftMargin = 0;
    state.rightMargin = 9360;
    state.justified = 0;
    state.paraAlign = SO_ALIGN_LEFT;
    state.fontSize = 0;
    state.lineHeight = 240;
    state.spacingFactor = SO_SINGLE_SPACING;
    state.atDocumentStart = 1;
    state.reserved25 = 0;
    for (std::uint8_t& unused : state.reserved37) unused = 0;
    state.markerTable = &kMarkerTable;
    state.windowBase = 0;
    for (TabStopPair& pair : state.tabStops) pair = {kTabListEnd, kTabListEnd};
    state.firstIndent = 0;
}

}  // namespace totalword
