// The paragraph model every output writes from: settings, character
// styles, runs and segments, and the page geometry positions are measured on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "totalword/totalword.h"

namespace totalword::renderers {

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

}  // namespace totalword::renderers
