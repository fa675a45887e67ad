// What the parts of the totalword command share: exit statuses, the
// conversion settings, one document's job and its result.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "host/document.h"
#include "host/renderers/formats.h"

namespace totalword::cli {

// The exit statuses, the same for every subcommand.
enum ExitStatus : int {
    kExitOk = 0,       // success
    kExitFailure = 1,  // unreadable input, I/O error, module not loadable; info: not a TotalWord document
    kExitUsage = 2,    // bad arguments
    kExitPartial = 3,  // some documents of a batch (info: some of the files named) failed
};

struct ConvertSettings {
    const renderers::OutputFormat* format = &renderers::OutputFormats().front();
    renderers::RenderOptions render;
    // render.encoding's table, made once per run (making it costs 256 iconv
    // calls, more than converting a small document).
    std::optional<renderers::CodePage> codePage;
    bool json = false;               // the format's JSON form (trace: one JSON object per line)
    bool chunkPerParagraph = false;  // asked for, where the format lets the user choose (trace --stop-at-breaks)
    bool warnNotTotalWord = true;    // one line on stderr when a file does not look like one
};

// One document to convert: where it comes from and where it goes.
struct Job {
    std::string input;   // a path, or "-" for standard input
    std::string output;  // a path, or empty for standard output
    bool makeFolders = false;  // create the output's folder when it is missing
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
