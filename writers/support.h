// What the writers share: escaping by a byte set, flushing with a message,
// the empty headers and footers a document starts with, and the names of
// alignments and header and footer settings as the outputs and info spell them.
#pragma once

#include <array>
#include <bit>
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
// The high bit of each byte of `word` that is in the set (of N bytes):
// a byte equal to b is a zero byte of v = word ^ b*0x01.., and
// ((v & 0x7F..) + 0x7F..) | v has the high bit of a byte clear exactly
// when the byte is zero (no carry crosses from one byte to the next).
template <std::size_t N>
inline std::uint64_t MarkedBits(std::uint64_t word, const std::array<std::uint64_t, N>& words) {
    constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Fu;
    std::uint64_t unmarked = ~std::uint64_t{0};
    for (std::size_t k = 0; k < N; ++k) {
        const std::uint64_t v = word ^ words[k];
        unmarked &= ((v & kLowBits) + kLowBits) | v;
    }
    return ~unmarked & ~kLowBits;
}

// AppendMarking for a set of N bytes, on a little-endian machine: the text
// is tested eight bytes at a time, its last few bytes in the word that ends
// the text (the bytes before them masked off), and the first marked byte
// of a word found from the word's lowest mark. A text of fewer than eight
// bytes is looked up byte by byte.
template <std::size_t N, typename Mark>
void AppendMarkingByWords(std::string& out, std::string_view text, const ByteSet& marked, Mark& mark) {
    std::array<std::uint64_t, N> words;
    for (std::size_t k = 0; k < N; ++k) words[k] = marked.words[k];
    const char* at = text.data();
    const char* const end = at + text.size();
    const char* plain = at;
    while (true) {
        const char* found = end;
        while (end - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, at, 8);
            if (const std::uint64_t bits = MarkedBits(word, words); bits != 0) {
                found = at + std::countr_zero(bits) / 8;
                break;
            }
            at += 8;
        }
        if (found == end && at != end) {
            const auto left = static_cast<unsigned>(end - at);  // 1 to 7
            if (text.size() >= 8) {
                std::uint64_t word;
                std::memcpy(&word, end - 8, 8);
                const std::uint64_t bits = MarkedBits(word, words) & (~std::uint64_t{0} << (8 * (8 - left)));
                if (bits != 0) found = end - 8 + std::countr_zero(bits) / 8;
            } else {
                found = at;
                while (found != end && !marked[static_cast<unsigned char>(*found)]) ++found;
            }
        }
        out.append(plain, static_cast<std::size_t>(found - plain));
        if (found == end) return;
        mark(out, *found);
        at = plain = found + 1;
    }
}
}  // namespace detail

// text on the end of out, each byte of `marked` written by mark(out, byte)
// instead; the bytes between go in whole. A small set is looked for in
// words of eight bytes (above); a larger one by a lookup per byte, eight
// lookups to a branch while the bytes are plain.
template <typename Mark>
void AppendMarking(std::string& out, std::string_view text, const ByteSet& marked, Mark mark) {
    if constexpr (std::endian::native == std::endian::little) {
        switch (marked.count) {
            case 0: out.append(text); return;
            case 1: return detail::AppendMarkingByWords<1>(out, text, marked, mark);
            case 2: return detail::AppendMarkingByWords<2>(out, text, marked, mark);
            case 3: return detail::AppendMarkingByWords<3>(out, text, marked, mark);
            case 4: return detail::AppendMarkingByWords<4>(out, text, marked, mark);
            case 5: return detail::AppendMarkingByWords<5>(out, text, marked, mark);
            case 6: return detail::AppendMarkingByWords<6>(out, text, marked, mark);
            case 7: return detail::AppendMarkingByWords<7>(out, text, marked, mark);
            default: break;
        }
        static_assert(ByteSet::kWordTestMost == 7, "a case for every small set");
    }
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end) {
        const char* plain = at;
        while (end - at >= 8) {
            const auto* u = reinterpret_cast<const unsigned char*>(at);
            const auto in = [&](int i) { return static_cast<unsigned>(marked[u[i]]); };
            if ((in(0) | in(1) | in(2) | in(3) | in(4) | in(5) | in(6) | in(7)) != 0) break;
            at += 8;
        }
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
