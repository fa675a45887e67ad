#include "host/dispatch.h"

#include <array>

namespace totalword::host {

namespace {

// 16-bit arguments count by their low 16 bits only.
std::uint16_t Low16(std::uint32_t value) {
    return static_cast<std::uint16_t>(value & 0xFFFFu);
}

// How the routines reach the listener from the user words, and what they
// note on the way.
struct ThroughListener {
    static Listener& to(std::uint32_t user1, std::uint32_t user2) { return *ListenerFromUserWords(user1, user2); }
    static void noteBreak(std::uint32_t, std::uint32_t, std::uint32_t) {}
};

struct ThroughRecord {
    static Listener& to(std::uint32_t user1, std::uint32_t user2) {
        return *RecordFromUserWords(user1, user2)->listener;
    }
    static void noteBreak(std::uint32_t kind, std::uint32_t user1, std::uint32_t user2) {
        if (kind == SO_BREAK_END_OF_DOCUMENT) RecordFromUserWords(user1, user2)->ended = true;
    }
};

// Every routine answers 0 except SoBreak, whose answer the filter reads.
template <typename Reach>
struct Routines {
    static std::uint32_t EmitChar(std::uint32_t character, std::uint32_t user1, std::uint32_t user2) {
        Reach::to(user1, user2).emitChar(Low16(character));
        return 0;
    }

    static std::uint32_t EmitCharTyped(std::uint32_t character, std::uint32_t type, std::uint32_t user1,
                                       std::uint32_t user2) {
        Reach::to(user1, user2).emitCharTyped(Low16(character), type);
        return 0;
    }

    static std::uint32_t EmitSpecial(std::uint32_t code, std::uint32_t subcode, std::uint32_t user1,
                                     std::uint32_t user2) {
        Reach::to(user1, user2).emitSpecial(code, subcode);
        return 0;
    }

    static std::uint32_t CharAttr(std::uint32_t attribute, std::uint32_t on, std::uint32_t user1,
                                  std::uint32_t user2) {
        Reach::to(user1, user2).charAttr(attribute, on);
        return 0;
    }

    static std::uint32_t ParaAlign(std::uint32_t alignment, std::uint32_t user1, std::uint32_t user2) {
        Reach::to(user1, user2).paraAlign(Low16(alignment));
        return 0;
    }

    static std::uint32_t ParaIndents(std::int32_t left, std::int32_t right, std::int32_t firstLine,
                                     std::uint32_t user1, std::uint32_t user2) {
        Reach::to(user1, user2).paraIndents(left, right, firstLine);
        return 0;
    }

    static std::uint32_t TabsBegin(std::uint32_t user1, std::uint32_t user2) {
        Reach::to(user1, user2).tabsBegin();
        return 0;
    }

    static std::uint32_t TabsEnd(std::uint32_t user1, std::uint32_t user2) {
        Reach::to(user1, user2).tabsEnd();
        return 0;
    }

    static std::uint32_t TabStop(const TabRecord* tab, std::uint32_t user1, std::uint32_t user2) {
        // The record is the filter's working copy, valid only during this call.
        const TabRecord copy = *tab;
        Reach::to(user1, user2).tabStop(copy);
        return 0;
    }

    static std::uint32_t ParaMargins(std::uint32_t left, std::uint32_t right, std::uint32_t user1,
                                     std::uint32_t user2) {
        Reach::to(user1, user2).paraMargins(left, right);
        return 0;
    }

    static std::uint32_t Break(std::uint32_t kind, std::uint32_t zero, std::uint32_t user1, std::uint32_t user2) {
        Reach::noteBreak(kind, user1, user2);
        return Reach::to(user1, user2).breakAt(kind, zero);
    }

    static std::uint32_t SectionType(std::uint32_t type, std::uint32_t user1, std::uint32_t user2) {
        Reach::to(user1, user2).sectionType(type);
        return 0;
    }

    static std::uint32_t FontSize(std::uint32_t size, std::uint32_t user1, std::uint32_t user2) {
        Reach::to(user1, user2).fontSize(Low16(size));
        return 0;
    }

