// The routine dispatch: the one place where the filter's numbered host
// routine calls become calls of the typed Listener interface.
//
// Each of the 14 routine slots the filter calls gets a routine of exactly the
// slot's type. The listener travels in the two user words (the low and the
// high 32 bits of its address), so the routines keep no state of their own:
// documents read side by side, each with its own listener, never meet.
#pragma once

#include <cstdint>
#include <span>

#include "host/listener.h"
#include "host/module.h"
#include "totalword/totalword.h"

namespace totalword::host {

struct UserWords {
    std::uint32_t word1;  // low 32 bits of the listener's address
    std::uint32_t word2;  // high 32 bits (0 where addresses have 32 bits)
};

UserWords UserWordsFor(Listener* listener);
Listener* ListenerFromUserWords(std::uint32_t word1, std::uint32_t word2);

// One routine of the dispatch and the slot it belongs in.
struct RoutineBinding {
    std::uint16_t slot;
    KpProc routine;
    const char* name;
};

// The 14 routines, in slot order.
std::span<const RoutineBinding> ListenerRoutines();

// Installs every routine of ListenerRoutines() with KpSetSoRtn and the
// listener's user words with KpSetUser. Call it after KpLocalUp, which resets
// every slot.
void InstallListener(const Entries& entries, FilterState* state, Listener& listener);

}  // namespace totalword::host
