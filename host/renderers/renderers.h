// Output renderers: each one is a Listener that turns the filter's calls
// into one output document (plain text, an HTML page, CommonMark, an
// OpenDocument text, zipped or flat).
//
// The shared work (code page decoding, paragraph assembly, which settings
// belong to which paragraph, hidden command text, page breaks) is done once
// in Renderer; the subclasses only write finished paragraphs.
//
//     std::string error;
//     auto renderer = makeRenderer(OutputFormat::Html, out, options, error, "letter.tw");
//     if (!renderer) { report(error); ... }
//     ... drive the document with *renderer as its Listener ...
//     if (!renderer->finish()) report(renderer->error());
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/listener.h"

namespace totalword::renderers {

struct RenderOptions {
    // Code page for characters 128 to 255: any name iconv knows.
    std::string encoding = "CP437";
    // Show command text (dot command lines, layout switch lines); hidden by default.
    bool showCommands = false;
    // Render page breaks; when off, text output shows a blank line instead
    // of a form feed and the other outputs leave the break out.
    bool pageBreaks = true;
    // The answer to a paragraph break: true ends the chunk there, so the
    // filter announces the layout again before the next paragraph.
    bool stopAtBreaks = false;
};

// The UTF-8 text of every byte of one code page, built once through iconv.
// Bytes below 127 are ASCII; a byte the code page does not define reads as
// U+FFFD; control characters read as nothing. Copies are cheap to share.
class CodePage {
public:
    // The table for `name`, or nothing with `error` telling why.
    static std::optional<CodePage> load(std::string_view name, std::string& error);

    std::string_view decode(std::uint8_t byte) const {
        const Entry& entry = table_[byte];
        return {entry.bytes.data(), entry.length};
    }
    // The UTF-8 bytes of `byte` padded to four (for a copy of four bytes
    // into a buffer with room), and how many of them count.
    const char* padded(std::uint8_t byte) const { return table_[byte].bytes.data(); }
    std::size_t length(std::uint8_t byte) const { return table_[byte].length; }
    const std::string& name() const { return name_; }

private:
    struct Entry {
        std::array<char, 4> bytes{};
        std::size_t length = 0;
    };
    CodePage() = default;

    std::string name_;
    std::array<Entry, 256> table_{};
};

// Character attributes as the outputs know them.
enum Attribute : unsigned {
    kBold = 1u << 0,
    kItalic = 1u << 1,
    kUnderline = 1u << 2,
    kStrike = 1u << 3,
    kSuperscript = 1u << 4,
    kSubscript = 1u << 5,
};

// The output attribute for one of the filter's attribute codes, 0 for a code
// it never sends.
unsigned attributeForCode(std::uint32_t code);

// The text shown for the special characters other than tab and page break.
std::string_view specialCharacterText(std::uint32_t code, std::uint32_t subcode);

enum class Alignment { Left, Right, Centre, Justified };
enum class TabKind { Left, Right, Centre, Decimal };

struct TabStop {
    TabKind kind = TabKind::Left;
    std::int32_t position = 0;  // twips from the layout's left indent (ParagraphSettings::tabOrigin)
    char alignChar = 0;         // ',' or '.' for a decimal stop
};

// Page geometry every position is measured against. The filter's margins are
// always the page edges (0 and 12240 twips).
inline constexpr std::int32_t kPageWidth = 12240;
inline constexpr std::int32_t kPageHeight = 15840;      // 11 in: the filter has no page length
inline constexpr std::int32_t kPageTopBottom = 1440;    // 1 in above and below the text
inline constexpr std::int32_t kDefaultTabInterval = 720;  // beyond the last stop: every half inch from tabOrigin
inline constexpr unsigned kDefaultFontSize = 12;         // points, when the document sets none
inline constexpr std::int32_t kSingleLineHeight = 240;   // twips: single spacing at 12 points

// The paragraph settings in force, as the filter announced them.
struct ParagraphSettings {
    std::int32_t left = 0;       // twips from the left page edge
    std::int32_t right = 0;      // twips from the right page edge
    std::int32_t firstLine = 0;  // twips from the left page edge
    // Where tab stops are measured from: the layout's left indent. A hanging
    // indent moves `left` of its paragraph but not this.
    std::int32_t tabOrigin = 0;
    Alignment alignment = Alignment::Left;
    std::uint32_t lineHeight = 0;  // twips; 0 when the document gave none
    unsigned fontSize = kDefaultFontSize;  // points, at the paragraph's first text
    std::vector<TabStop> tabs;             // ordered by position
};

struct CharStyle {
    unsigned attributes = 0;  // Attribute bits
    unsigned fontSize = kDefaultFontSize;
    bool command = false;  // command text, present only when shown
    bool operator==(const CharStyle&) const = default;
};

struct Run {
    CharStyle style;
    std::string text;  // UTF-8
};

// The text between two tabs of a paragraph.
struct Segment {
    std::vector<Run> runs;
    bool empty() const { return runs.empty(); }
};

struct Paragraph {
    ParagraphSettings settings;
    std::vector<Segment> segments{1};  // one more than the paragraph has tabs
    // The rest of a paragraph that a page break cut: its first line is not
    // the paragraph's first line.
    bool continuation = false;

    bool hasContent() const { return segments.size() > 1 || !segments.front().empty(); }
};

// Number of characters in UTF-8 text.
std::size_t characterCount(std::string_view utf8);

struct RenderStats {
    std::size_t paragraphs = 0;  // paragraphs written, empty ones included
    std::size_t characters = 0;  // characters of shown text, tabs excluded
};

// What the filter's calls tell about a document, counted as they come: the
// paragraphs that hold shown text (or tabs), the text characters (every
// SoEmitChar; tabs and command text are not characters) and the page breaks.
struct DocumentCounter {
    std::size_t paragraphs = 0;
    std::size_t characters = 0;
    std::size_t pageBreaks = 0;
    bool open = false;  // the paragraph being read has shown something

