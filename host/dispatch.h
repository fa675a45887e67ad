// The routine dispatch: the one place where the filter's numbered host
// routine calls become calls of the typed Listener interface.
//
// Each of the 14 routine slots the filter calls gets a routine of exactly the
// slot's type. The routines keep no state of their own: what they reach
// travels in the two user words (the low and the high 32 bits of an
// address), so documents read side by side, each with its own listener,
// never meet. The words lead either
//
//   * to the listener itself (InstallListener), or
//   * to a DispatchRecord owned by the driver (InstallRecord): the routines
//     load the listener from the record, and the SoBreak routine notes the
//     end of the document there before the listener hears of it. A driver
//     learns of the end this way without a listener of its own between the
//     dispatch and the host's. Only here is a listener's direct character
//     routine (Listener::directEmitChar) installed in slot 1: it receives
//     the record's user words and finds its listener through the record.
#pragma once

#include <cstdint>
#include <span>

#include "host/listener.h"
#include "host/module.h"
#include "totalword/totalword.h"

namespace totalword::host {

struct UserWords {
    std::uint32_t word1;  // low 32 bits of the address
    std::uint32_t word2;  // high 32 bits (0 where addresses have 32 bits)
};

namespace detail {

inline UserWords WordsOf(const void* address) {
    const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
    return UserWords{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
}

inline std::uintptr_t AddressOf(std::uint32_t word1, std::uint32_t word2) {
    return static_cast<std::uintptr_t>((static_cast<std::uint64_t>(word2) << 32) | word1);
}

}  // namespace detail

// What the user words lead to when the driver keeps a record of its own:
// one per document, owned by its driver, alive as long as the routines
// installed with it can be called.
struct DispatchRecord {
    Listener* listener = nullptr;  // every routine call goes to it
    bool ended = false;            // the filter sent SoBreak kind 2 (the driver clears it)
};

inline UserWords UserWordsFor(Listener* listener) {
    return detail::WordsOf(listener);
}
inline Listener* ListenerFromUserWords(std::uint32_t word1, std::uint32_t word2) {
    return reinterpret_cast<Listener*>(detail::AddressOf(word1, word2));
}

inline UserWords UserWordsFor(DispatchRecord* record) {
    return detail::WordsOf(record);
}
// The record the user words of InstallRecord lead to; a direct character
// routine finds its listener as RecordFromUserWords(user1, user2)->listener.
inline DispatchRecord* RecordFromUserWords(std::uint32_t word1, std::uint32_t word2) {
    return reinterpret_cast<DispatchRecord*>(detail::AddressOf(word1, word2));
}

// One routine of the dispatch and the slot it belongs in.
struct RoutineBinding {
    std::uint16_t slot;
    KpProc routine;
    const char* name;
};

// The 14 routines for user words that lead to the listener, in slot order.
std::span<const RoutineBinding> ListenerRoutines();
// The 14 routines for user words that lead to a DispatchRecord, in slot
// order (slot 1 holds the generic one).
std::span<const RoutineBinding> RecordRoutines();

// Installs every routine of ListenerRoutines() with KpSetSoRtn and the
// listener's user words with KpSetUser. Call it after KpLocalUp, which resets
// every slot. Every call goes through the listener's virtual members (a
// direct character routine is not used: it expects a record's words).
void InstallListener(const Entries& entries, FilterState* state, Listener& listener);

// Installs every routine of RecordRoutines() with KpSetSoRtn, in slot 1 the
// direct routine of record.listener when it offers one, and the record's
// user words with KpSetUser. Call it after KpLocalUp; the record must
// outlive every call of the routines.
void InstallRecord(const Entries& entries, FilterState* state, DispatchRecord& record);

// Makes listener the record's listener, and installs in slot 1 the routine
// it needs (its direct routine or the generic one) when that differs from
// the one the last listener needed. Call it between reads.
void SetRecordListener(const Entries& entries, FilterState* state, DispatchRecord& record, Listener& listener);

}  // namespace totalword::host
