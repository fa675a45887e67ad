// Reading one document through the filter into one output.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "cli/common.h"
#include "host/module.h"

namespace totalword::cli {

// The light scan of a file's bytes: the layout area marker (three plus signs
// and LIFETREE) and the layout records (LYT, a separator, three digits and
// the tag ";MR") after it, up to the area's end byte 0x1a.
void ScanLayoutArea(std::span<const std::uint8_t> bytes, DocumentFacts& facts);

// Reads the document through the filter, in the filter's calling order,
// into output (the bytes of the file to write). Fills the facts the
// filter's calls give. False with a one-line reason on failure.
bool ConvertDocument(const host::Entries& entries, std::span<const std::uint8_t> bytes,
                     const ConvertSettings& settings, std::string_view title, std::string& output,
                     DocumentFacts& facts, std::string& error);

// Reads the document through the filter for its facts only (info).
bool InspectDocument(const host::Entries& entries, std::span<const std::uint8_t> bytes, DocumentFacts& facts,
                     std::string& error);

// Everything one job needs: read the input, convert it, write the output
// (atomically to a file, or to standard output). Never throws.
JobResult RunJob(const host::Entries& entries, const Job& job, const ConvertSettings& settings);

}  // namespace totalword::cli
