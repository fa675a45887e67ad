#include "body/line_starts.h"

#include <cstring>

#include "dotcmd/dot_commands.h"
#include "filter/format.h"
#include "filter/host_routines.h"
#include "layouts/layout_index.h"
#include "layouts/layout_record.h"

namespace totalword {
namespace {

// The switch and layouts-follow markers are all of one length; the shorter
// layouts-start marker is matched on its own length.
constexpr std::size_t kMarkerLength = format::kLayoutSwitch.size();
constexpr std::size_t kLayoutsStartLength = format::kLayoutsStart.size();
static_assert(format::kFormatSwitch.size() == kMarkerLength && format::kLayoutsFollow.size() == kMarkerLength);

// Marker texts end at their first zero byte, so a zero byte among the line's
// bytes matches no marker.
bool MarkerMatches(const std::uint8_t* line, const FilterState& state, int entry, std::size_t length) {
    return std::strncmp(reinterpret_cast<const char*>(line), state.markerTable->entries[entry], length) == 0;
}

// Layout switch echoes reach the host sign-extended from 8 bits: bytes 128
// to 255 arrive as 0xFF80 to 0xFFFF.
void EchoSignExtended(const FilterState& state, std::uint8_t byte) {
    SoEmitCharTyped(state, static_cast<std::uint16_t>(static_cast<std::int8_t>(byte)));
}

// The dot test: two dots start a dot command line.
void TestForDotLine(InputBuffer* input, FilterState& state, ChunkContext& context) {
    const std::uint32_t q = Tell(input);
    const std::uint16_t next = ReadByte(input);
    if (static_cast<std::uint8_t>(context.current) == '.' && next == '.') {
        if (HandleDotLine(input, state) != 0) context.typedMode = true;
        context.current = ReadByte(input);
    } else {
        Seek(input, q, KP_SEEK_SET);
    }
}

// "..LAYOUT" or "..TWFMT " and a three-digit layout number.
CallEnd SwitchLayout(InputBuffer* input, FilterState& state, ChunkContext& context, const std::uint8_t* marker) {
    for (std::size_t i = 0; i < kMarkerLength; ++i) EchoSignExtended(state, marker[i]);

    std::uint8_t number[3];
    for (std::uint8_t& digit : number) digit = static_cast<std::uint8_t>(ReadByte(input));
    for (std::uint8_t digit : number) {
        if (digit == 0) break;
        EchoSignExtended(state, digit);
    }
    // `layoutIndex` holds the full layout number (see layout_index.h).
    state.layoutIndex = static_cast<std::int16_t>(DecimalTextValue(number, sizeof number));

    std::uint16_t b;
    do b = ReadByte(input);
    while (b != format::kLineFeed && b != KP_END_OF_INPUT);
    state.chunkStart = Tell(input);

    EnsureLayoutWindow(input, state, state.layoutIndex);
    if (SoBreak(state, SO_BREAK_PARAGRAPH)) {
        if (Tell(input) != state.chunkStart) Seek(input, state.chunkStart, KP_SEEK_SET);  // after a rescan
        return KP_OK;
    }
    ApplyLayout(state.layoutIndex, input, state);
    context.current = ReadByte(input);
    TestForDotLine(input, state, context);
    return kGoOn;
}

}  // namespace

CallEnd ProcessLineStart(InputBuffer* input, FilterState& state, ChunkContext& context) {
    if (context.current == ' ') {
        std::int16_t indent = 0;
        for (;;) {
            context.current = ReadByte(input);
            if (context.current != ' ') break;
            indent = static_cast<std::int16_t>(indent + format::kColumnTwips);
            // Against the left margin unsigned (a negative margin lets no blank
            // through), against the first-line indent signed.
            const bool beyondLeftMargin = static_cast<std::uint32_t>(std::int32_t{indent}) >
                                          static_cast<std::uint32_t>(state.leftMargin);
            if (beyondLeftMargin && indent > state.firstIndent) SoEmitChar(state, ' ');
        }
    }
    return CheckLineMarkers(input, state, context);
}

CallEnd CheckLineMarkers(InputBuffer* input, FilterState& state, ChunkContext& context) {
    // Every marker and the dot test start with a dot: any other line start
    // needs no look-ahead at all.
    if (static_cast<std::uint8_t>(context.current) != '.') return kGoOn;
    const std::uint32_t p = Tell(input);
    std::uint8_t line[kMarkerLength + 1] = {};
    line[0] = static_cast<std::uint8_t>(context.current);
    for (std::size_t i = 1; i < kMarkerLength; ++i) line[i] = static_cast<std::uint8_t>(ReadByte(input));

    if (MarkerMatches(line, state, kMarkerLayoutSwitch, kMarkerLength) ||
        MarkerMatches(line, state, kMarkerFormatSwitch, kMarkerLength)) {
        return SwitchLayout(input, state, context, line);
    }
    if (MarkerMatches(line, state, kMarkerLayoutsFollow, kMarkerLength) ||
        MarkerMatches(line, state, kMarkerLayoutsStart, kLayoutsStartLength)) {
        SoBreak(state, SO_BREAK_END_OF_DOCUMENT);
        return KP_OK;
    }
    Seek(input, p, KP_SEEK_SET);
    TestForDotLine(input, state, context);
    return kGoOn;
}

}  // namespace totalword
