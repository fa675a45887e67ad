// Planning a run before anything is converted: which files of the named
// folders are documents, where each output goes (below --out-dir, kept
// relative to --relative-to), which documents are up to date, and which
// outputs would overwrite an input of the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/batch.h"

namespace totalword::cli {

// Which files found in a named folder are converted. With no --include the
// file names TotalWord users gave their documents (kTotalWordNames) are;
// --include replaces them; --exclude drops files again. A pattern with a
// slash is matched against the path below the named folder, any other
// against the file name (fnmatch, case as typed).
struct Selection {
    std::vector<std::string> include;
    std::vector<std::string> exclude;

    // Empty when the file is converted, else why not (a report reason).
    std::string reasonToSkip(const std::string& relative) const;
};

// The extensions of TotalWord documents, matched without regard to case;
// null-terminated.
extern const char* const kTotalWordNames[];
// The same as patterns for help texts: "*.tw".
std::string TotalWordNamesText();

struct PlanRequest {
    std::vector<std::string> named;  // paths named on the command line and read from lists
    std::string outDir;              // a batch's output folder; empty: one document
    std::string output;              // one document's output; empty: standard output
    std::string extension;           // of a batch's outputs
    std::string relativeTo;          // outputs keep their path below this folder
    Selection selection;
    bool update = false;             // skip a document whose output is newer than it
    std::string report;              // the report file, never to be an input either
};

struct Plan {
    std::vector<BatchJob> jobs;          // in order, skipped ones included
    std::vector<std::string> refusals;   // outputs that are inputs of the run: the run must not start
};

Plan MakePlan(const PlanRequest& request);

}  // namespace totalword::cli
