// The host routine slots: how the filter calls each routine it uses, with
// the routine's own type, the user words appended.
#pragma once

#include <cstdint>

#include "filter/filter_state.h"

namespace totalword {

// The no-op of the given slot, of that slot's routine type: it accepts the
// routine's arguments, does nothing and answers 0.
KpProc NoOpRoutine(std::int16_t slot);

template <typename Proc>
inline Proc SlotRoutine(const FilterState& state, int slot) {
    return reinterpret_cast<Proc>(state.routines[slot - 1]);
}

inline void SoEmitChar(const FilterState& s, std::uint16_t character) {
    SlotRoutine<SoEmitCharProc>(s, SO_EMIT_CHAR)(character, s.userWord1, s.userWord2);
}
inline void SoEmitCharTyped(const FilterState& s, std::uint16_t character) {
    SlotRoutine<SoEmitCharTypedProc>(s, SO_EMIT_CHAR_TYPED)(character, SO_CHAR_TYPE_COMMAND, s.userWord1, s.userWord2);
}
inline void SoEmitSpecial(const FilterState& s, std::uint32_t code, std::uint32_t subcode) {
    SlotRoutine<SoEmitSpecialProc>(s, SO_EMIT_SPECIAL)(code, subcode, s.userWord1, s.userWord2);
}
inline void SoCharAttr(const FilterState& s, std::uint32_t attribute, std::uint32_t on) {
    SlotRoutine<SoCharAttrProc>(s, SO_CHAR_ATTR)(attribute, on, s.userWord1, s.userWord2);
}
inline void SoParaAlign(const FilterState& s, std::uint16_t alignment) {
    SlotRoutine<SoParaAlignProc>(s, SO_PARA_ALIGN)(alignment, s.userWord1, s.userWord2);
}
inline void SoParaIndents(const FilterState& s, std::int32_t left, std::int32_t right, std::int32_t firstLine) {
    SlotRoutine<SoParaIndentsProc>(s, SO_PARA_INDENTS)(left, right, firstLine, s.userWord1, s.userWord2);
}
inline void SoTabsBegin(const FilterState& s) {
    SlotRoutine<SoTabsBeginProc>(s, SO_TABS_BEGIN)(s.userWord1, s.userWord2);
}
inline void SoTabsEnd(const FilterState& s) {
    SlotRoutine<SoTabsEndProc>(s, SO_TABS_END)(s.userWord1, s.userWord2);
}
inline void SoTabStop(const FilterState& s, const TabRecord& tab) {
    SlotRoutine<SoTabStopProc>(s, SO_TAB_STOP)(&tab, s.userWord1, s.userWord2);
}
inline void SoParaMargins(const FilterState& s, std::uint32_t left, std::uint32_t right) {
    SlotRoutine<SoParaMarginsProc>(s, SO_PARA_MARGINS)(left, right, s.userWord1, s.userWord2);
}
// Answers true when the host asks to end the chunk at this break.
inline bool SoBreak(const FilterState& s, std::uint32_t kind) {
    const std::uint32_t answer = SlotRoutine<SoBreakProc>(s, SO_BREAK)(kind, 0, s.userWord1, s.userWord2);
    return kind == SO_BREAK_PARAGRAPH && static_cast<std::uint16_t>(answer) == SO_BREAK_STOP;
}
inline void SoSectionType(const FilterState& s, std::uint32_t type) {
    SlotRoutine<SoSectionTypeProc>(s, SO_SECTION_TYPE)(type, s.userWord1, s.userWord2);
}
inline void SoFontSize(const FilterState& s, std::uint16_t size) {
    SlotRoutine<SoFontSizeProc>(s, SO_FONT_SIZE)(size, s.userWord1, s.userWord2);
}
inline void SoParaSpacing(const FilterState& s, std::uint32_t height) {
    SlotRoutine<SoParaSpacingProc>(s, SO_PARA_SPACING)(SO_SPACING_MODE, height, 0, 0, s.userWord1, s.userWord2);
}

}  // namespace totalword
