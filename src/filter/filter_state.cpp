/*
 * Builds the marker table at compile time and gives a document its starting state, which points to
 * that table. The layout index, the host's routines and the user words stay untouched.
 */
#include "filter/filter_state.h"

#include <string_view>

#include "filter/format.h"

namespace totalword {
namespace {

// Built at compile time, so the table is constant data like a literal one.
constexpr MarkerTable MakeMarkerTable() {
    MarkerTable table{};
    // The order must follow MarkerEntry, whose values index the table; the assertion below checks
    // only the count.
    const std::string_view texts[] = {format::kLayoutRecordTag, format::kLayoutArea,     format::kLayoutSwitch,
                                      format::kFormatSwitch,    format::kLayoutsFollow, format::kDotCommand,
                                      format::kLayoutsStart};
    static_assert(sizeof texts / sizeof texts[0] == sizeof table.entries / sizeof table.entries[0]);
    for (std::size_t i = 0; i < sizeof texts / sizeof texts[0]; ++i) {
        // Shorter texts keep their zero padding: ";MR" fills 3 of a slot's 10 bytes.
        for (std::size_t j = 0; j < texts[i].size(); ++j) table.entries[i][j] = texts[i][j];
    }
    return table;
}

}  // namespace

constinit const MarkerTable kMarkerTable = MakeMarkerTable();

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
    // With base 0, layout 1 is entry 1 - 0 - 1 = 0 of layoutPos.
    state.windowBase = 0;
    for (TabStopPair& pair : state.tabStops) pair = {kTabListEnd, kTabListEnd};
    state.firstIndent = 0;
}

}  // namespace totalword
