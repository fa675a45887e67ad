// The one builder of TotalWord documents for the tests, the benchmarks and
// the fuzzer's seeds: layout records and the layout area, bodies with
// layouts behind them, a deterministic random source, and the generated
// documents (benchmark-sized, small random ones, and the synthetic set that
// reaches every kind of line and record). Format bytes and marker texts
// come from the filter's own filter/format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "filter/format.h"

namespace totalword::documents {

// --- layouts -------------------------------------------------------------

// One layout record: its number, the codes (first section), the keywords
// (second section) and the tag that makes it a layout record.
struct LayoutRecord {
    int number;
    std::string codes;
    std::string keywords;
    std::string tag = std::string(format::kLayoutRecordTag);
};

// The number as the three digits a record or a switch line carries.
std::string ThreeDigits(int number);

// "LYT nnn", the tag, the codes, a carriage return, the keywords, a carriage
// return and a line feed.
std::string RecordText(const LayoutRecord& record);
std::string RecordsText(const std::vector<LayoutRecord>& records);

// The usual end-marker line in front of the layout area.
inline constexpr std::string_view kEndMarkerLine = "..LYT ++\r\n";

// The end-marker line, the layout area marker line, the records' text and
// the area end byte, so that the index scan stops without meeting the end of
// the file. An end marker of just "..LYT " ("..LYT +++LIFETREE") puts the
// area marker on the end-marker line.
std::string LayoutArea(std::string_view recordsText, std::string_view endMarkerLine = kEndMarkerLine);

// A body followed by LayoutArea of the records.
std::string WithLayouts(std::string_view body, const std::vector<LayoutRecord>& records,
                        std::string_view endMarkerLine = kEndMarkerLine);

// A body, the end marker, and an empty layout 1.
std::string WithEmptyLayout(std::string_view body);

// A layout switch line: "..LAYOUT" and the three digits, CR LF.
std::string SwitchLine(int number, std::string_view marker = format::kLayoutSwitch);

// --- randomness ----------------------------------------------------------

// splitmix64: small, fast and the same on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    std::size_t between(std::size_t low, std::size_t high) {
        return low + static_cast<std::size_t>(next() % (high - low + 1));
    }
    // Uniform in [0, bound).
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }
    // True with the given chance in a hundred, or in a thousand.
    bool percent(int chance) { return below(100) < chance; }
    bool permille(unsigned chance) { return next() % 1000 < chance; }
    // One of the items.
    template <typename Items>
    const auto& pick(const Items& items) {
        return items[next() % std::size(items)];
    }

private:
    std::uint64_t state_;
};

// Binary noise: size bytes of Random.
std::string Noise(std::size_t size, std::uint64_t seed);

// --- generated documents -------------------------------------------------

inline constexpr std::uint64_t kDefaultSeed = 0x7057'0a1d'2024'0001ULL;

// What GenerateDocument put into a document.
struct DocumentShape {
    std::size_t paragraphs = 0;
    std::size_t emptyLines = 0;
    std::size_t layoutSwitches = 0;
    std::size_t layoutRecords = 0;
};

// A document of about targetBytes bytes (never less than a few KB), shaped
// like real ones: paragraphs of 200 to 2000 bytes (soft line ends,
// attribute switches, tabs, a few font sizes, hanging indents, page
// commands, empty lines and layout switches), an end marker, and a layout
// area of several records. The same size and seed give the same bytes.
std::string GenerateDocument(std::size_t targetBytes, std::uint64_t seed = kDefaultSeed,
                             DocumentShape* shape = nullptr);

// A small document of random lines: words, blanks, attribute switches,
// tabs, specials, bracketed sequences, carriage returns, bytes from 128,
// layout switches into both layout windows (also to layouts that do not
// exist) and dot lines. Most carry RandomDocumentLayouts() behind an end
// marker; some (seed % 5 == 4) end at the end of the input.
std::string RandomDocument(std::uint64_t seed);
const std::vector<LayoutRecord>& RandomDocumentLayouts();

// Small synthetic documents that between them reach every kind of line and
// record: layout areas, layout switches in several windows, dot lines,
// bracketed sequences, attributes, tab lists of 30 stops and more, hidden
// markers, lines across input windows.
std::vector<std::string> SyntheticDocuments();

}  // namespace totalword::documents
