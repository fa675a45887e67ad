// The bytes, marker texts and units of a TotalWord document that mean
// something to the filter, named once. Header-only, so that the programs that write
// documents (tests, benchmarks, the fuzzer's seeds) spell the format with
// the very names the filter reads it by.
#pragma once

#include <cstdint>
#include <string_view>

namespace totalword::format {

// Control bytes of the document body.
inline constexpr std::uint8_t kZeroByte = 0x00;         // a special character
inline constexpr std::uint8_t kBracket = 0x08;          // opens and closes a bracketed sequence
inline constexpr std::uint8_t kTab = 0x09;
inline constexpr std::uint8_t kLineFeed = 0x0a;         // a line end: a blank inside a paragraph
inline constexpr std::uint8_t kCarriageReturn = 0x0d;   // ends typed mode; ends a layout record section
inline constexpr std::uint8_t kBoldSwitch = 0x12;
inline constexpr std::uint8_t kParagraphEnd = 0x14;     // followed by two bytes of its own
inline constexpr std::uint8_t kHardHyphen = 0x16;
inline constexpr std::uint8_t kSubscriptSwitch = 0x18;
inline constexpr std::uint8_t kSuperscriptSwitch = 0x19;
inline constexpr std::uint8_t kAreaEnd = 0x1a;          // ends the layout area
inline constexpr std::uint8_t kStrikeSwitch = 0x1c;
inline constexpr std::uint8_t kItalicSwitch = 0x1d;
inline constexpr std::uint8_t kUnderlineSwitch = 0x1f;

// Bracketed sequences: 08 04 03 ... 08 a hanging indent, 08 05 02 n 05 ... 08
// a font size n.
inline constexpr std::uint8_t kHangingIndentType = 0x04;
inline constexpr std::uint8_t kHangingIndentCode = 0x03;
inline constexpr std::uint8_t kFontSizeType = 0x05;
inline constexpr std::uint8_t kFontSizeCode = 0x02;

// Marker texts. A line that starts with a switch marker and three digits
// switches to that layout; a line that starts with one of the two layouts
// markers ends the body; the layout area starts after "+++" and the area
// marker; each layout record starts "LYT ", three digits and the record tag.
inline constexpr std::string_view kLayoutSwitch = "..LAYOUT";
inline constexpr std::string_view kFormatSwitch = "..TWFMT ";
inline constexpr std::string_view kLayoutsFollow = "..LYT ++";
inline constexpr std::string_view kLayoutsStart = "..LYT ";
inline constexpr std::string_view kDotCommand = "..";
inline constexpr std::string_view kAreaLead = "+++";
inline constexpr std::string_view kLayoutArea = "LIFETREE";
inline constexpr std::string_view kRecordLead = "LYT ";
inline constexpr std::string_view kLayoutRecordTag = ";MR";

// A layout column is this many twips (the blanks of a line start and the
// positions of layout codes).
inline constexpr std::int16_t kColumnTwips = 144;

}  // namespace totalword::format
