// Generated TotalWord documents for the benchmarks: a body of paragraphs of
// 200 to 2000 bytes (soft line ends, attribute switches, tabs, a few font
// sizes, hanging indents, page commands, empty lines and layout switches),
// an end marker, and a layout area holding several layout records.
// The same size and seed always give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace totalword::bench {

inline constexpr std::uint64_t kDefaultSeed = 0x7057'0a1d'2024'0001ULL;

struct DocumentShape {
    std::size_t paragraphs = 0;
    std::size_t emptyLines = 0;
    std::size_t layoutSwitches = 0;
    std::size_t layoutRecords = 0;
};

// A document of about targetBytes bytes (never less than a few KB).
std::string GenerateDocument(std::size_t targetBytes, std::uint64_t seed = kDefaultSeed,
                             DocumentShape* shape = nullptr);

}  // namespace totalword::bench