    static std::uint32_t ParaSpacing(std::uint32_t mode, std::uint32_t height, std::uint32_t zero1,
                                     std::uint32_t zero2, std::uint32_t user1, std::uint32_t user2) {
        Reach::to(user1, user2).paraSpacing(mode, height, zero1, zero2);
        return 0;
    }
};

// Each routine is checked against its slot's type before it is stored as
// the generic reference.
template <typename Proc>
KpProc Generic(Proc routine) {
    return reinterpret_cast<KpProc>(routine);
}

template <typename Reach>
std::array<RoutineBinding, 14> BindingsFor() {
    using R = Routines<Reach>;
    return {{
        {SO_EMIT_CHAR, Generic<SoEmitCharProc>(&R::EmitChar), "SoEmitChar"},
        {SO_EMIT_CHAR_TYPED, Generic<SoEmitCharTypedProc>(&R::EmitCharTyped), "SoEmitCharTyped"},
        {SO_EMIT_SPECIAL, Generic<SoEmitSpecialProc>(&R::EmitSpecial), "SoEmitSpecial"},
        {SO_CHAR_ATTR, Generic<SoCharAttrProc>(&R::CharAttr), "SoCharAttr"},
        {SO_PARA_ALIGN, Generic<SoParaAlignProc>(&R::ParaAlign), "SoParaAlign"},
        {SO_PARA_INDENTS, Generic<SoParaIndentsProc>(&R::ParaIndents), "SoParaIndents"},
        {SO_TABS_BEGIN, Generic<SoTabsBeginProc>(&R::TabsBegin), "SoTabsBegin"},
        {SO_TABS_END, Generic<SoTabsEndProc>(&R::TabsEnd), "SoTabsEnd"},
        {SO_TAB_STOP, Generic<SoTabStopProc>(&R::TabStop), "SoTabStop"},
        {SO_PARA_MARGINS, Generic<SoParaMarginsProc>(&R::ParaMargins), "SoParaMargins"},
        {SO_BREAK, Generic<SoBreakProc>(&R::Break), "SoBreak"},
        {SO_SECTION_TYPE, Generic<SoSectionTypeProc>(&R::SectionType), "SoSectionType"},
        {SO_FONT_SIZE, Generic<SoFontSizeProc>(&R::FontSize), "SoFontSize"},
        {SO_PARA_SPACING, Generic<SoParaSpacingProc>(&R::ParaSpacing), "SoParaSpacing"},
    }};
}

const std::array<RoutineBinding, 14> kListenerRoutines = BindingsFor<ThroughListener>();
const std::array<RoutineBinding, 14> kRecordRoutines = BindingsFor<ThroughRecord>();

// The routine slot 1 holds for listener when the words lead to a record.
KpProc CharacterRoutineFor(const Listener& listener) {
    const SoEmitCharProc direct = listener.directEmitChar();
    return direct != nullptr ? Generic<SoEmitCharProc>(direct) : kRecordRoutines.front().routine;
}

}  // namespace

std::span<const RoutineBinding> ListenerRoutines() {
    return kListenerRoutines;
}

std::span<const RoutineBinding> RecordRoutines() {
    return kRecordRoutines;
}

void InstallListener(const Entries& entries, FilterState* state, Listener& listener) {
    for (const RoutineBinding& binding : kListenerRoutines) {
        entries.setSoRtn(binding.slot, binding.routine, state);
    }
    const UserWords words = UserWordsFor(&listener);
    entries.setUser(words.word1, words.word2, state);
}

void InstallRecord(const Entries& entries, FilterState* state, DispatchRecord& record) {
    for (const RoutineBinding& binding : kRecordRoutines) {
        const KpProc routine = binding.slot == SO_EMIT_CHAR ? CharacterRoutineFor(*record.listener) : binding.routine;
        entries.setSoRtn(binding.slot, routine, state);
    }
    const UserWords words = UserWordsFor(&record);
    entries.setUser(words.word1, words.word2, state);
}

void SetRecordListener(const Entries& entries, FilterState* state, DispatchRecord& record, Listener& listener) {
    const KpProc before = record.listener != nullptr ? CharacterRoutineFor(*record.listener) : nullptr;
    record.listener = &listener;
    const KpProc after = CharacterRoutineFor(listener);
    if (after != before) entries.setSoRtn(SO_EMIT_CHAR, after, state);
}

}  // namespace totalword::host
