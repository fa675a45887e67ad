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

// The record's reading: what it says goes into `layout`; nothing is
// announced and no setting of the state changes while it is read.
struct LayoutReading {
    KeptLayout& layout;
    LineHeightChoice lineHeightChoice = LineHeightChoice::kUnset;
    std::uint8_t lastJustification = 0;  // the value of the last change, once there is one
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
void ReadLayoutCodes(InputBuffer* input, LayoutReading& reading) {
    KeptLayout& layout = reading.layout;
    for (;;) {
        const std::uint16_t b = ReadByte(input);
        if (EndsSection(b)) return;
        if (layout.tabCount == kMaxTabStops) return;  // the byte just read is dropped
        if (!IsLayoutCode(b)) continue;

        // Positions are signed 16-bit: columns 228 to 255 wrap to negative.
        const auto position = static_cast<std::int16_t>(ReadCodeValue(input) * kColumnTwips);
        switch (b) {
            case '#':
                layout.firstIndent = position;
                layout.given |= kGivenIndents;
                break;
            case '\\':
                layout.leftMargin = std::int32_t{position} - kColumnTwips;
                layout.given |= kGivenIndents | kGivenLeftMargin;
                break;
            case '/':
                layout.rightMargin = position;
                layout.given |= kGivenIndents | kGivenRightMargin;
                break;
            case '@':
                break;
            default:
                layout.tabStops[layout.tabCount++] = {static_cast<std::uint16_t>(position), b};
                break;
        }
    }
}

void ReadJustification(InputBuffer* input, LayoutReading& reading) {
    KeptLayout& layout = reading.layout;
    layout.given |= kGivenJustification;
    const std::uint16_t value = ReadByte(input);
    if ((value == 't' || value == 'f') && value != reading.lastJustification) {
        if (layout.justificationChanges == 0) layout.firstJustification = static_cast<std::uint8_t>(value);
        ++layout.justificationChanges;
        reading.lastJustification = static_cast<std::uint8_t>(value);
    }
    if (value != ';') SkipThroughSemicolon(input);
}

// A measure of 0 names no line height: the line height stays as it was and
// the keyword announces no spacing.
void ReadLineHeight(LayoutReading& reading, std::int32_t dividend, std::uint32_t measure) {
    if (measure == 0) return;
    reading.layout.lineHeight = dividend / static_cast<std::int32_t>(measure);
    reading.layout.given |= kGivenLineHeight;
}

// Section 2: keywords, each two capital letters, a value and a ';'.
void ReadLayoutKeywords(InputBuffer* input, LayoutReading& reading) {
    KeptLayout& layout = reading.layout;
    for (;;) {
        const std::uint16_t b = ReadByte(input);
        if (EndsSection(b)) return;
        if (b == ';') continue;
        if (b == 'F') {
            const std::uint16_t second = ReadByte(input);
            if (second == 'J') {
                ReadJustification(input, reading);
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
        if (b == 'L' && second == 'D' && reading.lineHeightChoice != LineHeightChoice::kBaselines) {
            ReadLineHeight(reading, 144000, ReadMeasure(input));
        } else if (b == 'B' && second == 'L' && reading.lineHeightChoice != LineHeightChoice::kLineDensity) {
            ReadLineHeight(reading, 288000, ReadMeasure(input));
        } else if (b == 'T' && second == 'S') {
            layout.fontSize = static_cast<std::uint16_t>(static_cast<std::int32_t>(ReadMeasure(input)) / 100);
            layout.given |= kGivenFontSize;
        } else if (b == 'R' && second == 'P') {
            const std::uint32_t measure = ReadMeasure(input);
            if (measure < 2000) {
                layout.spacingFactor = static_cast<std::int32_t>(((3 * measure + 300) * 4) / 10);
                layout.given |= kGivenSpacingFactor;
            }
        }
        if (second != ';') SkipThroughSemicolon(input);
    }
}

// One justification keyword's effect: 't' justifies a layout that did not,
// 'f' ends the justification of one that did.
void ApplyJustification(FilterState& state, std::uint8_t value) {
    if (value == 't' && state.justified == 0) {
        if (state.paraAlign != SO_ALIGN_JUSTIFIED) SoParaAlign(state, SO_ALIGN_JUSTIFIED);
        state.justified = 1;
        state.paraAlign = SO_ALIGN_JUSTIFIED;
    } else if (value == 'f' && state.justified == 1) {
        state.justified = 0;
        if (state.paraAlign != SO_ALIGN_LEFT) SoParaAlign(state, SO_ALIGN_LEFT);
        state.paraAlign = SO_ALIGN_LEFT;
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

// What a record said, applied to the state and announced: the same
// settings and the same calls whether the record was read just now or kept
// from an earlier reading, since they depend on the record and the state
// alone.
void AnnounceLayout(const KeptLayout& layout, FilterState& state) {
    state.firstIndent = layout.firstIndent;
    if ((layout.given & kGivenLeftMargin) != 0) state.leftMargin = layout.leftMargin;
    if ((layout.given & kGivenRightMargin) != 0) state.rightMargin = layout.rightMargin;
    for (int i = 0; i < layout.tabCount; ++i) state.tabStops[i] = layout.tabStops[i];
    if ((layout.given & kGivenIndents) != 0) {
        SoParaIndents(state, state.leftMargin, SO_PAGE_WIDTH - state.rightMargin, state.firstIndent + state.leftMargin);
    }
    // Changes take effect only from a justified of 0 or 1, and each one
    // made moves it to the other: from any other value none does.
    if (state.justified == 0 || state.justified == 1) {
        std::uint8_t value = layout.firstJustification;
        for (std::uint32_t i = 0; i < layout.justificationChanges; ++i) {
            ApplyJustification(state, value);
            value = value == 't' ? 'f' : 't';
        }
    }
    if ((layout.given & kGivenFontSize) != 0) state.fontSize = layout.fontSize;
    if ((layout.given & kGivenLineHeight) != 0) state.lineHeight = layout.lineHeight;
    if ((layout.given & kGivenSpacingFactor) != 0) state.spacingFactor = layout.spacingFactor;

    if ((layout.given & kGivenFontSize) != 0) SoFontSize(state, state.fontSize);
    if ((layout.given & (kGivenLineHeight | kGivenSpacingFactor)) != 0) {
        SoParaSpacing(state, (static_cast<std::uint32_t>(state.spacingFactor) *
                              static_cast<std::uint32_t>(state.lineHeight)) / SO_SINGLE_SPACING);
    }
    if ((layout.given & kGivenJustification) == 0 && state.justified == 1) {
        state.justified = 0;
        SoParaAlign(state, SO_ALIGN_LEFT);
        state.paraAlign = SO_ALIGN_LEFT;
    }
    AnnounceTabStops(state, layout.tabCount);
}

KeptLayout* FindKeptLayout(KeptLayouts& kept, std::uint32_t position) {
    for (std::uint16_t i = 0; i < kept.count; ++i) {
        if (kept.entries[i].position == position) return &kept.entries[i];
    }
    return nullptr;
}

// Keeps a record just read, in a free entry or in the one least recently
// applied.
void KeepLayout(KeptLayouts& kept, const KeptLayout& layout) {
    const std::uint16_t capacity = kept.capacity < kKeptLayoutCount ? kept.capacity : kKeptLayoutCount;
    if (capacity == 0) return;
    KeptLayout* slot = nullptr;
    if (kept.count < capacity) {
        slot = &kept.entries[kept.count++];
    } else {
        slot = &kept.entries[0];
        for (std::uint16_t i = 1; i < kept.count; ++i) {
            if (kept.entries[i].lastUse < slot->lastUse) slot = &kept.entries[i];
        }
    }
    *slot = layout;
    slot->lastUse = ++kept.clock;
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
    const std::uint32_t position = LayoutRecordPosition(state, layoutIndex);
    KeptLayouts& kept = input->keptLayouts;
    // Kept: no host file operation, unless the input has to come back to
    // chunkStart from elsewhere (after a rescan of the index). An input that
    // has met the end of the file (unreadCount negative: Tell then counts
    // the end read, one past the file) takes the reading path, so that it is
    // left exactly where a reading has always left it.
    KeptLayout* const found = FindKeptLayout(kept, position);
    if (found != nullptr && input->unreadCount >= 0) {
        found->lastUse = ++kept.clock;
        AnnounceLayout(*found, state);
        if (Tell(input) != state.chunkStart) Seek(input, state.chunkStart, KP_SEEK_SET);
        return;
    }

    KeptLayout layout{};
    layout.position = position;
    LayoutReading reading{layout};
    const std::uint32_t failuresBefore = input->failedOperations;
    Seek(input, position, KP_SEEK_SET);
    ReadLayoutCodes(input, reading);
    ReadLayoutKeywords(input, reading);
    AnnounceLayout(layout, state);
    Seek(input, state.chunkStart, KP_SEEK_SET);
    // A failed host operation may have cut the record short or given other
    // bytes: only a clean reading is what the record says.
    if (input->failedOperations != failuresBefore) return;
    if (found != nullptr) {
        *found = layout;
        found->lastUse = ++kept.clock;
    } else {
        KeepLayout(kept, layout);
    }
}

}  // namespace totalword
