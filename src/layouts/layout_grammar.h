// The grammar of the layout area, as the filter's search and index scan read
// it: shared by the filter (layout_index.cpp) and by hosts that watch the
// same bytes go by (host/layout_probe.h), so the two can never read the area
// differently. Plain constants and one conversion; nothing here reads a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "../filter/format.h"  // relative: hosts include this header from outside src/

namespace totalword::layout_grammar {

// The area marker: this many plus signs, then the name, compared whole.
inline constexpr std::size_t kMarkerPlusSigns = format::kAreaLead.size();
inline constexpr std::uint8_t kMarkerPlus = static_cast<std::uint8_t>(format::kAreaLead[0]);
inline constexpr const char* kAreaName = format::kLayoutArea.data();  // the marker table's entry 1
inline constexpr std::size_t kAreaNameLength = format::kLayoutArea.size();

// A record head: the letters, one separator byte, the number as decimal
// text, then the tag.
inline constexpr std::string_view kRecordLetters = format::kRecordLead.substr(0, 3);
inline constexpr std::size_t kRecordSeparatorLength = format::kRecordLead.size() - kRecordLetters.size();
inline constexpr std::size_t kRecordNumberLength = 3;
inline constexpr const char* kLayoutRecordTag = format::kLayoutRecordTag.data();  // the marker table's entry 0
inline constexpr std::size_t kRecordTagLength = format::kLayoutRecordTag.size();

// The byte that ends the area when met between records.
inline constexpr std::uint8_t kAreaEnd = format::kAreaEnd;
// A record numbered above this ends the scan.
inline constexpr std::int16_t kLastLayoutNumber = 996;
// What a text byte read at the end of the input stands as.
inline constexpr std::uint8_t kEndOfInputTextByte = 0xFF;

constexpr bool IsDecimalSpace(std::uint8_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The standard conversion of decimal text: leading white space, one sign,
// then digits up to the first other byte or a zero byte; no digits give 0.
constexpr std::int32_t DecimalTextValue(const std::uint8_t* text, std::size_t length) {
    std::size_t i = 0;
    while (i < length && IsDecimalSpace(text[i])) ++i;
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    std::int32_t value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

}  // namespace totalword::layout_grammar
