// The records KpAllocProc has handed out and KpFreeProc has not yet
// released: the module's only mutable global state. KpFreeProc releases a
// reference only when it is one of them, so a second release, an address
// inside a record, a host's own buffer or null do nothing. Only those two
// entry points touch the set; no reading path does.
#pragma once

#include "filter/filter_state.h"

namespace totalword {

// A new record, every byte zero, entered in the set; null when memory is
// short.
FilterState* AllocateLiveRecord();

// Releases the record when the set holds it; any other reference is left
// alone.
void ReleaseLiveRecord(FilterState* state);

}  // namespace totalword
