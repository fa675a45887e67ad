// The typed listener: what a host hears from the filter, one member per host
// routine the filter calls. The routine dispatch (dispatch.h) turns every
// routine call into exactly one call here; each output (trace, text, HTML,
// Markdown, ODT) is one Listener implementation. (A listener may take the
// character slot's calls through a sink of its own: characterSink.)
//
// Values arrive as the filter means them: 16-bit arguments already cut to
// their low 16 bits, indents signed, the tab record copied out of the
// filter's working record.
#pragma once

#include <cstdint>

#include "totalword/totalword.h"

namespace totalword::host {

class ReadWatcher;
struct DocumentFacts;

// Where the text characters of slot 1 go when a listener offers a sink:
// the object and the routine the dispatch made for it (CharacterSinkFor).
struct CharacterSink {
    void* context = nullptr;
    SoEmitCharProc routine = nullptr;
};

class Listener {
public:
    virtual ~Listener() = default;

    // slot 1: a text character, 32 to 255 (blanks of a leading run included).
    virtual void emitChar(std::uint16_t character) { (void)character; }
    // slot 2: a character of command text (type is always
    // SO_CHAR_TYPE_COMMAND). Echoes of
    // layout switch lines arrive sign-extended (0xFF80..0xFFFF for bytes
    // 128..255), 0xFFFF (KP_END_OF_INPUT) stands for the end of input.
    virtual void emitCharTyped(std::uint16_t character, std::uint32_t type) { (void)character, (void)type; }
    // slot 3: a SO_SPECIAL_* (code, subcode) pair: zero byte, tab, hard
    // hyphen (byte 0x16) or page break.
    virtual void emitSpecial(std::uint32_t code, std::uint32_t subcode) { (void)code, (void)subcode; }
    // slot 4: a SO_ATTR_* attribute switched on (1) or off (0).
    virtual void charAttr(std::uint32_t attribute, std::uint32_t on) { (void)attribute, (void)on; }
    // slot 6: a SO_ALIGN_* alignment.
    virtual void paraAlign(std::uint16_t alignment) { (void)alignment; }
    // slot 7: twips; right is the distance from the right margin to the
    // SO_PAGE_WIDTH page edge; firstLine is absolute (left included).
    virtual void paraIndents(std::int32_t left, std::int32_t right, std::int32_t firstLine) {
        (void)left, (void)right, (void)firstLine;
    }
    // slots 8, 10, 9: the tab stops of the current layout.
    virtual void tabsBegin() {}
    virtual void tabStop(const TabRecord& tab) { (void)tab; }
    virtual void tabsEnd() {}
    // slot 11: always (0, SO_PAGE_WIDTH).
    virtual void paraMargins(std::uint32_t left, std::uint32_t right) { (void)left, (void)right; }
    // slot 13: SO_BREAK_PARAGRAPH (answer SO_BREAK_STOP to end the chunk
    // here) or SO_BREAK_END_OF_DOCUMENT (answer ignored).
    virtual std::uint32_t breakAt(std::uint32_t kind, std::uint32_t arg) {
        (void)kind, (void)arg;
        return 0;
    }
    // slot 26: always 0.
    virtual void sectionType(std::uint32_t type) { (void)type; }
    // slot 44: font size in whole points.
    virtual void fontSize(std::uint16_t size) { (void)size; }
    // slot 46: SO_SPACING_MODE, line spacing height in twips, then 0, 0.
    virtual void paraSpacing(std::uint32_t mode, std::uint32_t height, std::uint32_t a, std::uint32_t b) {
        (void)mode, (void)height, (void)a, (void)b;
    }

    // Not a routine: the document driver calls this after every KpStreamRead
    // with its 16-bit result (KP_OK: chunk stopped or end marker;
    // KP_END_OF_INPUT: end of input), so outputs can mark chunk boundaries.
    virtual void chunkEnd(std::uint32_t readResult) { (void)readResult; }

    // Not a routine: a listener whose text characters are its hot path may
    // offer a sink for them, which the dispatch then calls from slot 1 in
    // place of emitChar (one indirect call less per character). Make it
    // with host::CharacterSinkFor (dispatch.h); it must do exactly what
    // emitChar does. Asked for when the listener is installed; the default
    // (no sink) keeps emitChar.
    virtual CharacterSink characterSink() { return {}; }

    // Not a routine: the watcher of the document's host file reads this
    // listener needs (the reader learns its line ends and the layout area
    // from them), installed when the document is opened or the listener set.
    virtual ReadWatcher* readWatcher() { return nullptr; }

    // Not a routine: asked at each paragraph break a chunk policy would read
    // on past (ChunkPolicy::PerParagraphMerged): true ends the chunk there,
    // for a listener that wants to stop reading for a while.
    virtual bool chunkEndWanted() { return false; }

    // Not a routine: what the listener learnt of the document, added to the
    // facts the document driver counted.
    virtual void addFacts(DocumentFacts& facts) const { (void)facts; }
};

}  // namespace totalword::host
