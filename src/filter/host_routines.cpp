#include "filter/host_routines.h"

namespace totalword {
namespace {

// One no-op per routine type, so that every slot is always called through
// the type its function really has.
template <typename Proc>
struct NoOpOf;

template <typename... Args>
struct NoOpOf<std::uint32_t (*)(Args...)> {
    static std::uint32_t Call(Args...) { return 0; }
};

template <typename Proc>
KpProc NoOpAs() {
    return reinterpret_cast<KpProc>(static_cast<Proc>(&NoOpOf<Proc>::Call));
}

void NoOpUnusedSlot() {}

}  // namespace

KpProc NoOpRoutine(std::int16_t slot) {
    switch (slot) {
        case SO_EMIT_CHAR: return NoOpAs<SoEmitCharProc>();
        case SO_EMIT_CHAR_TYPED: return NoOpAs<SoEmitCharTypedProc>();
        case SO_EMIT_SPECIAL: return NoOpAs<SoEmitSpecialProc>();
        case SO_CHAR_ATTR: return NoOpAs<SoCharAttrProc>();
        case SO_PARA_ALIGN: return NoOpAs<SoParaAlignProc>();
        case SO_PARA_INDENTS: return NoOpAs<SoParaIndentsProc>();
        case SO_TABS_BEGIN: return NoOpAs<SoTabsBeginProc>();
        case SO_TABS_END: return NoOpAs<SoTabsEndProc>();
        case SO_TAB_STOP: return NoOpAs<SoTabStopProc>();
        case SO_PARA_MARGINS: return NoOpAs<SoParaMarginsProc>();
        case SO_BREAK: return NoOpAs<SoBreakProc>();
        case SO_SECTION_TYPE: return NoOpAs<SoSectionTypeProc>();
        case SO_FONT_SIZE: return NoOpAs<SoFontSizeProc>();
        case SO_PARA_SPACING: return NoOpAs<SoParaSpacingProc>();
        default: return &NoOpUnusedSlot;  // the filter never calls these slots
    }
}

}  // namespace totalword
