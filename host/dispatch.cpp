#include "host/dispatch.h"

#include <array>

namespace totalword::host {

namespace {

// The listener of a routine that neither shows a character nor announces a
// setting.
Listener& To(std::uint32_t user1, std::uint32_t user2) {
    Dispatch& dispatch = Dispatch::FromUserWords(user1, user2);
    return dispatch.listener();
}

// Every routine answers 0 except SoBreak, whose answer the filter reads.
std::uint32_t EmitChar(std::uint32_t character, std::uint32_t user1, std::uint32_t user2) {
    Dispatch& dispatch = Dispatch::FromUserWords(user1, user2);
    dispatch.counting().character();
    dispatch.paragraphs().character(KP_LOW16(character));
    dispatch.listener().emitChar(KP_LOW16(character));
    return 0;
}

// The listener of a routine that announces a setting, which the chunk
// policy watches (PlainParagraphs tells why).
Listener& Setting(std::uint32_t user1, std::uint32_t user2) {
    Dispatch& dispatch = Dispatch::FromUserWords(user1, user2);
    dispatch.paragraphs().setting();
    return dispatch.listener();
}

std::uint32_t EmitCharTyped(std::uint32_t character, std::uint32_t type, std::uint32_t user1, std::uint32_t user2) {
    Dispatch& dispatch = Dispatch::FromUserWords(user1, user2);
    dispatch.paragraphs().commandText();
    dispatch.listener().emitCharTyped(KP_LOW16(character), type);
    return 0;
}

std::uint32_t EmitSpecial(std::uint32_t code, std::uint32_t subcode, std::uint32_t user1, std::uint32_t user2) {
    Dispatch& dispatch = Dispatch::FromUserWords(user1, user2);
    dispatch.counting().special(code);
    dispatch.listener().emitSpecial(code, subcode);
    return 0;
}

std::uint32_t CharAttr(std::uint32_t attribute, std::uint32_t on, std::uint32_t user1, std::uint32_t user2) {
    // Goes through To(), not Setting(), so switching an attribute leaves a plain paragraph plain.
    To(user1, user2).charAttr(attribute, on);
    return 0;
}

std::uint32_t ParaAlign(std::uint32_t alignment, std::uint32_t user1, std::uint32_t user2) {
    Setting(user1, user2).paraAlign(KP_LOW16(alignment));
    return 0;
}

std::uint32_t ParaIndents(std::int32_t left, std::int32_t right, std::int32_t firstLine, std::uint32_t user1,
                          std::uint32_t user2) {
    Setting(user1, user2).paraIndents(left, right, firstLine);
    return 0;
}

std::uint32_t TabsBegin(std::uint32_t user1, std::uint32_t user2) {
    Setting(user1, user2).tabsBegin();
    return 0;
}

std::uint32_t TabsEnd(std::uint32_t user1, std::uint32_t user2) {
    Dispatch& dispatch = Dispatch::FromUserWords(user1, user2);
    dispatch.paragraphs().tabsEnd();
    dispatch.listener().tabsEnd();
    return 0;
}

std::uint32_t TabStop(const TabRecord* tab, std::uint32_t user1, std::uint32_t user2) {
    // The record is the filter's working copy, valid only during this call.
    const TabRecord copy = *tab;
    Setting(user1, user2).tabStop(copy);
    return 0;
}

std::uint32_t ParaMargins(std::uint32_t left, std::uint32_t right, std::uint32_t user1, std::uint32_t user2) {
    Setting(user1, user2).paraMargins(left, right);
    return 0;
}

std::uint32_t Break(std::uint32_t kind, std::uint32_t zero, std::uint32_t user1, std::uint32_t user2) {
    return Dispatch::FromUserWords(user1, user2).answerBreak(kind, zero);
}

std::uint32_t SectionType(std::uint32_t type, std::uint32_t user1, std::uint32_t user2) {
    Setting(user1, user2).sectionType(type);
    return 0;
}

std::uint32_t FontSize(std::uint32_t size, std::uint32_t user1, std::uint32_t user2) {
    Setting(user1, user2).fontSize(KP_LOW16(size));
    return 0;
}

std::uint32_t ParaSpacing(std::uint32_t mode, std::uint32_t height, std::uint32_t zero1, std::uint32_t zero2,
                          std::uint32_t user1, std::uint32_t user2) {
    Dispatch& dispatch = Dispatch::FromUserWords(user1, user2);
    dispatch.paragraphs().lineSpacing();
    dispatch.listener().paraSpacing(mode, height, zero1, zero2);
    return 0;
}

// Each routine is checked against its slot's type before it is stored as
// the generic reference.
template <typename Proc>
KpProc Generic(Proc routine) {
    return reinterpret_cast<KpProc>(routine);
}

// SO_EMIT_CHAR must stay first: characterRoutine() takes the front entry as the routine for a
// listener without a sink.
const std::array<RoutineBinding, 14> kRoutines = {{
    {SO_EMIT_CHAR, Generic<SoEmitCharProc>(&EmitChar), "SoEmitChar"},
    {SO_EMIT_CHAR_TYPED, Generic<SoEmitCharTypedProc>(&EmitCharTyped), "SoEmitCharTyped"},
    {SO_EMIT_SPECIAL, Generic<SoEmitSpecialProc>(&EmitSpecial), "SoEmitSpecial"},
    {SO_CHAR_ATTR, Generic<SoCharAttrProc>(&CharAttr), "SoCharAttr"},
    {SO_PARA_ALIGN, Generic<SoParaAlignProc>(&ParaAlign), "SoParaAlign"},
    {SO_PARA_INDENTS, Generic<SoParaIndentsProc>(&ParaIndents), "SoParaIndents"},
    {SO_TABS_BEGIN, Generic<SoTabsBeginProc>(&TabsBegin), "SoTabsBegin"},
    {SO_TABS_END, Generic<SoTabsEndProc>(&TabsEnd), "SoTabsEnd"},
    {SO_TAB_STOP, Generic<SoTabStopProc>(&TabStop), "SoTabStop"},
    {SO_PARA_MARGINS, Generic<SoParaMarginsProc>(&ParaMargins), "SoParaMargins"},
    {SO_BREAK, Generic<SoBreakProc>(&Break), "SoBreak"},
    {SO_SECTION_TYPE, Generic<SoSectionTypeProc>(&SectionType), "SoSectionType"},
    {SO_FONT_SIZE, Generic<SoFontSizeProc>(&FontSize), "SoFontSize"},
    {SO_PARA_SPACING, Generic<SoParaSpacingProc>(&ParaSpacing), "SoParaSpacing"},
}};

}  // namespace

Dispatch::Dispatch(Listener& listener, ChunkPolicy chunks)
    : listener_(&listener), sink_(listener.characterSink()), chunks_(chunks) {}

std::span<const RoutineBinding> Dispatch::Routines() {
    return kRoutines;
}

// The address itself is handed out, so the object must not move while the routines are installed.
// Widening to 64 bits first keeps the shift by 32 valid where pointers have 32 bits. Address
// 0x00007F1234567890 gives word1 0x34567890 and word2 0x00007F12, which FromUserWords joins again.
UserWords Dispatch::userWords() const {
    const auto value = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this));
    return UserWords{static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
}

