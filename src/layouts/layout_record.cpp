/*
 * Reads one layout record in two passes and reports its settings to the host. The first pass takes
 * indents and tab stops, the second the keywords for alignment, font size and spacing; a carriage
 * return or the end of the input closes either. Values go straight into the filter state, while a
 * LayoutReading notes what this record named, so that indents, font size and spacing it leaves out
 * are not announced. Indents are announced between the passes, tab stops last, and then the input
 * returns to the chunk start.
 */
#include "layouts/layout_record.h"

#include "filter/format.h"
#include "filter/host_routines.h"
#include "layouts/layout_index.h"

namespace totalword {
namespace {

using format::kColumnTwips;

// After FDt; only BL sets the line height, after any other FD value only LD. While unset, both
// count and the later one wins.
enum class LineHeightChoice { kUnset, kBaselines, kLineDensity };

struct LayoutReading {
    int tabCount = 0;
    bool indentsGiven = false;
    bool fontGiven = false;
    bool spacingGiven = false;
    bool justificationSeen = false;
    LineHeightChoice lineHeightChoice = LineHeightChoice::kUnset;
};

// The end of the input ends every loop of a record, so a record cut short
// applies what was read before the end.
bool EndsSection(std::uint16_t b) {
    return b == format::kCarriageReturn || b == KP_END_OF_INPUT;
}

void SkipThroughSemicolon(InputBuffer* input) {
    std::uint16_t b;
    do b = ReadByte(input);
    while (b != ';' && b != KP_END_OF_INPUT);
}

// Digits are not checked: 'A' (65) gives 10, but 'a' (97) gives 42, so a record needs capital
// letters.
std::int32_t HexDigitValue(std::uint8_t digit) {
    const auto signedDigit = static_cast<std::int8_t>(digit);
    return signedDigit < ':' ? signedDigit - '0' : signedDigit - 55;
}

bool IsTabCode(std::uint16_t b) {
    return b == '+' || b == '<' || b == '!' || b == ',' || b == '.';
}

bool IsLayoutCode(std::uint16_t b) {
    return b == '#' || b == '\\' || b == '/' || b == '@' || IsTabCode(b);
}

std::uint16_t TabType(std::uint16_t code) {
    switch (code) {
        case '+': return SO_TAB_LEFT;
        case '<': return SO_TAB_RIGHT;
        case '!': return SO_TAB_CENTRE;
        default: return SO_TAB_DECIMAL;  // ',' and '.
    }
}

// Section 1: layout codes, up to the carriage return or the 30th tab stop.
void ReadLayoutCodes(InputBuffer* input, FilterState& state, LayoutReading& reading) {
    for (;;) {
        const std::uint16_t b = ReadByte(input);
        if (EndsSection(b)) return;
        // tabCount can reach kMaxTabStops, so tabStops needs one slot more for the end entry
        // AnnounceTabStops writes.
        if (reading.tabCount == kMaxTabStops) return;  // the byte just read is dropped
        if (!IsLayoutCode(b)) continue;

        // Positions are signed 16-bit: columns 228 to 255 wrap to negative.
        const auto position = static_cast<std::int16_t>(ReadCodeValue(input) * kColumnTwips);
        switch (b) {
            case '#':
                state.firstIndent = position;
                reading.indentsGiven = true;
                break;
            case '\\':
                // One column is taken off: \0A; gives 10 * 144 - 144 = 1296.
                state.leftMargin = std::int32_t{position} - kColumnTwips;
                reading.indentsGiven = true;
                break;
            case '/':
                // Kept as a distance from the left edge, /46; being 70 * 144 = 10080; ApplyLayout
                // announces the distance from the right edge.
                state.rightMargin = position;
                reading.indentsGiven = true;
                break;
            case '@':
                break;
            default:
                // The code is stored with the position because the tab type and the alignment
                // character are derived from it later.
                state.tabStops[reading.tabCount++] = {static_cast<std::uint16_t>(position), b};
                break;
        }
    }
}

void ApplyJustification(InputBuffer* input, FilterState& state, LayoutReading& reading) {
    reading.justificationSeen = true;
    const std::uint16_t value = ReadByte(input);
    // Only a change of state.justified acts here, and paraAlign spares the host a call for an
    // alignment already in force.
    if (value == 't' && state.justified == 0) {
        if (state.paraAlign != SO_ALIGN_JUSTIFIED) SoParaAlign(state, SO_ALIGN_JUSTIFIED);
        state.justified = 1;
        state.paraAlign = SO_ALIGN_JUSTIFIED;
    } else if (value == 'f' && state.justified == 1) {
        state.justified = 0;
        if (state.paraAlign != SO_ALIGN_LEFT) SoParaAlign(state, SO_ALIGN_LEFT);
        state.paraAlign = SO_ALIGN_LEFT;
    }
    // A ';' read as the value has already closed the keyword; skipping on would swallow the next
    // one.
    if (value != ';') SkipThroughSemicolon(input);
}

// A measure of 0 names no line height: the line height stays as it was and
// the keyword announces no spacing.
void SetLineHeight(FilterState& state, LayoutReading& reading, std::int32_t dividend, std::uint32_t measure) {
    if (measure == 0) return;
    // LD8; gives 144000 / 800 = 180, and BL12; gives 288000 / 1200 = 240. The remainder is
    // dropped.
    state.lineHeight = dividend / static_cast<std::int32_t>(measure);
    reading.spacingGiven = true;
}

// Section 2: keywords, each two capital letters, a value and a ';'.
void ReadLayoutKeywords(InputBuffer* input, FilterState& state, LayoutReading& reading) {
    for (;;) {
        const std::uint16_t b = ReadByte(input);
        if (EndsSection(b)) return;
        if (b == ';') continue;
        if (b == 'F') {
            const std::uint16_t second = ReadByte(input);
            if (second == 'J') {
                ApplyJustification(input, state, reading);
            } else if (second == 'D') {
                const std::uint16_t value = ReadByte(input);
                reading.lineHeightChoice = value == 't' ? LineHeightChoice::kBaselines : LineHeightChoice::kLineDensity;
                if (value != ';') SkipThroughSemicolon(input);
            }
            continue;  // after 'F' any other second byte is dropped
        }
        if (b != 'L' && b != 'B' && b != 'T' && b != 'R') {
            SkipThroughSemicolon(input);
            continue;
        }
        const std::uint16_t second = ReadByte(input);
        // An FD keyword affects only the heights that follow it. The value of a height it rules
        // out is passed over by the skip at the end of the loop.
        if (b == 'L' && second == 'D' && reading.lineHeightChoice != LineHeightChoice::kBaselines) {
            SetLineHeight(state, reading, 144000, ReadMeasure(input));
        } else if (b == 'B' && second == 'L' && reading.lineHeightChoice != LineHeightChoice::kLineDensity) {
            SetLineHeight(state, reading, 288000, ReadMeasure(input));
        } else if (b == 'T' && second == 'S') {
            // The size is whole: TS12.5; gives 1250 / 100 = 12.
            state.fontSize = static_cast<std::uint16_t>(static_cast<std::int32_t>(ReadMeasure(input)) / 100);
            reading.fontGiven = true;
        } else if (b == 'R' && second == 'P') {
            const std::uint32_t measure = ReadMeasure(input);
            if (measure < 2000) {
                // RP1; gives (3 * 100 + 300) * 4 / 10 = 240 and RP0; gives 120. From RP20; upwards
                // the factor stays as it was.
                state.spacingFactor = static_cast<std::int32_t>(((3 * measure + 300) * 4) / 10);
                reading.spacingGiven = true;
            }
        }
        if (second != ';') SkipThroughSemicolon(input);
    }
}

void AnnounceTabStops(FilterState& state, int tabCount) {
    // The end entry marks the length of the list in the state, as the count itself is gone after
    // this layout.
    state.tabStops[tabCount] = {kTabListEnd, kTabListEnd};
    SoTabsBegin(state);
    TabRecord record{};
    for (int i = 0; i < tabCount; ++i) {
        const TabStopPair& stop = state.tabStops[i];
        record.tabType = TabType(stop.code);
        record.alignChar = record.tabType == SO_TAB_DECIMAL ? stop.code : 0;
        record.reserved4 = 0;
        record.reserved6 = 0;
        record.tabPosition = static_cast<std::int16_t>(stop.position);
        SoTabStop(state, record);
    }
    SoTabsEnd(state);
}

}  // namespace

std::int32_t ReadCodeValue(InputBuffer* input) {
    std::uint8_t digits[2] = {0, 0};
    int taken = 0;
    for (;;) {
        const std::uint16_t b = ReadByte(input);
        if (b == ';' || b == KP_END_OF_INPUT) break;
        if (taken == 2) break;  // a third byte ends the value and is dropped
        digits[taken++] = static_cast<std::uint8_t>(b);
    }
    // A code followed directly by ';' has no digits: it names column 0.
    if (taken == 0) return 0;
    // A single digit is read with the byte 0 as its missing second digit.
    return HexDigitValue(digits[0]) * 16 + HexDigitValue(digits[1]);
}

std::uint32_t ReadMeasure(InputBuffer* input) {
    std::uint32_t integerPart = 0;
    std::uint32_t fraction = 0;
    // 0 before the '.', 3 right after it, then one less for each digit kept. At 1 further digits
    // are dropped, so 12.345 gives 1234.
    int fractionCounter = 0;
    std::uint16_t b;
    for (;;) {
        b = ReadByte(input);
        if (b >= '0' && b <= '9') {
            const std::uint32_t digit = b - '0';
            if (fractionCounter == 0) {
                integerPart = integerPart * 10 + digit;
            } else if (fractionCounter >= 2) {
                --fractionCounter;
                fraction = fraction * 10 + digit;
            }
        } else if (b == '.') {
            fractionCounter = 3;
        } else if (b != '-' && b != '+') {
            break;
        }
    }
    // Callers skip through the next ';' afterwards, so consuming this one would cost them the
    // following keyword.
    if (b == ';') UnreadByte(input);
    std::uint32_t result = integerPart * 100;
    if (fractionCounter == 1) result += fraction;
    if (fractionCounter == 2) result += fraction * 10;
    return result;
}

void ApplyLayout(std::int16_t layoutIndex, InputBuffer* input, FilterState& state) {
    LayoutReading reading;
    // Only the first-line indent starts afresh; a margin the record does not name keeps its
    // earlier value.
    state.firstIndent = 0;
    Seek(input, LayoutRecordPosition(state, layoutIndex), KP_SEEK_SET);

    ReadLayoutCodes(input, state, reading);
    if (reading.indentsGiven) {
        SoParaIndents(state, state.leftMargin, SO_PAGE_WIDTH - state.rightMargin, state.firstIndent + state.leftMargin);
    }
    ReadLayoutKeywords(input, state, reading);

    if (reading.fontGiven) SoFontSize(state, state.fontSize);
    if (reading.spacingGiven) {
        // LD8;RP1; gives 240 * 180 / 120 = 360.
        SoParaSpacing(state, (static_cast<std::uint32_t>(state.spacingFactor) *
                              static_cast<std::uint32_t>(state.lineHeight)) / SO_SINGLE_SPACING);
    }
    // Justification does not outlast its layout: a record without FJ returns to left alignment. An
    // FJ of any value was already dealt with during the keyword pass.
    if (!reading.justificationSeen && state.justified == 1) {
        state.justified = 0;
        SoParaAlign(state, SO_ALIGN_LEFT);
        state.paraAlign = SO_ALIGN_LEFT;
    }
    // Announced even when empty, so every layout gives the host a tab list.
    AnnounceTabStops(state, reading.tabCount);
    Seek(input, state.chunkStart, KP_SEEK_SET);
}

}  // namespace totalword
