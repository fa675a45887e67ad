// Layout records: reading one layout's codes and keywords, keeping what it
// said, and announcing its settings to the host.
#pragma once

#include <cstdint>

#include "filter/filter_state.h"
#include "filter/input_buffer.h"

namespace totalword {

// Applies layout `layoutIndex`: updates the paragraph settings of `state`
// from its record, announces them and leaves the input at `chunkStart`. A
// record read before over the same input buffer is applied from what the
// buffer kept of it (filter/kept_layouts.h), with the same settings and
// calls and no host file operation; any other is read (and then kept).
void ApplyLayout(std::int16_t layoutIndex, InputBuffer* input, FilterState& state);

// A decimal measure in hundredths ("12.5" gives 1250). The byte that ends it
// is consumed, except a ';', which is put back.
std::uint32_t ReadMeasure(InputBuffer* input);

// The value of a layout code: up to two hexadecimal digits, which a ';' may
// end early; a third byte that is not ';' is dropped. Answers the column.
std::int32_t ReadCodeValue(InputBuffer* input);

}  // namespace totalword
