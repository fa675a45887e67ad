// The paragraph model every output writes from: settings, character
// styles, runs and segments, and the page geometry positions are measured on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "totalword/totalword.h"

namespace totalword::reader {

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
inline constexpr std::int32_t kPageWidth = SO_PAGE_WIDTH;
inline constexpr std::int32_t kPageHeight = 15840;      // 11 in: the filter has no page length
inline constexpr std::int32_t kPageTopBottom = 1440;    // 1 in above and below the text
inline constexpr std::int32_t kDefaultTabInterval = 720;  // beyond the last stop: every half inch from tabOrigin
inline constexpr unsigned kDefaultFontSize = 12;         // points, when the document sets none
inline constexpr std::int32_t kSingleLineHeight = 240;   // twips: single spacing at 12 points

// The paragraph settings in force, as the filter announced them.
struct ParagraphSettings;
// The settings in force when a document is opened, before the filter has
// announced any indents: the filter's opening margins.
ParagraphSettings OpeningSettings();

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
    // UTF-8, the paragraph's own bytes (Paragraph::addText keeps them), so
    // that a run is a mark and a style switch costs no buffer; a run made
    // by hand may view any text that outlives it.
    std::string_view text;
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

    Paragraph() = default;
    // A copy keeps the texts of its runs in bytes of its own (a copy
    // assigned keeps the buffers it has).
    Paragraph(const Paragraph& other);
    Paragraph& operator=(const Paragraph& other);
    // The bytes move with the paragraph: its runs stay valid.
    Paragraph(Paragraph&& other) noexcept;
    Paragraph& operator=(Paragraph&& other) noexcept;
    ~Paragraph() = default;

    bool hasContent() const { return segments.size() > 1 || !segments.front().empty(); }

    // Text in `style` on the end of the last segment: on its last run when
    // that has the style, else as a run of its own.
    void addText(const CharStyle& style, std::string_view text);
    // A tab: the next text goes into a new segment (`spare`, emptied, with
    // the room of its list of runs).
    void addTab(Segment spare = {});

    // The paragraph's bytes, in the order they came: the runs' texts, each
    // tab a '\t' between its segments' runs. (Runs trimmed or made by hand
    // may leave some of them out.)
    std::string_view bytes() const { return {bytes_.get(), used_}; }

    // For the reader, which writes text in place. The bytes emptied, their
    // room kept for the next paragraph.
    void clearBytes() { used_ = 0; }
    // The last segment's last run made one in `style` that ends where the
    // bytes end (a new run when the last has another style), with room for
    // `more` bytes after it: where its next byte goes. Until closeRun, the
    // bytes from there to roomEnd() are the writer's.
    char* openRun(const CharStyle& style, std::size_t more);
    char* roomEnd() const { return bytes_.get() + room_; }
    // The run openRun made ends at `end`.
    void closeRun(const char* end);

private:
    // Room for `more` bytes after the last (the runs re-pointed when the
    // bytes move); where it starts.
    char* makeRoom(std::size_t more) { return room_ - used_ >= more ? bytes_.get() + used_ : grow(more); }
    char* grow(std::size_t more);
    void copyBytes(std::string_view from);

    std::unique_ptr<char[]> bytes_;
    std::size_t used_ = 0;
    std::size_t room_ = 0;
};

// Page headers and footers: the HEAD and FOOT command lines.
//
// How a HEAD or FOOT line is read, from its echo (`..HEAD2OC`): the word
// names a header or a footer; the digits are the line of it that the rest
// of the command line sets (no digits: line 1; 0 or more than
// kFurnitureLines: a line that is not kept); O sets it for odd pages, E for
// even pages, any other terminator for every page; the alignment letter is
// the filter's own SoParaAlign after the echo. A line takes effect on the
// page where it stands and holds until a line of the same number and pages
// replaces it; a line with no text removes it.
enum class FurnitureKind { Header, Footer };
enum class FurniturePages { Odd, Even, All };
inline constexpr unsigned kFurnitureLines = 9;  // more lines than a page's margin holds are noise

struct FurnitureCommand {
    FurnitureKind kind = FurnitureKind::Header;
    unsigned line = 1;  // 1 to kFurnitureLines; 0: not kept
    FurniturePages pages = FurniturePages::All;
    // The command ended its line (its terminator was the line end): no text follows.
    bool endsLine = false;
};

// The command an echo spells, or nothing when it is not a whole HEAD or
// FOOT command (other dot commands, layout switch lines).
std::optional<FurnitureCommand> readFurnitureCommand(std::string_view echo);

// The headers and footers in force.
struct PageFurniture {
    // lines[kind][0] for odd pages, [1] for even pages; line n at n - 1,
    // an empty paragraph where a line below it is set.
    std::array<std::array<std::vector<Paragraph>, 2>, 2> lines;

    const std::vector<Paragraph>& of(FurnitureKind kind, bool evenPage) const {
        return lines[static_cast<std::size_t>(kind)][evenPage ? 1 : 0];
    }
    // Odd and even pages have the same header and footer.
    bool sameOnEveryPage() const;
    bool empty() const;
    void set(const FurnitureCommand& command, const Paragraph& line);
};

// The paragraph as pieces of at most `most` bytes of text (tabs count as
// one), each cut at the last blank that fits, or where the text reaches
// `most` bytes (between two characters) when no blank does; the blank at a
// cut is left out. Every piece after the first is a continuation.
std::vector<Paragraph> splitParagraph(const Paragraph& paragraph, std::size_t most);

// The text of a paragraph, tabs as tabs, without its styles.
std::string plainText(const Paragraph& paragraph);

// A run's text as a reader of plain text sees it: raised and lowered digits
// and signs in their Unicode forms (mc², H₂O), other raised and lowered
// text as ^(...) and _(...) (10^(a-b), x_(ij)). Null when that is the run's
// own text (a run neither raised nor lowered); else the text, made in
// buffer.
const std::string* shownText(const Run& run, std::string& buffer);
// The paragraph's text so: tabs as tabs, each run as shownText gives it.
std::string shownText(const Paragraph& paragraph);
// Raised or lowered text that has no Unicode form (shownText gives none),
// as plain text can still say it: a caret for raised, an underscore for
// lowered, then the text in parentheses ("10^(a-b)", "x_(ij)").
std::string raisedLoweredNotation(std::string_view text, bool raised);

}  // namespace totalword::reader
