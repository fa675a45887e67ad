#include "entry/live_records.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace totalword {
namespace {

// A record and, in front of it, its link in the set: the record itself
// stays exactly as its layout says, every byte zero when it is handed out.
// The set needs no memory of its own beyond the buckets, so a record still
// costs one allocation.
struct LiveBlock {
    LiveBlock* next;  // the next block of the same bucket
    FilterState record;
};

// A power of two; chains stay short for any number of documents open at
// once that a host can hold (a chain is walked only by KpAllocProc and
// KpFreeProc, once per document each).
constexpr unsigned kBucketBits = 10;
constexpr std::size_t kBucketCount = std::size_t{1} << kBucketBits;

// Documents are opened and released on many threads side by side: every
// look at the buckets holds this lock.
constinit std::mutex liveLock;
constinit LiveBlock* buckets[kBucketCount] = {};

// Only the reference's value is looked at, never what it points to.
std::size_t BucketOf(const FilterState* state) {
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(state));
    return static_cast<std::size_t>(((address >> 4) * 0x9E3779B97F4A7C15ull) >> (64 - kBucketBits));
}

}  // namespace

FilterState* AllocateLiveRecord() {
    auto* block = static_cast<LiveBlock*>(std::calloc(1, sizeof(LiveBlock)));
    if (block == nullptr) return nullptr;
    FilterState* state = &block->record;
    const std::lock_guard<std::mutex> hold(liveLock);
    LiveBlock*& head = buckets[BucketOf(state)];
    block->next = head;
    head = block;
    return state;
}

void ReleaseLiveRecord(FilterState* state) {
    if (state == nullptr) return;
    LiveBlock* found = nullptr;
    {
        const std::lock_guard<std::mutex> hold(liveLock);
        // Taken out of the set before it is freed, so that an allocation on
        // another thread that reuses the address enters a block of its own.
        for (LiveBlock** link = &buckets[BucketOf(state)]; *link != nullptr; link = &(*link)->next) {
            if (&(*link)->record == state) {
                found = *link;
                *link = found->next;
                break;
            }
        }
    }
    std::free(found);
}

}  // namespace totalword
