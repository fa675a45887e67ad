// What the writers share: escaping by a byte set, flushing with a message,
// the empty headers and footers a document starts with, and the names of
// alignments and header and footer settings as the outputs and info spell them.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "reader/model.h"

namespace totalword::writers {

// The bytes an output writes otherwise than as they are (its escapes): a
// table by byte, and the bytes themselves while they are few enough to be
// looked for in words of eight (AppendMarking).
struct ByteSet {
    static constexpr std::size_t kWordTestMost = 7;  // more bytes: a table lookup per byte is cheaper
    std::array<bool, 256> table{};
    std::array<std::uint64_t, kWordTestMost> words{};  // each byte of the set in all eight bytes of a word
    std::size_t count = 0;                             // of distinct bytes in the set
    constexpr bool operator[](unsigned char c) const { return table[c]; }
};
constexpr ByteSet ByteSetOf(std::string_view bytes) {
    ByteSet set{};
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (set.table[byte]) continue;
        set.table[byte] = true;
        if (set.count < ByteSet::kWordTestMost) set.words[set.count] = 0x0101010101010101u * byte;
        ++set.count;
    }
    return set;
}

namespace detail {
// The first byte of the set in [at, end) of the text that starts at
// `begin`, or end (support.cpp: one copy for every writer).
const char* FindMarked(const char* begin, const char* at, const char* end, const ByteSet& marked);
}  // namespace detail

// text on the end of out, each byte of `marked` written by mark(out, byte)
// instead; the bytes between go in whole. A small set is looked for in
// words of eight bytes, a larger one by a lookup per byte (detail::FindMarked).
template <typename Mark>
void AppendMarking(std::string& out, std::string_view text, const ByteSet& marked, Mark mark) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* at = begin;
    while (true) {
        const char* const found = detail::FindMarked(begin, at, end, marked);
        out.append(at, static_cast<std::size_t>(found - at));
        if (found == end) return;
        mark(out, *found);
        at = found + 1;
    }
}

// Flushes out; false, with `error` naming what was written, when the
// stream has failed.
bool FlushOutput(std::ostream& out, const char* what, std::string& error);

// No header or footer: what a document has until its first HEAD or FOOT line.
inline const reader::PageFurniture kNoFurniture{};

// The headers and footers in force as the reader tells them (its sinks'
// furnitureLine), and a count that changes whenever they do.
struct FurnitureInForce {
    const reader::PageFurniture* lines = &kNoFurniture;
    unsigned version = 0;

    void take(const reader::PageFurniture& inForce) {
        lines = &inForce;
        ++version;
    }
};

const char* furnitureKindName(reader::FurnitureKind kind);    // "header", "footer"
const char* furniturePagesName(reader::FurniturePages pages);  // "odd", "even", "all"
const char* alignmentName(reader::Alignment alignment);        // "left", "right", "centre", "justified"

}  // namespace totalword::writers
