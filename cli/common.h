// What the parts of the totalword command share: exit statuses, the
// conversion settings, one document's job and its result.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/conversion.h"
#include "host/document.h"
#include "writers/formats.h"

namespace totalword::cli {

// The exit statuses, the same for every subcommand.
enum ExitStatus : int {
    kExitOk = 0,       // success
    kExitFailure = 1,  // unreadable input, I/O error, module not loadable; info: not a TotalWord document
    kExitUsage = 2,    // bad arguments
    kExitPartial = 3,  // some documents of a batch (info: some of the files named) failed
};

// What every document of a run is converted with: the shared conversion
// settings, and what only the command does around them.
struct ConvertSettings {
    convert::Settings conversion;
    bool warnNotTotalWord = true;  // one line on stderr when a file does not look like one
    bool writeBackEarly = false;   // the run syncs its outputs at the end: each starts to the disk when done
    std::string title;             // names the one document of the run; empty: its file name
};

// One document to convert: where it comes from and where it goes.
struct Job {
    std::string input;   // a path, or "-" for standard input
    std::string output;  // a path, or empty for standard output
    bool makeFolders = false;  // create the output's folder when it is missing
    bool outputAbsent = false; // the check found no file at output: it is not looked at before it is written
    std::atomic<std::uint64_t>* bytesRead = nullptr;  // when set, how far the filter has read, for progress
};

// What the filter's reading tells about a file.
using DocumentFacts = host::DocumentFacts;

struct JobResult {
    bool ok = false;
    std::string error;  // one line, without the file name
    DocumentFacts facts;
    std::uint64_t outputBytes = 0;
    double milliseconds = 0;
};

}  // namespace totalword::cli
