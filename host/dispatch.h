// The routine dispatch: the one place where the filter's numbered host
// routine calls become calls of the typed Listener interface.
//
// Each of the 14 routine slots the filter calls gets a routine of exactly the
// slot's type. The routines keep no state of their own: the two user words
// (the low and the high 32 bits of an address) lead to the document's
// Dispatch, so documents read side by side, each with its own, never meet.
// On the way to the listener the Dispatch
//
//   * counts what the filter shows (DocumentCounter): every host sees the
//     same characters and page breaks, whatever its listener writes;
//   * notes the end of the document (SoBreak kind 2);
//   * answers paragraph breaks by its chunk policy, watching the calls
//     where the policy needs them (PlainParagraphs);
//   * hands text characters to the listener's CharacterSink when it offers
//     one, from a routine made for that sink (CharacterSinkFor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "host/host_file.h"
#include "host/listener.h"
#include "host/module.h"
#include "totalword/totalword.h"

namespace totalword::host {

struct UserWords {
    std::uint32_t word1;  // low 32 bits of the address
    std::uint32_t word2;  // high 32 bits (0 where addresses have 32 bits)
};

// How paragraph breaks (SoBreak kind 1) are answered, which decides where
// chunks end.
enum class ChunkPolicy {
    ListenerAnswers,  // the listener's answer (a recording host's scripts)
    PerParagraph,     // 1: a chunk per paragraph
    WholeDocument,    // 0: one chunk to the end
    // The calls a chunk per paragraph gives, less the chunk starts' repeats
    // of settings that did not change: a plain paragraph reads on into the
    // next one (PlainParagraphs tells which). What the renderers see is
    // the same as with PerParagraph; the filter re-reads the layout record
    // only where a setting changed.
    PerParagraphMerged,
};

// Which paragraph breaks a chunk per paragraph can read on past without
// changing what a listener is told. Reading on at a break skips the next
// chunk's start: the current layout applied again, the font size, the
// attributes that are on, the alignment and the line spacing announced
// again, and the full treatment of the next line's start. Those repeat
// what the listener already holds exactly when the paragraph
//   * ended with the paragraph-end byte: it showed a character other than a
//     blank (so its text count was above 0, which an empty line's break
//     never has) and no command text (a layout switch line and every dot
//     line echo theirs as typed characters; a HEAD or FOOT line's alignment
//     holds only to the next chunk start);
//   * changed no setting after its chunk's start: no layout, indent, tab,
//     alignment, spacing, margin or font size call (a hanging indent or a
//     font size sequence is undone by the next chunk start).
// Attribute switches and tabs do not count: the paragraph end turns every
// attribute off, and tab counts start again at every line. In the
// document's first chunk no break is read on past (firstChunk_ says why).
class PlainParagraphs {
public:
    // Before each KpStreamRead: the chunk start's announcements follow,
    // ending with the line spacing after the tab stops.
    void chunkBegins() {
        firstChunk_ = chunks_++ == 0;
        phase_ = Phase::ChunkStart;
    }
    void character(std::uint32_t code) { shown_ |= code != ' '; }
    // The same for each byte of a text run.
    void characters(const std::uint8_t* begin, const std::uint8_t* end) {
        for (const std::uint8_t* p = begin; !shown_ && p != end; ++p) shown_ = *p != ' ';
    }
    void commandText() { plain_ = false; }
    void setting() {
        if (phase_ == Phase::Paragraph) plain_ = false;
    }
    void tabsEnd() {
        if (phase_ == Phase::ChunkStart) phase_ = Phase::AfterTabs;
        setting();
    }
    void lineSpacing() {
        if (phase_ == Phase::AfterTabs) {
            phase_ = Phase::Paragraph;
            startParagraph();
        } else {
            setting();
        }
    }
    // At a paragraph break: whether reading on gives the same calls as
    // stopping; the next paragraph starts either way.
    bool readOnAtBreak() {
        const bool readOn = !firstChunk_ && phase_ == Phase::Paragraph && plain_ && shown_;
        startParagraph();
        return readOn;
    }

private:
    enum class Phase : std::uint8_t { ChunkStart, AfterTabs, Paragraph };
    void startParagraph() {
        plain_ = true;
        shown_ = false;
    }