    void character() {
        ++characters;
        open = true;
    }
    void special(std::uint32_t code) {
        if (code == 4)
            ++pageBreaks;
        else
            open = true;
    }
    // Any break, the end of the document included, ends the paragraph.
    void breakSeen() {
        if (open) ++paragraphs;
        open = false;
    }
};

class Renderer : public host::Listener {
public:
    ~Renderer() override;
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    void emitChar(std::uint16_t character) final;
    // The character slot's routine: the filter calls it directly, and a
    // text character costs that call and a table copy into the run.
    SoEmitCharProc directEmitChar() const final;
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

    // Ends the document if the filter has not (a paragraph still open is
    // written) and completes the output. False when writing failed; error()
    // then tells why. Calling it again changes nothing.
    bool finish();
    bool finished() const { return ended_; }
    const std::string& error() const { return error_; }
    RenderStats stats() const;
    // The filter's calls as counted (every call, whatever is written).
    DocumentCounter counter() const;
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

private:
    // The text of the run in the current style, made when there is none.
    std::string& currentRun() { return run_ != nullptr ? *run_ : findRun(); }
    std::string& findRun();
    static std::uint32_t emitCharDirectly(std::uint32_t character, std::uint32_t user1, std::uint32_t user2);
    void put(std::uint8_t byte);
    void emitCharSlowly(std::uint8_t byte);
    std::size_t charactersInText() const;
    void openText(std::string& text);
    void closeText();
    void append(std::string_view utf8);
    void resetParagraph(bool continuation);
    void startText();
    void closeParagraph();
    void endDocument();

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
    bool ended_ = false;
    bool ok_ = true;
    std::string error_;
    RenderStats stats_;
    DocumentCounter counter_;
    std::string* run_ = nullptr;  // the text of the run in style_ being appended to, when known
    // Buffers kept from the paragraphs written, for the next ones: the runs'
    // texts and the segments' lists of runs (each empty, with its room).
    std::vector<std::string> spareTexts_;
    std::vector<Segment> spareSegments_;
    // While text runs on in one style: where its next bytes go in *run_, and
    // the end of the room made there; null otherwise.
    char* cursor_ = nullptr;
    char* limit_ = nullptr;
    char* textStart_ = nullptr;  // where the bytes written that way begin
};

// Plain UTF-8 text: a line per paragraph, tabs kept, a form feed per page break.
class TextRenderer final : public Renderer {
public:
    TextRenderer(std::ostream& out, CodePage codePage, RenderOptions options);

private:
    void writeParagraph(const Paragraph& paragraph) override;
    void writePageBreak() override;
    bool writeEnd(std::string& error) override;

    std::ostream& out_;
};

// One standalone HTML5 page set in a monospaced face, every position in points.
class HtmlRenderer final : public Renderer {
public:
    HtmlRenderer(std::ostream& out, CodePage codePage, RenderOptions options, std::string title);

private:
    void writeParagraph(const Paragraph& paragraph) override;
    void writePageBreak() override;
    bool writeEnd(std::string& error) override;
    void writeHead();

    std::ostream& out_;
    std::string title_;
    bool headWritten_ = false;
};

// CommonMark: a block per paragraph, emphasis for bold and italic, a
// thematic break per page break, runs of tabbed lines as a pipe table (or a
// fenced code block when their rows differ in number of tabs). Every
// character of the document reads literally: nothing in it can form markup.
class MarkdownRenderer final : public Renderer {
public:
    MarkdownRenderer(std::ostream& out, CodePage codePage, RenderOptions options);

private:
    void writeParagraph(const Paragraph& paragraph) override;
    void writePageBreak() override;
    bool writeEnd(std::string& error) override;
    void writeRows();
    void writeBlock(const std::string& block);

    std::ostream& out_;
    std::vector<Paragraph> rows_;  // the run of tabbed lines not yet written
    bool blockWritten_ = false;
};

enum class OdtPackage { Zipped, Flat };

// An OpenDocument text made through libodfgen. The whole document is built
// in memory; finish() produces its bytes and writes them to the stream given.
class OdtRenderer final : public Renderer {
public:
    OdtRenderer(CodePage codePage, RenderOptions options, OdtPackage package);
    OdtRenderer(std::ostream& out, CodePage codePage, RenderOptions options, OdtPackage package);
    ~OdtRenderer() override;

    // The finished document (a zip package or one XML file), after finish().
    const std::string& bytes() const { return bytes_; }

private:
    struct Document;

    void writeParagraph(const Paragraph& paragraph) override;
    void writePageBreak() override;
    bool writeEnd(std::string& error) override;

    std::ostream* out_ = nullptr;
    OdtPackage package_;
    std::unique_ptr<Document> document_;
    std::string bytes_;
};

enum class OutputFormat { Text, Html, Odt, Fodt, Markdown };

// A renderer for `format` writing to `out`, or null with `error` set when the
// options cannot be met (an unknown code page). `title` names the HTML page.
std::unique_ptr<Renderer> makeRenderer(OutputFormat format, std::ostream& out, const RenderOptions& options,
                                       std::string& error, std::string_view title = {});

// The OpenDocument package for the given XML parts: mimetype first, stored,
// then the manifest and the parts, compressed. Nothing on failure, with
// `error` set.
std::optional<std::string> zipOdfPackage(std::string_view manifest, std::string_view content, std::string_view styles,
                                         std::string_view meta, std::string& error);

}  // namespace totalword::renderers
