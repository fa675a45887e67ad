#include "body/chunk_reader.h"

#include "body/line_starts.h"
#include "filter/bound_text_runs.h"
#include "filter/format.h"
#include "filter/host_routines.h"
#include "layouts/layout_index.h"
#include "layouts/layout_record.h"

namespace totalword {
namespace {

// Character attributes: the flag that mirrors each host attribute code.
struct Attribute {
    std::uint8_t FilterState::*flag;
    std::uint32_t code;
};

constexpr Attribute kAttr2{&FilterState::attrFlag2, SO_ATTR_BOLD};
constexpr Attribute kAttr12{&FilterState::attrFlag12, SO_ATTR_STRIKE};
constexpr Attribute kAttr4{&FilterState::attrFlag4, SO_ATTR_UNDERLINE};
constexpr Attribute kAttr11{&FilterState::attrFlag11, SO_ATTR_SUBSCRIPT};
constexpr Attribute kAttr10{&FilterState::attrFlag10, SO_ATTR_SUPERSCRIPT};
constexpr Attribute kAttr8{&FilterState::attrFlag8, SO_ATTR_ITALIC};

// The order in which a chunk start announces the attributes that are on.
constexpr Attribute kAnnounceOrder[] = {kAttr2, kAttr12, kAttr4, kAttr11, kAttr10, kAttr8};
// The order in which a paragraph end turns them off.
constexpr Attribute kParagraphEndOrder[] = {kAttr11, kAttr10, kAttr4, kAttr8, kAttr2, kAttr12};

void ToggleAttribute(FilterState& state, const Attribute& attribute) {
    std::uint8_t& flag = state.*attribute.flag;
    flag = flag != 0 ? 0 : 1;
    SoCharAttr(state, attribute.code, flag);
}

void TurnAttributeOff(FilterState& state, const Attribute& attribute) {
    state.*attribute.flag = 0;
    SoCharAttr(state, attribute.code, 0);
}

// Stop `tabCount` of the current layout, counted from 1. Without such a
// stop (no tab met yet, or more tabs than stops) the hanging indent falls
// back to the layout's left margin alone: position 0.
std::int32_t HangingIndentStop(const FilterState& state, std::int16_t tabCount) {
    if (tabCount < 1 || tabCount > kMaxTabStops) return 0;
    for (int i = 0; i < tabCount; ++i) {
        if (state.tabStops[i].position == kTabListEnd) return 0;
    }
    return static_cast<std::int16_t>(state.tabStops[tabCount - 1].position);
}

void StartChunk(InputBuffer* input, FilterState& state, ChunkContext& context) {
    context = ChunkContext{};
    if (state.atDocumentStart != 0) {
        FindLayoutArea(input, state);
        SoParaMargins(state, 0, SO_PAGE_WIDTH);
        state.atDocumentStart = 0;
        state.chunkStart = 0;
        Seek(input, 0, KP_SEEK_SET);
        ApplyLayout(state.layoutIndex, input, state);
        SoParaAlign(state, SO_ALIGN_LEFT);
        state.paraAlign = SO_ALIGN_LEFT;
        SoFontSize(state, state.fontSize);
    } else {
        state.chunkStart = Tell(input);
        SoFontSize(state, state.fontSize);
        ApplyLayout(state.layoutIndex, input, state);
    }
    for (const Attribute& attribute : kAnnounceOrder) {
        if (state.*attribute.flag == 1) SoCharAttr(state, attribute.code, 1);
    }
    SoParaAlign(state, state.paraAlign);
    SoParaSpacing(state, (static_cast<std::uint32_t>(state.lineHeight) * static_cast<std::uint32_t>(state.spacingFactor)) /
                             SO_SINGLE_SPACING);
    context.current = ReadByte(input);
}

// 08 type ... 08: a hanging indent (08 04 03), a font size (08 05 02 n 05)
// or nothing; the whole sequence is consumed.
void ReadBracketedSequence(InputBuffer* input, FilterState& state, const ChunkContext& context) {
    const std::uint16_t type = ReadByte(input);
    if (type == format::kHangingIndentType) {
        if (ReadByte(input) == format::kHangingIndentCode) {
            const std::int32_t stop = HangingIndentStop(state, context.tabCount);
            SoParaIndents(state, stop + state.leftMargin, SO_PAGE_WIDTH - state.rightMargin,
                          std::int32_t{state.firstIndent} + state.leftMargin);
        }
    } else if (type == format::kFontSizeType) {
        if (ReadByte(input) == format::kFontSizeCode) {
            const std::uint16_t size = ReadByte(input);
            if (ReadByte(input) == format::kFontSizeType) {
                state.fontSize = size;
                SoFontSize(state, size);
            }
        }
    }
    std::uint16_t b;
    do b = ReadByte(input);
    while (b != format::kBracket && b != KP_END_OF_INPUT);
}

CallEnd HandleLineEnd(InputBuffer* input, FilterState& state, ChunkContext& context) {
    context.tabCount = 0;
    if (context.textShown) {
        SoEmitChar(state, ' ');
    } else {
        // A line end before any text: an empty paragraph.
        if (SoBreak(state, SO_BREAK_PARAGRAPH)) return KP_OK;
        context.atLineStart = true;
    }
    do context.current = ReadByte(input);
    while (context.current == ' ');
    context.reuseCurrent = true;
    return CheckLineMarkers(input, state, context);
}

CallEnd HandleParagraphEnd(InputBuffer* input, FilterState& state, ChunkContext& context) {
    context.atLineStart = true;
    context.typedMode = false;
    context.tabCount = 0;
    context.textShown = false;
    ReadByte(input);  // the two bytes that belong to the paragraph end
    ReadByte(input);
    for (const Attribute& attribute : kParagraphEndOrder) {
        if (state.*attribute.flag == 1) TurnAttributeOff(state, attribute);
    }
    if (SoBreak(state, SO_BREAK_PARAGRAPH)) return KP_OK;
    return kGoOn;
}

bool IsText(std::uint16_t b) {
    return b >= 32 && b <= 255;
}

// Text bytes of the window from `p` on, each shown with one call, up to the
// first control byte, or the 0 a refill put right after the window's end
// `end`; answers where it stopped. The routine and user words come in
// loaded: host routines never call back into the filter for this document.
// Built into a host with its text bound (bound_text_runs.h), the run goes
// to the host whole.
const std::uint8_t* EmitWindowText(const std::uint8_t* p, const std::uint8_t* end, SoEmitCharProc emit,
                                   std::uint32_t user1, std::uint32_t user2) {
#if defined(TOTALWORD_BOUND_TEXT_RUNS)
    return EmitBoundWindowText(emit, p, end, user1, user2);
#else
    (void)end;
    for (;; ++p) {
        const std::uint8_t b = *p;
        if (b < 32) return p;
        emit(b, user1, user2);
    }
#endif
}


// A run of text outside typed mode, from the text byte `context.current`
// on: one SoEmitChar each, served from the window. A line feed after the
// run's text is handled on the way, as HandleLineEnd handles it (a blank,
// the next line's leading blanks passed over), and the run goes on into the
// next line unless that line starts with a dot, which only the marker check
// may read. Leaves the byte after the run in `context.current`, already
// read; answers true when that byte is the dot of a line start still to be
// checked.
bool EmitTextRun(InputBuffer* input, const FilterState& state, ChunkContext& context) {
    const SoEmitCharProc emit = SlotRoutine<SoEmitCharProc>(state, SO_EMIT_CHAR);
    const std::uint32_t user1 = state.userWord1;
    const std::uint32_t user2 = state.userWord2;
    context.textShown = true;
    std::uint16_t b = context.current;
    for (;;) {
        const std::uint8_t* cursor = input->cursor;
        const std::uint8_t* end = cursor + (input->unreadCount > 0 ? input->unreadCount : 0);
#if defined(TOTALWORD_BOUND_TEXT_RUNS)
        // The byte just read, when the window still holds it before the
        // cursor, goes with the run rather than in a call of its own.
        const std::uint8_t* stop = end;
        if (end != cursor && cursor > input->bytes && cursor[-1] == b) {
            stop = EmitWindowText(cursor - 1, end, emit, user1, user2);
        } else {
            emit(b, user1, user2);
            if (end != cursor) stop = EmitWindowText(cursor, end, emit, user1, user2);
        }
#else
        emit(b, user1, user2);
        const std::uint8_t* stop = end == cursor ? end : EmitWindowText(cursor, end, emit, user1, user2);
#endif
        if (stop != end) {
            // The control byte at `stop` is read, as ReadByte would read it.
            b = *stop;
            input->cursor = stop + 1;
            input->unreadCount = static_cast<std::int16_t>(end - stop - 1);
        } else {
            input->cursor = end;
            input->unreadCount = input->unreadCount > 0 ? 0 : input->unreadCount;
            b = ReadByte(input);  // a refill, or the end of the input
            if (IsText(b)) continue;
        }
        if (b != format::kLineFeed) break;
        context.tabCount = 0;
        emit(' ', user1, user2);
        do b = ReadByte(input);
        while (b == ' ');
        if (b == '.') {
            context.current = b;
            return true;
        }
        if (!IsText(b)) break;
    }
    context.current = b;
    return false;
}

// Handles a control byte or the end of input in `context.current`; ends the
// call at a stop or the end of input.
CallEnd HandleControlByte(InputBuffer* input, FilterState& state, ChunkContext& context) {
    const std::uint16_t current = context.current;
    switch (current) {
        case KP_END_OF_INPUT:
            SoBreak(state, SO_BREAK_END_OF_DOCUMENT);
            return KP_END_OF_INPUT;
        case format::kZeroByte: SoEmitSpecial(state, SO_SPECIAL_ZERO_BYTE, SO_SPECIAL_ZERO_BYTE_SUBCODE); break;
        case format::kBracket: ReadBracketedSequence(input, state, context); break;
        case format::kTab:
            context.tabCount = static_cast<std::int16_t>(context.tabCount + 1);
            SoEmitSpecial(state, SO_SPECIAL_TAB, SO_SPECIAL_TAB_SUBCODE);
            break;
        case format::kLineFeed: return HandleLineEnd(input, state, context);
        case format::kCarriageReturn: context.typedMode = false; break;
        case format::kBoldSwitch: ToggleAttribute(state, kAttr2); break;
        case format::kParagraphEnd: return HandleParagraphEnd(input, state, context);
        case format::kHardHyphen: SoEmitSpecial(state, SO_SPECIAL_HARD_HYPHEN, SO_SPECIAL_HARD_HYPHEN_SUBCODE); break;
        case format::kSubscriptSwitch:
            if (state.attrFlag10 == 1) {
                TurnAttributeOff(state, kAttr10);
            } else {
                ToggleAttribute(state, kAttr11);
            }
            break;
        case format::kSuperscriptSwitch:
            if (state.attrFlag11 == 1) {
                TurnAttributeOff(state, kAttr11);
            } else {
                ToggleAttribute(state, kAttr10);
            }
            break;
        case format::kStrikeSwitch: ToggleAttribute(state, kAttr12); break;
        case format::kItalicSwitch: ToggleAttribute(state, kAttr8); break;
        case format::kUnderlineSwitch: ToggleAttribute(state, kAttr4); break;
        default: break;  // every other control byte is ignored
    }
    return kGoOn;
}

}  // namespace

std::uint16_t ReadChunk(InputBuffer* input, FilterState& state) {
    ChunkContext context;
    StartChunk(input, state, context);
    for (;;) {
        if (context.atLineStart) {
            context.atLineStart = false;
            if (const CallEnd end = ProcessLineStart(input, state, context); end != kGoOn) {
                return static_cast<std::uint16_t>(end);
            }
        }
        if (IsText(context.current)) {
            if (!context.typedMode) {
                if (!EmitTextRun(input, state, context)) continue;
                // A line end inside the run: its marker check, as
                // HandleLineEnd makes it.
                context.reuseCurrent = true;
                if (const CallEnd end = CheckLineMarkers(input, state, context); end != kGoOn) {
                    return static_cast<std::uint16_t>(end);
                }
            } else {
                SoEmitCharTyped(state, context.current);
                context.textShown = true;
            }
        } else if (const CallEnd end = HandleControlByte(input, state, context); end != kGoOn) {
            return static_cast<std::uint16_t>(end);
        }
        if (context.reuseCurrent) {
            context.reuseCurrent = false;
        } else {
            context.current = ReadByte(input);
        }
    }
}

}  // namespace totalword
