// What the parts of the totalword command share: exit statuses, the
// conversion settings, one document's job and its result.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/renderers/renderers.h"

namespace totalword::cli {

// The exit statuses, the same for every subcommand.
enum ExitStatus : int {
    kExitOk = 0,       // success
    kExitFailure = 1,  // unreadable input, I/O error, module not loadable; info: not a TotalWord document
    kExitUsage = 2,    // bad arguments
    kExitPartial = 3,  // some documents of a batch (info: some of the files named) failed
};

enum class Format { Text, Html, Markdown, Odt, Fodt, Trace };

struct ConvertSettings {
    Format format = Format::Text;
    renderers::RenderOptions render;
    bool traceJson = false;      // trace: one JSON object per line
    bool traceStopAtBreaks = false;  // trace: answer 1 to every paragraph break, mark chunk ends
    bool warnNotTotalWord = true;    // one line on stderr when a file does not look like one
};

// One document to convert: where it comes from and where it goes.
struct Job {
    std::string input;   // a path, or "-" for standard input
    std::string output;  // a path, or empty for standard output
    bool makeFolders = false;  // create the output's folder when it is missing
    std::atomic<std::uint64_t>* bytesRead = nullptr;  // when set, how far the filter has read, for progress
};

// What the scan of a file's bytes and the filter's calls tell about it.
struct DocumentFacts {
    std::uint64_t bytes = 0;
    bool layoutAreaFound = false;
    std::uint64_t layoutAreaOffset = 0;  // of the first of the three plus signs
    std::size_t layoutRecords = 0;
    bool endMarkerSeen = false;  // the filter ended the body at an end marker line
    std::size_t paragraphs = 0;  // paragraphs holding shown text (or tabs)
    std::size_t characters = 0;  // shown text characters, tabs and command text excluded
    std::size_t pageBreaks = 0;

    bool looksLikeTotalWord() const { return layoutAreaFound && endMarkerSeen && layoutRecords > 0; }
};

struct JobResult {
    bool ok = false;
    std::string error;  // one line, without the file name
    DocumentFacts facts;
    std::uint64_t outputBytes = 0;
    double milliseconds = 0;
};

// Name of the output file kind, for messages and extensions.
const char* FormatName(Format format);
// ".txt", ".html", ".md", ".odt", ".fodt", ".trace" (".jsonl" for a JSON trace).
std::string OutputExtension(const ConvertSettings& settings);

}  // namespace totalword::cli
