// The chunk reader: ReadChunk, behind every KpStreamRead call, turns the
// body bytes of one chunk into host routine calls.
//
// Host file operations of a chunk start: none, when the layout it applies
// again is one whose record this input buffer has read and kept (the
// usual case: the layout of the chunk before). Otherwise, as for the first
// chunk of a document, the record is read: a seek to it when it lies
// outside the window, a read and a tell per window of the record, and a
// seek back to the chunk's start when that lies outside the window the
// reading left. A record is not kept when a host read or seek failed while
// it was read, and at most kKeptLayoutCount are kept at once. (Before the
// records were kept, every chunk start read its record: in a document with
// its layout area at the end, two seeks, two reads and two tells; in one
// without a layout area, the body from position 0 up to the record's end,
// often the whole file.)
#pragma once

#include <cstdint>

#include "filter/filter_state.h"
#include "filter/input_buffer.h"

namespace totalword {

// The working values of one KpStreamRead call; nothing of it survives the
// call.
struct ChunkContext {
    std::uint16_t current = 0;   // the byte being handled, or KP_END_OF_INPUT
    bool typedMode = false;      // text goes to SoEmitCharTyped
    bool textShown = false;      // text shown since the last paragraph end or empty line
    std::int16_t tabCount = 0;   // tabs since the last line end or paragraph end
    bool atLineStart = true;     // the next pass starts with ProcessLineStart
    bool reuseCurrent = false;   // the next pass handles `current` again
};

// kGoOn: the call goes on. Any other value: the call of KpStreamRead ends
// with it. (A plain number, so that it travels in a register.)
using CallEnd = std::uint32_t;
inline constexpr CallEnd kGoOn = 0x10000;

// Reads one chunk: from the chunk start (or the document's start) to the
// first break the host stops at, an end marker or the end of the input.
// Answers KP_OK at a stop or an end marker, KP_END_OF_INPUT at the end of
// the input; either end has sent SoBreak(SO_BREAK_END_OF_DOCUMENT, 0) first
// unless the host stopped at a break.
std::uint16_t ReadChunk(InputBuffer* input, FilterState& state);

}  // namespace totalword
