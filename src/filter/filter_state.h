// FilterState: everything the filter knows about one open document between
// calls of its entry points. Its first 44 bytes, the saved prefix, are all a
// host needs to keep to resume reading at a chunk boundary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "totalword/totalword.h"

namespace totalword {

// Constant marker texts, each in a zero-padded slot of 10 bytes.
struct MarkerTable {
    char entries[7][10];
};

enum MarkerEntry : int {
    kMarkerLayoutRecordTag = 0,  // ";MR"
    kMarkerLayoutArea = 1,       // "LIFETREE"
    kMarkerLayoutSwitch = 2,     // "..LAYOUT"
    kMarkerFormatSwitch = 3,     // "..TWFMT "
    kMarkerLayoutsFollow = 4,    // "..LYT ++"
    kMarkerDotCommand = 5,       // ".."
    kMarkerLayoutsStart = 6,     // "..LYT "
};

extern const MarkerTable kMarkerTable;

// One tab stop of the current layout: its position in twips (signed 16-bit)
// and the layout code byte that made it. The list ends at the first pair
// whose position is kTabListEnd.
struct TabStopPair {
    std::uint16_t position;
    std::uint16_t code;
};

inline constexpr std::uint16_t kTabListEnd = 0xFFFF;
inline constexpr int kMaxTabStops = SO_TAB_STOP_LIMIT;
inline constexpr int kLayoutWindowSize = 200;
inline constexpr int kWindowCount = 5;

// The routine slots start at byte KP_ROUTINE_SLOTS_OFFSET whatever the width
// of a pointer: the padding before them is what the members ahead leave of
// it. The marker table's pointer is the only member whose size and
// alignment follow the pointer width (8 bytes from byte 48 with 8-byte
// pointers, 4 bytes from byte 44 with 4-byte ones).
inline constexpr std::size_t kMarkerTablePointerEnd =
    (KP_SAVED_PREFIX_SIZE + alignof(void*) - 1) / alignof(void*) * alignof(void*) + sizeof(void*);
inline constexpr std::size_t kFirstIndentEnd = kMarkerTablePointerEnd + sizeof(std::uint32_t) * kLayoutWindowSize +
                                               sizeof(std::uint32_t) * kWindowCount + sizeof(std::int16_t) +
                                               sizeof(TabStopPair) * (kMaxTabStops + 1) + sizeof(std::int16_t);
inline constexpr std::size_t kPaddingBeforeRoutines = KP_ROUTINE_SLOTS_OFFSET - kFirstIndentEnd;

}  // namespace totalword

struct FilterState {
    // --- saved prefix: bytes 0 to 43 ---
    std::uint32_t chunkStart;
    std::uint8_t attrFlag2;
    std::uint8_t attrFlag12;
    std::uint8_t attrFlag4;
    std::uint8_t attrFlag11;
    std::uint8_t attrFlag10;
    std::uint8_t attrFlag8;
    std::int16_t layoutIndex;
    std::int32_t leftMargin;
    std::int32_t rightMargin;
    std::int32_t justified;
    std::uint8_t paraAlign;
    std::uint8_t reserved25;
    std::uint16_t fontSize;
    std::int32_t lineHeight;
    std::int32_t spacingFactor;
    std::uint8_t atDocumentStart;
    std::uint8_t reserved37[7];

    // --- constant or rebuilt on demand ---
    const totalword::MarkerTable* markerTable;
    std::uint32_t layoutPos[totalword::kLayoutWindowSize];
    std::uint32_t windowStart[totalword::kWindowCount];
    std::int16_t windowBase;
    totalword::TabStopPair tabStops[totalword::kMaxTabStops + 1];
    std::int16_t firstIndent;
    std::uint8_t reservedBeforeRoutines[totalword::kPaddingBeforeRoutines];

    // --- the host's settings ---
    KpProc routines[KP_ROUTINE_SLOT_COUNT];  // slot n at routines[n - 1]
    std::uint32_t userWord1;
    std::uint32_t userWord2;
};

static_assert(offsetof(FilterState, chunkStart) == KP_SAVED_CHUNK_START);
static_assert(offsetof(FilterState, attrFlag2) == KP_SAVED_FLAG_BOLD);
static_assert(offsetof(FilterState, attrFlag12) == KP_SAVED_FLAG_STRIKE);
static_assert(offsetof(FilterState, attrFlag4) == KP_SAVED_FLAG_UNDERLINE);
static_assert(offsetof(FilterState, attrFlag11) == KP_SAVED_FLAG_SUBSCRIPT);
static_assert(offsetof(FilterState, attrFlag10) == KP_SAVED_FLAG_SUPERSCRIPT);
static_assert(offsetof(FilterState, attrFlag8) == KP_SAVED_FLAG_ITALIC);
static_assert(offsetof(FilterState, layoutIndex) == KP_SAVED_LAYOUT_NUMBER);
static_assert(offsetof(FilterState, leftMargin) == KP_SAVED_LEFT_MARGIN);
static_assert(offsetof(FilterState, rightMargin) == KP_SAVED_RIGHT_MARGIN);
static_assert(offsetof(FilterState, justified) == KP_SAVED_JUSTIFIED);
static_assert(offsetof(FilterState, paraAlign) == KP_SAVED_PARA_ALIGN);
static_assert(offsetof(FilterState, fontSize) == KP_SAVED_FONT_SIZE);
static_assert(offsetof(FilterState, lineHeight) == KP_SAVED_LINE_HEIGHT);
static_assert(offsetof(FilterState, spacingFactor) == KP_SAVED_SPACING_FACTOR);
static_assert(offsetof(FilterState, atDocumentStart) == KP_SAVED_AT_DOCUMENT_START);
static_assert(offsetof(FilterState, markerTable) >= KP_SAVED_PREFIX_SIZE);
static_assert(offsetof(FilterState, markerTable) == totalword::kMarkerTablePointerEnd - sizeof(void*));
static_assert(offsetof(FilterState, firstIndent) + sizeof(std::int16_t) == totalword::kFirstIndentEnd);
static_assert(offsetof(FilterState, routines) == KP_ROUTINE_SLOTS_OFFSET);
// With 8-byte pointers the record is the one the module has always had.
static_assert(sizeof(void*) != 8 || totalword::kPaddingBeforeRoutines == 84);

namespace totalword {

// The defaults a document gets when it is opened.
void SetDocumentDefaults(FilterState& state);

}  // namespace totalword
