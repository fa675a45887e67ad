// Kept layouts: what each layout record read in this document said, so that
// applying the layout again (at every chunk start) announces it from memory
// instead of reading the record again. They live in the InputBuffer, beside
// the bytes they were read from: a record's reading depends on the file's
// bytes alone, so what is kept stays true as long as the file is the one the
// buffer was made over, and goes with it at KpLocalDown.
#pragma once

#include <cstdint>

#include "filter/filter_state.h"

namespace totalword {

// Sixteen records cover the layouts a document switches among (the
// generated reports use six) in 2.5 KB of the buffer; beyond them the one
// least recently applied makes room, and is read again when it comes back.
inline constexpr std::uint16_t kKeptLayoutCount = 16;

// Which settings a record gave (KeptLayout::given).
enum KeptLayoutGiven : std::uint8_t {
    kGivenIndents = 1,        // a '#', '\' or '/' code: the indents are announced
    kGivenLeftMargin = 2,
    kGivenRightMargin = 4,
    kGivenFontSize = 8,       // a TS keyword: the font size is announced
    kGivenLineHeight = 16,    // an LD or BL keyword with a measure
    kGivenSpacingFactor = 32, // an RP keyword under 2000
    kGivenJustification = 64, // an FJ keyword, whatever its value
};

// Everything the application of one record takes from the record. The
// justification keywords keep only their changes: an FJ with the value the
// one before it had, or with neither 't' nor 'f', changes nothing whatever
// the state, so the values left alternate and are the first and a count.
struct KeptLayout {
    std::uint32_t position;  // the file position of the record's contents
    std::uint32_t lastUse;   // KeptLayouts::clock when last applied
    std::int32_t leftMargin;
    std::int32_t rightMargin;
    std::int32_t lineHeight;
    std::int32_t spacingFactor;
    std::uint32_t justificationChanges;
    std::int16_t firstIndent;
    std::uint16_t fontSize;
    std::uint8_t given;               // KeptLayoutGiven bits
    std::uint8_t tabCount;            // stops in tabStops
    std::uint8_t firstJustification;  // 't' or 'f': the first of the changes
    TabStopPair tabStops[kMaxTabStops];
};

struct KeptLayouts {
    std::uint16_t capacity;  // set by CreateInputBuffer; 0 keeps none, and every application reads its record
    std::uint16_t count;
    std::uint32_t clock;
    KeptLayout entries[kKeptLayoutCount];
};

}  // namespace totalword
