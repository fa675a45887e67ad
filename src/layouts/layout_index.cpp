#include "layouts/layout_index.h"

#include <cstring>

#include "layouts/layout_grammar.h"

namespace totalword {
namespace {

using layout_grammar::kAreaEnd;
using layout_grammar::kLastLayoutNumber;
constexpr std::uint8_t kPlus = layout_grammar::kMarkerPlus;
constexpr std::string_view kLetters = layout_grammar::kRecordLetters;
// The search below spells out its three plus signs.
static_assert(layout_grammar::kMarkerPlusSigns == 3);

// A read at the end of the input stands in texts as the byte 0xFF.
std::uint8_t TextByte(std::uint16_t value) {
    return static_cast<std::uint8_t>(value);
}

// Answers the last read itself, so a caller can tell that it met the end.
std::uint16_t ReadText(InputBuffer* input, std::uint8_t* text, std::size_t length) {
    std::uint16_t b = 0;
    for (std::size_t i = 0; i < length; ++i) {
        b = ReadByte(input);
        text[i] = TextByte(b);
    }
    return b;
}

}  // namespace

std::int32_t DecimalTextValue(const std::uint8_t* text, std::size_t length) {
    return layout_grammar::DecimalTextValue(text, length);
}

std::uint32_t LayoutRecordPosition(const FilterState& state, std::int16_t layoutIndex) {
    const int entry = layoutIndex - state.windowBase - 1;
    if (entry < 0 || entry >= kLayoutWindowSize) return 0;
    return state.layoutPos[entry];
}

void FindLayoutArea(InputBuffer* input, FilterState& state) {
    const char* marker = state.markerTable->entries[kMarkerLayoutArea];
    // A record opened again finds its input wherever the last reading left
    // it; the search still starts at the beginning of the file. Only an
    // input that has moved is sought back, so a fresh document's first read
    // costs no host seek.
    if (Tell(input) != 0) Seek(input, 0, KP_SEEK_SET);
    for (;;) {
        std::uint16_t b = ReadThrough(input, kPlus);  // other bytes start nothing
        if (b == KP_END_OF_INPUT) break;
        if ((b = ReadByte(input)) != kPlus) {
            if (b == KP_END_OF_INPUT) break;
            continue;
        }
        if ((b = ReadByte(input)) != kPlus) {
            if (b == KP_END_OF_INPUT) break;
            continue;
        }
        std::uint8_t name[layout_grammar::kAreaNameLength];
        const std::uint16_t last = ReadText(input, name, sizeof name);
        if (std::memcmp(name, marker, sizeof name) == 0) break;
        // Every further read would meet the end again, at a host read each.
        if (last == KP_END_OF_INPUT) break;
    }
    // Once the area is known, every window's scan starts at its beginning:
    // a scan from there meets every record of every window, and never takes
    // the document's body text for layout records.
    const std::uint32_t areaStart = Tell(input);
    for (std::uint32_t& start : state.windowStart) start = areaStart;
    BuildLayoutIndex(input, state);
}

void BuildLayoutIndex(InputBuffer* input, FilterState& state) {
    const std::int32_t base = state.windowBase;
    std::memset(state.layoutPos, 0, sizeof state.layoutPos);
    for (;;) {
        const std::uint16_t b = ReadByte(input);
        if (b == kLetters[0]) {
            if (ReadByte(input) != kLetters[1]) continue;
            if (ReadByte(input) != kLetters[2]) continue;
            ReadByte(input);  // separator
            std::uint8_t number[layout_grammar::kRecordNumberLength];
            std::uint8_t tag[layout_grammar::kRecordTagLength];
            ReadText(input, number, sizeof number);
            ReadText(input, tag, sizeof tag);
            const auto n = static_cast<std::int16_t>(DecimalTextValue(number, sizeof number));
            if (n > kLastLayoutNumber) break;
            const std::int32_t entry = n - base - 1;
            const bool hasEntry = entry >= 0 && entry < kLayoutWindowSize;
            const bool layoutRecord =
                std::memcmp(tag, state.markerTable->entries[kMarkerLayoutRecordTag], sizeof tag) == 0;
            if (layoutRecord && n < base + kLayoutWindowSize && hasEntry) {
                state.layoutPos[entry] = Tell(input);
            } else if (hasEntry && state.layoutPos[entry] == 0) {
                state.layoutPos[entry] = state.layoutPos[0];
            }
            continue;
        }
        if (b == kAreaEnd || b == KP_END_OF_INPUT) break;
    }
}

void EnsureLayoutWindow(InputBuffer* input, FilterState& state, std::int16_t number) {
    if (state.windowBase <= number && number < state.windowBase + kLayoutWindowSize) return;
    if (number >= kLayoutWindowSize * kWindowCount) return;
    const int window = number < kLayoutWindowSize ? 0 : number / kLayoutWindowSize;
    Seek(input, state.windowStart[window], 0);
    state.windowBase = static_cast<std::int16_t>(window * kLayoutWindowSize);
    BuildLayoutIndex(input, state);
}

}  // namespace totalword