    Phase phase_ = Phase::ChunkStart;
    // The document's first chunk starts by applying its layout to the state
    // the filter opens with; every later chunk start applies it to the state
    // that left (a layout's justification switches depend on it), so the
    // first chunk never reads on: its next paragraph gets a chunk start of
    // the kind every later paragraph gets.
    bool firstChunk_ = true;
    std::size_t chunks_ = 0;
    bool plain_ = false;
    bool shown_ = false;
};

// What the filter's calls count, as they come: the text characters (every
// SoEmitChar; tabs and command text are not characters) and the page breaks.
// What a paragraph is, is the reader's to say.
struct DocumentCounter {
    std::size_t characters = 0;
    std::size_t pageBreaks = 0;

    void character() { ++characters; }
    void text(std::size_t count) { characters += count; }
    void special(std::uint32_t code) {
        if (code == SO_SPECIAL_PAGE_BREAK) ++pageBreaks;
    }
};

// One routine of the dispatch and the slot it belongs in.
struct RoutineBinding {
    std::uint16_t slot;
    KpProc routine;
    const char* name;
};

// What the user words lead to: one per document, alive as long as the
// routines installed with it can be called.
class Dispatch {
public:
    explicit Dispatch(Listener& listener, ChunkPolicy chunks = ChunkPolicy::ListenerAnswers);
    Dispatch(const Dispatch&) = delete;
    Dispatch& operator=(const Dispatch&) = delete;

    // The 14 routines, in slot order (slot 1 holds the one without a sink).
    static std::span<const RoutineBinding> Routines();
    static Dispatch& FromUserWords(std::uint32_t word1, std::uint32_t word2) {
        const std::uint64_t address = (static_cast<std::uint64_t>(word2) << 32) | word1;
        return *reinterpret_cast<Dispatch*>(static_cast<std::uintptr_t>(address));
    }
    UserWords userWords() const;

    // Installs every routine with KpSetSoRtn (in slot 1 the listener's sink
    // routine when it offers one) and the user words with KpSetUser. Call
    // it after KpLocalUp, which resets every slot.
    void install(const Entries& entries, FilterState* state);
    // Makes listener the one every call goes to, and changes slot 1 when
    // its routine differs from the last listener's. Call it between reads.
    void setListener(const Entries& entries, FilterState* state, Listener& listener);
    Listener& listener() const { return *listener_; }

    ChunkPolicy chunks() const { return chunks_; }
    const DocumentCounter& counter() const { return counter_; }
    // Whether the filter has sent SoBreak kind 2 since clearEnded().
    bool ended() const { return ended_; }
    void clearEnded() { ended_ = false; }

    // Before each KpStreamRead.
    void chunkBegins() { paragraphs_.chunkBegins(); }

    // For the routines.
    DocumentCounter& counting() { return counter_; }
    PlainParagraphs& paragraphs() { return paragraphs_; }
    void* sinkContext() const { return sink_.context; }
    std::uint32_t answerBreak(std::uint32_t kind, std::uint32_t arg);

private:
    KpProc characterRoutine() const;

    Listener* listener_;
    CharacterSink sink_;
    ChunkPolicy chunks_;
    DocumentCounter counter_;
    PlainParagraphs paragraphs_;
    bool ended_ = false;
};

namespace detail {

template <typename T, void (T::*Put)(std::uint8_t)>
std::uint32_t SinkRoutine(std::uint32_t character, std::uint32_t user1, std::uint32_t user2) {
    Dispatch& dispatch = Dispatch::FromUserWords(user1, user2);
    dispatch.counting().character();
    dispatch.paragraphs().character(KP_LOW16(character));
    (static_cast<T*>(dispatch.sinkContext())->*Put)(static_cast<std::uint8_t>(character & 0xFF));
    return 0;
}

}  // namespace detail

// The sink of object's member Put: the character's low 8 bits go to it.
template <typename T, void (T::*Put)(std::uint8_t)>
CharacterSink CharacterSinkFor(T& object) {
    return CharacterSink{&object, &detail::SinkRoutine<T, Put>};
}

}  // namespace totalword::host
