// Line starts: leading-blank indentation, layout switch lines, end markers
// and dot command lines.
#pragma once

#include "body/chunk_reader.h"

namespace totalword {

// At the start of a chunk, after a paragraph end and after an empty line:
// the blank run, then CheckLineMarkers.
CallEnd ProcessLineStart(InputBuffer* input, FilterState& state, ChunkContext& context);

// Right after every line end (and from ProcessLineStart): the marker lines
// and the dot test.
CallEnd CheckLineMarkers(InputBuffer* input, FilterState& state, ChunkContext& context);

}  // namespace totalword
