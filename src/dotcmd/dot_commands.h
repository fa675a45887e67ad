// Dot command lines: PAGE, HEAD, FOOT and the three-dot form.
#pragma once

#include <cstdint>

#include "filter/filter_state.h"
#include "filter/input_buffer.h"

namespace totalword {

// Reads the command after the two dots the caller consumed, echoes it as
// typed text and sends its page or alignment call. Answers 1 when the rest
// of the line is typed text, else 0.
std::uint16_t HandleDotLine(InputBuffer* input, FilterState& state);

}  // namespace totalword
