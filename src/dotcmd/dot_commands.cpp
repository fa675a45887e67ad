#include "dotcmd/dot_commands.h"

#include "filter/host_routines.h"

namespace totalword {
namespace {

constexpr int kThreeDotBytes = 8;

// Shows a byte as read, zero-extended, or 0xFFFF for the end of the input.
void Echo(const FilterState& state, std::uint16_t value) {
    SoEmitCharTyped(state, value);
}

// Matches the capital letter and its small letter, nothing else.
bool IsLetter(std::uint16_t b, char capital) {
    return b == static_cast<std::uint16_t>(capital) || b == static_cast<std::uint16_t>(capital + ('a' - 'A'));
}

bool IsDigit(std::uint16_t b) {
    const auto value = static_cast<std::int16_t>(b);
    return value >= '0' && value <= '9';
}

// Reads the rest of a command word; a byte that is not the next letter is
// consumed without an echo and breaks the word.
bool ReadCommandWord(InputBuffer* input, const FilterState& state, const char* rest) {
    for (; *rest != '\0'; ++rest) {
        const std::uint16_t b = ReadByte(input);
        if (!IsLetter(b, *rest)) return false;
        Echo(state, b);
    }
    return true;
}

// HEAD and FOOT: digits, a terminator and, after O or E, an alignment letter.
std::uint16_t ReadHeaderOrFooter(InputBuffer* input, const FilterState& state) {
    std::uint16_t b = ReadByte(input);
    while (IsDigit(b)) {
        Echo(state, b);
        b = ReadByte(input);
    }
    Echo(state, b);  // the terminator, whatever it is
    if (!IsLetter(b, 'O') && !IsLetter(b, 'E')) return 0;

    const std::uint32_t beforeCandidate = Tell(input);
    const std::uint16_t candidate = ReadByte(input);
    const bool alignmentLetter = IsLetter(candidate, 'L') || IsLetter(candidate, 'R') || IsLetter(candidate, 'C') ||
                                 IsLetter(candidate, 'A') || IsLetter(candidate, 'M');
    if (alignmentLetter) {
        Echo(state, candidate);
    } else {
        Seek(input, beforeCandidate, KP_SEEK_SET);
    }
    if (IsLetter(candidate, 'R')) {
        SoParaAlign(state, SO_ALIGN_RIGHT);
    } else if (IsLetter(candidate, 'C')) {
        SoParaAlign(state, SO_ALIGN_CENTRE);
    } else {
        SoParaAlign(state, SO_ALIGN_LEFT);
    }
    return 0;
}

}  // namespace

std::uint16_t HandleDotLine(InputBuffer* input, FilterState& state) {
    Echo(state, '.');
    Echo(state, '.');
    const std::uint16_t command = ReadByte(input);
    Echo(state, command);

    if (command == '.') {
        for (int i = 0; i < kThreeDotBytes; ++i) Echo(state, ReadByte(input));
        return 0;
    }
    if (IsLetter(command, 'P')) {
        if (ReadCommandWord(input, state, "AGE")) {
            SoEmitSpecial(state, SO_SPECIAL_PAGE_BREAK, SO_SPECIAL_PAGE_BREAK_SUBCODE);
        }
        return 1;
    }
    if (IsLetter(command, 'H') || IsLetter(command, 'F')) {
        if (!ReadCommandWord(input, state, IsLetter(command, 'H') ? "EAD" : "OOT")) return 1;
        return ReadHeaderOrFooter(input, state);
    }
    return 1;
}

}  // namespace totalword
