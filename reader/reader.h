// The reader: what the filter's calls mean, told to a DocumentSink as
// document events (sink.h). It is the listener of a document (host/), and the
// only place that knows which text is command text, where a HEAD or FOOT line
// ends, which paragraph a setting belongs to, how characters 128 to 255
// decode, and what a paragraph is when paragraphs are counted.
//
// Reading options (the code page, command text shown or hidden) are the
// reader's; how an output looks (page breaks, width, title) is the writers'.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/output.h"
#include "reader/code_page.h"
#include "reader/line_ends.h"
#include "reader/model.h"
#include "reader/sink.h"

namespace totalword::reader {

struct ReadingOptions {
    // How characters 128 to 255 decode; one table, shared by every reading
    // made with these options. Null reads as the default code page (437).
    std::shared_ptr<const CodePage> codePage;
    // Command text (dot command lines, layout switch lines) in the
    // paragraphs; hidden by default.
    bool showCommands = false;
};

// The default code page's table, made once for the process.
std::shared_ptr<const CodePage> DefaultCodePage();

class Reader final : public host::Output, private LineEndTarget {
public:
    // Tells sink, which must outlive the reader, or the sink it owns.
    Reader(const ReadingOptions& options, DocumentSink& sink);
    Reader(const ReadingOptions& options, std::unique_ptr<DocumentSink> sink);
    ~Reader() override;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void emitChar(std::uint16_t character) override;
    // The character slot's sink: a text character costs the filter's call
    // of the sink's routine and a table copy into the run.
    host::CharacterSink characterSink() override;
    // For the filter linked in with its text bound at compile time
    // (host/linked_filter.cpp): the routine characterSink gives, and a run
    // of its characters taken whole, as that routine's calls one per byte
    // would be: the bytes from begin to the first below 32 (the one at end
    // at the latest); answers where they stop.
    static const SoEmitCharProc kTextRoutine;
    const std::uint8_t* putWindowText(const std::uint8_t* begin, const std::uint8_t* end);
    void emitCharTyped(std::uint16_t character, std::uint32_t type) override;
    void emitSpecial(std::uint32_t code, std::uint32_t subcode) override;
    void charAttr(std::uint32_t attribute, std::uint32_t on) override;
    void paraAlign(std::uint16_t alignment) override;
    void paraIndents(std::int32_t left, std::int32_t right, std::int32_t firstLine) override;
    void tabsBegin() override;
    void tabStop(const TabRecord& tab) override;
    void tabsEnd() override;
    void paraMargins(std::uint32_t left, std::uint32_t right) override;
    std::uint32_t breakAt(std::uint32_t kind, std::uint32_t arg) override;
    void sectionType(std::uint32_t type) override;
    void fontSize(std::uint16_t size) override;
    void paraSpacing(std::uint32_t mode, std::uint32_t height, std::uint32_t a, std::uint32_t b) override;
    host::ReadWatcher* readWatcher() override { return &watch_; }
    bool chunkEndWanted() override { return sink_->wantsPause(); }
    void addFacts(host::DocumentFacts& facts) const override;

    // Ends the document if the filter has not (a paragraph still open is
    // given) and tells the sink its end. Calling it again changes nothing.
    bool finish() override;
    bool finished() const { return complete_; }

    // Body paragraphs with text or tabs so far: the document's paragraph
    // count (a paragraph a page break cuts counts once).
    std::size_t paragraphs() const { return paragraphs_; }
    const LayoutAreaProbe& layoutArea() const { return watch_.probe(); }
    const ReadingOptions& options() const { return options_; }

private:
    void put(std::uint8_t byte);
    void emitCharSlowly(std::uint8_t byte);
    void openText(std::string_view utf8);
    void closeText();
    // Every call but a text character: a dot held at a typed line's start
    // given as body text, then callBegins().
    void otherCall();
    // The run's buffer closed, the start told, and the watch told it was no
    // character.
    void callBegins();
    // A typed character of the line after a command line's end: body text.
    void typedBodyCharacter(std::uint8_t byte);
    void releaseHeldDot();
    // A typed character of a command line's echo.
    void echoCharacter(std::uint8_t byte);
    void append(std::string_view utf8);
    void resetParagraph(bool continuation);
    void startText();
    void deliver(const Paragraph& paragraph);
    void closeParagraph();
    void endDocument(bool byFilter);
    void settleCommand();
    void beginFurniture(const FurnitureCommand& command);
    void endFurniture();
    void softLineEnd() override;

    std::unique_ptr<DocumentSink> owned_;
    DocumentSink* sink_;
    ReadingOptions options_;
    const CodePage& codePage_;
    FileWatch watch_;
    bool started_ = false;
    ParagraphSettings live_ = OpeningSettings();  // until the filter announces indents
    std::vector<TabStop> incomingTabs_;
    CharStyle style_;
    Paragraph paragraph_;
    bool settingsTaken_ = false;  // paragraph_ has text, its settings are fixed
    bool hiddenCommands_ = false;  // paragraph_ held command text that was left out
    bool commandText_ = false;     // paragraph_ held command text, shown or not
    bool counted_ = false;         // the paragraph being read has been counted
    std::size_t paragraphs_ = 0;
    std::optional<Alignment> commandAlignment_;  // a HEAD or FOOT line's alignment, before its text
    // The echo of the command being read, until a call other than an echo
    // comes; then it is read as a HEAD or FOOT command, a layout switch, or
    // dropped.
    std::string echo_;
    bool echoOpen_ = false;
    // Only the rest of a command's line is command text. The filter echoes
    // typed characters up to the next carriage return, so after a command
    // line that ends in a bare line feed (the blank of the line feed comes
    // untyped, between the typed characters of the two lines) the next
    // line comes typed as well: such a line is a command's only when it
    // starts with the two dots every command line starts with.
    bool lastCharacterTyped_ = false;  // the last character of the paragraph came typed
    bool atTypedLineStart_ = false;    // the next typed character starts the line after a command line
    bool heldDot_ = false;          // a typed line's first character, a dot, not yet known to be a command's
    bool typedBody_ = false;        // the typed line being read is body text
    // While the rest of a HEAD or FOOT line is read: what it sets, and the
    // body paragraph it stands in, set aside with its state until the line ends.
    std::optional<FurnitureCommand> furnitureTarget_;
    struct HeldBody {
        Paragraph paragraph;
        bool settingsTaken = false;
        bool hiddenCommands = false;
        bool commandText = false;
    } held_;
    PageFurniture furniture_;
    bool complete_ = false;  // the sink has had its end, nothing more is told
    bool ok_ = true;
    // The segments' lists of runs kept from the paragraphs given, for the
    // next ones (each empty, with its room).
    std::vector<Segment> spareSegments_;
    // While text runs on in one style: where its next bytes go in the
    // paragraph's bytes (Paragraph::openRun), and the end of the room made
    // there; null otherwise.
    char* cursor_ = nullptr;
    char* limit_ = nullptr;
    struct KeptBuffers;
    static KeptBuffers& ThreadBuffers();
    static Paragraph TakeKeptParagraph(const Reader* self);
};

}  // namespace totalword::reader
