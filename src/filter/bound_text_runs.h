// The character routine's call site for a filter built into its host with
// the text bound at compile time (TOTALWORD_BOUND_TEXT_RUNS): the host then
// takes a window's run of text bytes in one call instead of one routine call
// per byte. The loadable module is built without it and calls the routine in
// slot 1 once per byte, which is its contract with every host.
#pragma once

#include <cstdint>

#include "totalword/totalword.h"

namespace totalword {

#if defined(TOTALWORD_BOUND_TEXT_RUNS)
// Defined by the host the filter is linked into: shows the bytes from begin
// up to the first one below 32 (the byte at end is one: the 0 a refill puts
// after the window), exactly as calling routine (the one in slot 1) once
// for each of them, in order, with the user words, would; answers where it
// stopped.
const std::uint8_t* EmitBoundWindowText(SoEmitCharProc routine, const std::uint8_t* begin, const std::uint8_t* end,
                                        std::uint32_t user1, std::uint32_t user2);
#endif

}  // namespace totalword
