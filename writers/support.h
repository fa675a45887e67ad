// What the writers share: escaping by a byte set, flushing with a message,
// the empty headers and footers a document starts with, and the names of
// alignments and header and footer settings as the outputs and info spell them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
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
// The first word of eight bytes from `at` with a byte of the set (of N
// bytes) in it, or the place where fewer than eight are left. A byte equal
// to b is a zero byte of word ^ b*0x01.., and (v - 0x01..) & ~v & 0x80.. is
// nonzero exactly when v has a zero byte.
template <std::size_t N>
const char* SkipPlainWords(const char* at, const char* end, const ByteSet& set) {
    constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    std::array<std::uint64_t, N> words;
    for (std::size_t k = 0; k < N; ++k) words[k] = set.words[k];
    while (end - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        std::uint64_t found = 0;
        for (std::size_t k = 0; k < N; ++k) {
            const std::uint64_t v = word ^ words[k];
            found |= (v - kEveryByte) & ~v;
        }
        if ((found & kHighBits) != 0) break;
        at += 8;
    }
    return at;
}

// The same by a lookup per byte, eight lookups to a branch: for larger sets.
inline const char* SkipPlainLookedUp(const char* at, const char* end, const ByteSet& set) {
    while (end - at >= 8) {
        const auto* u = reinterpret_cast<const unsigned char*>(at);
        const auto in = [&](int i) { return static_cast<unsigned>(set[u[i]]); };
        if ((in(0) | in(1) | in(2) | in(3) | in(4) | in(5) | in(6) | in(7)) != 0) break;
        at += 8;
    }
    return at;
}

inline const char* SkipPlain(const char* at, const char* end, const ByteSet& set) {
    switch (set.count) {
        case 0: return end;
        case 1: return SkipPlainWords<1>(at, end, set);
        case 2: return SkipPlainWords<2>(at, end, set);
        case 3: return SkipPlainWords<3>(at, end, set);
        case 4: return SkipPlainWords<4>(at, end, set);
        case 5: return SkipPlainWords<5>(at, end, set);
        case 6: return SkipPlainWords<6>(at, end, set);
        case 7: return SkipPlainWords<7>(at, end, set);
        default: return SkipPlainLookedUp(at, end, set);
    }
}
static_assert(ByteSet::kWordTestMost == 7, "SkipPlain has a case for every small set");
}  // namespace detail

// text on the end of out, each byte of `marked` written by mark(out, byte)
// instead; the bytes between go in whole. The plain bytes are passed over
// eight at a time (a word test for a small set, else eight lookups and one
// branch), then one at a time up to the marked byte.
template <typename Mark>
void AppendMarking(std::string& out, std::string_view text, const ByteSet& marked, Mark mark) {
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end) {
        const char* plain = at;
        at = detail::SkipPlain(at, end, marked);
        while (at != end && !marked[static_cast<unsigned char>(*at)]) ++at;
        out.append(plain, static_cast<std::size_t>(at - plain));
        if (at == end) break;
        mark(out, *at++);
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
