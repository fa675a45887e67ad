#include "writers/support.h"

#include <bit>
#include <cstring>
#include <ostream>

namespace totalword::writers {

using namespace totalword::reader;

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

// The first byte of the set in [at, end), or end, for a set of N bytes on
// a little-endian machine: eight bytes tested at a time, the last few in
// the word that ends the text (which starts at `begin`; the bytes before
// them masked off), the first marked byte of a word its lowest mark. A
// text of fewer than eight bytes is looked up byte by byte. (Apart from
// AppendMarking, so that every writer shares one copy for each size.)
template <std::size_t N>
const char* FindMarkedByWords(const char* begin, const char* at, const char* end, const ByteSet& marked) {
    std::array<std::uint64_t, N> words;
    for (std::size_t k = 0; k < N; ++k) words[k] = marked.words[k];
    while (end - at >= 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        if (const std::uint64_t bits = MarkedBits(word, words); bits != 0) return at + std::countr_zero(bits) / 8;
        at += 8;
    }
    if (at == end) return end;
    if (end - begin < 8) {
        while (at != end && !marked[static_cast<unsigned char>(*at)]) ++at;
        return at;
    }
    const auto left = static_cast<unsigned>(end - at);  // 1 to 7
    std::uint64_t word;
    std::memcpy(&word, end - 8, 8);
    const std::uint64_t bits = MarkedBits(word, words) & (~std::uint64_t{0} << (8 * (8 - left)));
    return bits != 0 ? end - 8 + std::countr_zero(bits) / 8 : end;
}

// The same by a lookup per byte, eight lookups to a branch while the
// bytes are plain: for larger sets.
inline const char* FindMarkedLookedUp(const char* at, const char* end, const ByteSet& marked) {
    while (end - at >= 8) {
        const auto* u = reinterpret_cast<const unsigned char*>(at);
        const auto in = [&](int i) { return static_cast<unsigned>(marked[u[i]]); };
        if ((in(0) | in(1) | in(2) | in(3) | in(4) | in(5) | in(6) | in(7)) != 0) break;
        at += 8;
    }
    while (at != end && !marked[static_cast<unsigned char>(*at)]) ++at;
    return at;
}

const char* FindMarked(const char* begin, const char* at, const char* end, const ByteSet& marked) {
    if constexpr (std::endian::native == std::endian::little) {
        static_assert(ByteSet::kWordTestMost == 7, "a case for every small set");
        switch (marked.count) {
            case 0: return end;
            case 1: return FindMarkedByWords<1>(begin, at, end, marked);
            case 2: return FindMarkedByWords<2>(begin, at, end, marked);
            case 3: return FindMarkedByWords<3>(begin, at, end, marked);
            case 4: return FindMarkedByWords<4>(begin, at, end, marked);
            case 5: return FindMarkedByWords<5>(begin, at, end, marked);
            case 6: return FindMarkedByWords<6>(begin, at, end, marked);
            case 7: return FindMarkedByWords<7>(begin, at, end, marked);
            default: break;
        }
    }
    return FindMarkedLookedUp(at, end, marked);
}
}  // namespace detail

bool FlushOutput(std::ostream& out, const char* what, std::string& error) {
    out.flush();
    if (out) return true;
    error = std::string("writing ") + what + " failed";
    return false;
}

const char* furnitureKindName(FurnitureKind kind) { return kind == FurnitureKind::Header ? "header" : "footer"; }

const char* furniturePagesName(FurniturePages pages) {
    switch (pages) {
        case FurniturePages::Odd: return "odd";
        case FurniturePages::Even: return "even";
        case FurniturePages::All: break;
    }
    return "all";
}

const char* alignmentName(Alignment alignment) {
    switch (alignment) {
        case Alignment::Right: return "right";
        case Alignment::Centre: return "centre";
        case Alignment::Justified: return "justified";
        case Alignment::Left: break;
    }
    return "left";
}

}  // namespace totalword::writers
