// Pages as the layout says, for the writers that draw them (PDF, PNG): the
// reader's paragraphs set into lines and lines onto pages, every position in
// points from the paper's top left corner. The typeface is monospaced (a
// column is 144 twips at 12 points, ten characters to the inch), so a text's
// width is its character count times the face's advance; the drawing itself
// (pango, cairo) is the writer's.
//
// Page geometry is the one every output uses (reader/model.h): the width the
// filter announces, 11 inches high, the text between 1 inch margins at the
// top and the bottom; header lines stand stacked in the top margin, their
// last line just above the text; footer lines in the bottom margin from just
// below the text. Both are set between the layout's left and right margins.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "reader/model.h"

namespace totalword::writers::pages {

inline constexpr double kPageWidth = reader::kPageWidth / 20.0;     // points
inline constexpr double kPageHeight = reader::kPageHeight / 20.0;   // points
inline constexpr double kTopBottom = reader::kPageTopBottom / 20.0;  // points
// The face's advance per point of size: a column of 144 twips at 12 points.
inline constexpr double kAdvance = 0.6;
// Raised and lowered text: its size, and its baseline's shift, in parts of
// the line's size.
inline constexpr double kShiftedSize = 0.58;
inline constexpr double kRaise = 0.33;
inline constexpr double kLower = 0.14;

// Text in one style at one place on a line.
struct Piece {
    double x = 0;  // points from the paper's left edge
    double width = 0;
    std::string text;  // UTF-8
    reader::CharStyle style;
    bool spaceAfter = false;  // a blank follows it on the line (for the text's reading order)
};

struct Line {
    double height = 0;    // points from this line's top to the next line's
    double baseline = 0;  // points below the line's top
    unsigned size = reader::kDefaultFontSize;  // the largest size on it
    std::vector<Piece> pieces;
};

// A paragraph's lines, set between its indents: tabs to their stops (left,
// right, centre, decimal; past the last stop every half inch from the tab
// origin), also in lines that wrap; words wrapped at blanks; the lines of a
// justified paragraph but its last filled to the right indent; right and
// centred lines set so. Leading blanks are kept.
std::vector<Line> SetParagraph(const reader::Paragraph& paragraph);

// A header or footer line set between the layout's margins as its alignment says.
Line SetFurnitureLine(const reader::Paragraph& line);

// The width in points of UTF-8 text in a style.
double TextWidth(std::string_view text, const reader::CharStyle& style, unsigned lineSize);

}  // namespace totalword::writers::pages
