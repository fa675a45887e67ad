// The layout area and the windowed index of its layout records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "filter/filter_state.h"
#include "filter/input_buffer.h"

namespace totalword {

// Layout numbers: `layoutIndex` always holds the full layout number (also
// for numbers of 200 and above), so a restored prefix names the same layout
// whichever window is loaded; the record of layout n is entry
// n - windowBase - 1 of `layoutPos`.
//
// Answers the file position of the record contents of layout number
// `layoutIndex`. A number without an entry in the loaded window (0, out of
// range, or 200, 400, ...) reads from position 0, like an entry of 0, and
// never reads outside `layoutPos`.
std::uint32_t LayoutRecordPosition(const FilterState& state, std::int16_t layoutIndex);

// The standard conversion of decimal text: leading white space, one sign,
// then digits up to the first other byte or a zero byte; no digits give 0.
std::int32_t DecimalTextValue(const std::uint8_t* text, std::size_t length);

// Searches the file from its beginning, wherever the input stands, for the
// layout area marker, and indexes the first window.
void FindLayoutArea(InputBuffer* input, FilterState& state);

// Scans layout records from the current input position and fills
// `layoutPos` for the window `windowBase` names.
void BuildLayoutIndex(InputBuffer* input, FilterState& state);

// Makes `layoutPos` hold the window that layout number `number` lies in.
void EnsureLayoutWindow(InputBuffer* input, FilterState& state, std::int16_t number);

}  // namespace totalword
