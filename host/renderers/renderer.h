// The base of the outputs that render the document's text: it turns the
// filter's calls into finished paragraphs (code page decoding, paragraph
// assembly, which settings belong to which paragraph, hidden command text,
// page breaks); each output only writes them. The outputs themselves are
// private to their files and made through the format table (formats.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/output.h"
#include "host/renderers/code_page.h"
#include "host/renderers/paragraph.h"

namespace totalword::renderers {

// The bytes an output writes otherwise than as they are (its escapes).
using ByteSet = std::array<bool, 256>;
constexpr ByteSet ByteSetOf(std::string_view bytes) {
    ByteSet set{};
    for (const char c : bytes) set[static_cast<unsigned char>(c)] = true;
    return set;
}

// text on the end of out, each byte of `marked` written by mark(out, byte)
// instead; the bytes between go in whole.
template <typename Mark>
void AppendMarking(std::string& out, std::string_view text, const ByteSet& marked, Mark mark) {
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end) {
        const char* plain = at;
        while (at != end && !marked[static_cast<unsigned char>(*at)]) ++at;
        out.append(plain, static_cast<std::size_t>(at - plain));
        if (at == end) break;
        mark(out, *at++);
    }
}

struct RenderOptions {
    // Code page for characters 128 to 255: any name iconv knows.
    std::string encoding = "CP437";
    // Show command text (dot command lines, layout switch lines); hidden by default.
    bool showCommands = false;
    // Render page breaks; when off, text output shows a blank line instead
    // of a form feed and the other outputs leave the break out.
    bool pageBreaks = true;
    // Text: wrap paragraphs at this many columns, keeping their indents and
    // alignment; 0 writes a line per paragraph.
    unsigned width = 0;
    // Write a paragraph longer than this many bytes of text as several, each
    // cut at a blank (a line end of the document is one): an office suite's
    // layout of one huge paragraph can take longer than any user waits.
    // 0 keeps every paragraph whole.
    std::size_t longestParagraph = 0;
};

class Renderer : public host::Output {
public:
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void emitChar(std::uint16_t character) final;
    // The character slot's sink: a text character costs the filter's call
    // of the sink's routine and a table copy into the run.
    host::CharacterSink characterSink() final;
    void emitCharTyped(std::uint16_t character, std::uint32_t type) override;
    void emitSpecial(std::uint32_t code, std::uint32_t subcode) override;
    void charAttr(std::uint32_t attribute, std::uint32_t on) override;
    void paraAlign(std::uint16_t alignment) override;
    void paraIndents(std::int32_t left, std::int32_t right, std::int32_t firstLine) override;
    void tabsBegin() override;
    void tabStop(const TabRecord& tab) override;
    void tabsEnd() override;
    std::uint32_t breakAt(std::uint32_t kind, std::uint32_t arg) override;
    void fontSize(std::uint16_t size) override;
    void paraSpacing(std::uint32_t mode, std::uint32_t height, std::uint32_t a, std::uint32_t b) override;
    // A HEAD or FOOT line ends at its line's end, also where the paragraph
    // goes on after a soft line end: the rest is the body's again.
    bool wantsSoftLineEnds() const final { return true; }
    void softLineEnd() final;

    // Ends the document if the filter has not (a paragraph still open is
    // written) and completes the output. Calling it again changes nothing.
    bool finish() final;
    bool finished() const { return complete_; }
    const RenderOptions& options() const { return options_; }

protected:
    Renderer(CodePage codePage, RenderOptions options);

    // One finished paragraph; empty paragraphs (empty lines) come too.
    virtual void writeParagraph(const Paragraph& paragraph) = 0;
    // A page break between the paragraph written last and the next one.
    virtual void writePageBreak() = 0;
    // The end of the document. False, with `error` set, when output failed.
    virtual bool writeEnd(std::string& error) = 0;
    // Flushes out; false, with `error` naming what was written, when the
    // stream has failed.
    static bool FlushOutput(std::ostream& out, const char* what, std::string& error);

    // The page headers and footers in force, and a count that changes
    // whenever they do. A HEAD or FOOT line's text is theirs, not a body
    // paragraph's (with --show-commands it shows in the body as well).
    const PageFurniture& furniture() const { return furniture_; }
    unsigned furnitureVersion() const { return furnitureVersion_; }
    // Each header or footer line as a HEAD or FOOT line sets it.
    virtual void furnitureLineRead(const FurnitureCommand& command, const Paragraph& line) {
        (void)command, (void)line;
    }

private:
    // The text of the run in the current style, made when there is none.
    std::string& currentRun() { return run_ != nullptr ? *run_ : findRun(); }
    std::string& findRun();
    void put(std::uint8_t byte);
    void emitCharSlowly(std::uint8_t byte);
    void openText(std::string& text);
    void closeText();
    void append(std::string_view utf8);
    void resetParagraph(bool continuation);
    void startText();
    void closeParagraph();
    void writeWhole(const Paragraph& paragraph);
    void endDocument();
    void settleCommand();
    void beginFurniture(const FurnitureCommand& command);
    void endFurniture();

    CodePage codePage_;
    RenderOptions options_;
    ParagraphSettings live_;
    std::vector<TabStop> incomingTabs_;
    CharStyle style_;
    Paragraph paragraph_;
    bool settingsTaken_ = false;  // paragraph_ has text, its settings are fixed
    bool hiddenCommands_ = false;  // paragraph_ held command text that was left out
    bool commandText_ = false;     // paragraph_ held command text, shown or not
    std::optional<Alignment> commandAlignment_;  // a HEAD or FOOT line's alignment, before its text
    // The echo of the command being read, until a call other than an echo
    // comes; then it is read as a HEAD or FOOT command or dropped.
    std::string echo_;
    bool echoOpen_ = false;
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
    unsigned furnitureVersion_ = 0;
    bool complete_ = false;  // the output is complete: writeEnd has run, nothing more is written
    bool ok_ = true;
    std::string* run_ = nullptr;  // the text of the run in style_ being appended to, when known
    // Buffers kept from the paragraphs written, for the next ones: the runs'
    // texts and the segments' lists of runs (each empty, with its room).
    std::vector<std::string> spareTexts_;
    std::vector<Segment> spareSegments_;
    // While text runs on in one style: where its next bytes go in *run_, and
    // the end of the room made there; null otherwise.
    char* cursor_ = nullptr;
    char* limit_ = nullptr;
};

}  // namespace totalword::renderers
