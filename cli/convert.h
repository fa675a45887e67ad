// Reading one document through the filter into one output.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <span>
#include <vector>
#include <string>
#include <string_view>

#include "cli/common.h"
#include "host/module.h"

namespace totalword::cli {

// The light scan of a file's bytes: the layout area marker (three plus signs
// and LIFETREE) and the layout records (LYT, a separator, three digits and
// the tag ";MR") after it, up to the area's end byte 0x1a. The bytes come
// block by block into space(), so a file of any size is scanned in the same
// small memory.
class LayoutAreaScanner {
public:
    LayoutAreaScanner();
    // Room for the next bytes of the file; commit(count) scans them.
    std::span<std::uint8_t> space();
    void commit(std::size_t count);
    // The area's end byte was seen: the rest of the file cannot change the facts.
    bool done() const { return phase_ == Phase::Done; }
    // Stores what was found (everything but the size).
    void finish(DocumentFacts& facts) const;

private:
    enum class Phase { Marker, Records, Done };
    Phase phase_ = Phase::Marker;
    std::vector<std::uint8_t> window_;  // the bytes kept from the last block, then room for the next one
    std::size_t kept_ = 0;
    std::uint64_t base_ = 0;  // file offset of window_[0]
    std::uint64_t markerOffset_ = 0;
    std::size_t records_ = 0;
};

// The same scan over bytes held in memory; also stores their size.
void ScanLayoutArea(std::span<const std::uint8_t> bytes, DocumentFacts& facts);

// Reads the document in file (size bytes long) through the filter, in the
// filter's calling order, writing the output to out as it is made. Fills
// the facts the filter's calls give. Stops when out fails. False with a
// one-line reason on failure.
bool ConvertDocument(const host::Entries& entries, HostFile* file, std::uint64_t size, const ConvertSettings& settings,
                     std::string_view title, std::ostream& out, DocumentFacts& facts, std::string& error);

// Reads the document through the filter for its facts only (info).
bool InspectDocument(const host::Entries& entries, HostFile* file, std::uint64_t size, DocumentFacts& facts,
                     std::string& error);

// Everything one job needs: read the input, convert it, write the output
// (atomically to a file, or to standard output). Never throws.
JobResult RunJob(const host::Entries& entries, const Job& job, const ConvertSettings& settings);

}  // namespace totalword::cli