KpProc Dispatch::characterRoutine() const {
    return sink_.routine != nullptr ? Generic<SoEmitCharProc>(sink_.routine) : kRoutines.front().routine;
}

void Dispatch::install(const Entries& entries, FilterState* state) {
    for (const RoutineBinding& binding : kRoutines) {
        entries.setSoRtn(binding.slot, binding.slot == SO_EMIT_CHAR ? characterRoutine() : binding.routine, state);
    }
    const UserWords words = userWords();
    entries.setUser(words.word1, words.word2, state);
}

void Dispatch::setListener(const Entries& entries, FilterState* state, Listener& listener) {
    const KpProc before = characterRoutine();
    listener_ = &listener;
    sink_ = listener.characterSink();
    const KpProc after = characterRoutine();
    if (after != before && state != nullptr) entries.setSoRtn(SO_EMIT_CHAR, after, state);
}

std::uint32_t Dispatch::answerBreak(std::uint32_t kind, std::uint32_t arg) {
    if (kind == SO_BREAK_END_OF_DOCUMENT) ended_ = true;
    const std::uint32_t answer = listener_->breakAt(kind, arg);
    switch (chunks_) {
        case ChunkPolicy::ListenerAnswers: return answer;
        case ChunkPolicy::PerParagraph: return kind == SO_BREAK_PARAGRAPH ? SO_BREAK_STOP : 0;
        case ChunkPolicy::WholeDocument: return 0;
        case ChunkPolicy::PerParagraphMerged:
            // A listener may ask for a stop at any paragraph break: it
            // gives the calls a chunk per paragraph gives there.
            if (kind != SO_BREAK_PARAGRAPH) return 0;
            return !paragraphs_.readOnAtBreak() || listener_->chunkEndWanted() ? SO_BREAK_STOP : 0;
    }
    return answer;
}

}  // namespace totalword::host
