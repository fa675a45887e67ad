// What the writers share: escaping by a byte set, flushing with a message,
// the empty headers and footers a document starts with, and the names of
// alignments and header and footer settings as the outputs and info spell them.
#pragma once

#include <array>
#include <iosfwd>
#include <string>
#include <string_view>

#include "reader/model.h"

namespace totalword::writers {

// The bytes an output writes otherwise than as they are (its escapes).
using ByteSet = std::array<bool, 256>;
constexpr ByteSet ByteSetOf(std::string_view bytes) {
    ByteSet set{};
    for (const char c : bytes) set[static_cast<unsigned char>(c)] = true;
    return set;
}

// text on the end of out, each byte of `marked` written by mark(out, byte)
// instead; the bytes between go in whole. The plain bytes are looked for
// eight at a time (eight lookups, one branch), then one at a time.
template <typename Mark>
void AppendMarking(std::string& out, std::string_view text, const ByteSet& marked, Mark mark) {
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
