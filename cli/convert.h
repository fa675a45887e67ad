// Reading one document through the filter into one output.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "cli/common.h"
#include "host/input_file.h"
#include "host/module.h"

namespace totalword::cli {

// Reads the document in input through the filter, in the filter's calling
// order, writing the output of settings.format to out as it is made. Fills
// the facts the reading gives. Stops when out fails. False with a one-line
// reason on failure.
bool ConvertDocument(const host::Entries& entries, host::InputFile& input, const ConvertSettings& settings,
                     std::string_view title, std::ostream& out, DocumentFacts& facts, std::string& error);


// Everything one job needs: open the input, convert it, write the output
// (atomically to a file, or to standard output). Never throws.
JobResult RunJob(const host::Entries& entries, const Job& job, const ConvertSettings& settings);

}  // namespace totalword::cli
