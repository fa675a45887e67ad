// Running the documents of a run: side by side on worker threads (each
// document with its own filter state, host file and output; the loaded
// module is the only thing they share, and it is read-only), with a JSON
// report line per document, a progress bar on a terminal and a summary
// line. A single document is a run of one, without the summary.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cli/common.h"
#include "cli/inputs.h"
#include "host/module.h"

namespace totalword::cli {

// Why a file is not run, as the report and the summary give it.
constexpr const char* kSkipNotTotalWordName = "not a TotalWord name";
constexpr const char* kSkipNotIncluded = "not matched by --include";
constexpr const char* kSkipExcluded = "matched by --exclude";
constexpr const char* kSkipUpToDate = "up to date";

struct BatchJob {
    Job job;
    std::string failure{};  // when not empty, the job fails with this reason without being run
    std::string skipped{};  // when not empty, the job is not run and counts as skipped for this reason
};

// One lane of a run's jobs: the documents of the named folders' folders it
// claims; in the first lane the documents named themselves and the named
// folders that cannot be read; and the entries of a --files-from list
// whose folder (as spelt) falls to the lane, so that a list's folders too
// are spread over the lanes and each is made by one.
struct JobLane {
    FolderClaims* claims;
    unsigned index;  // from 0
    unsigned count;
    bool first() const { return index == 0; }
    // Whether the list entry path is this lane's.
    bool takes(const std::string& path) const;
};

// The jobs of a run, made one at a time as they are run, so that a run of
// any number of documents holds no more than a few of them.
struct JobStream {
    std::size_t toRun = 0;          // the jobs that are not skipped: the progress bar's total
    std::uint64_t totalBytes = 0;   // their inputs' sizes, as far as known: for the time left
    // How many lanes may make the jobs side by side (1: one, in order).
    unsigned lanes = 1;
    // Calls each for every job of the lane in order, skipped ones included
    // (with no lane: every job of the run).
    std::function<void(const JobLane* lane, const std::function<void(BatchJob&&)>& each)> produce;
};

struct BatchOptions {
    unsigned workers = 1;
    std::FILE* report = nullptr;  // one JSON line per document, or null
    bool progress = false;        // draw a progress bar on standard error
    bool summary = true;          // print the summary line on standard error
    bool sync = true;             // bring the outputs to stable storage before the summary
};

struct BatchCounts {
    std::size_t converted = 0;
    std::size_t failed = 0;
    std::size_t skipped = 0;
    bool synced = true;  // the outputs reached stable storage (or syncing was not asked for)
};

// Runs every job (the calling thread makes them, the workers take them from
// a short queue; a skipped one is reported as it comes), then (options.sync) syncs the outputs' file systems; a
// failed sync fails the run (counts.synced). Each failure is reported on standard error as
// "totalword: INPUT: reason", each file that does not look like a
// TotalWord document with a warning (unless settings say not to).
BatchCounts RunBatch(const host::Entries& entries, const JobStream& jobs, const ConvertSettings& settings,
                     const BatchOptions& options);

// The report line of one document. Strings are JSON strings; a path whose
// bytes are not UTF-8 has each byte that is not part of a UTF-8 sequence
// as a lone surrogate \udcXX (0xDC00 + the byte), the escape Python's
// os.fsencode undoes, so every path in the report names its file exactly.
std::string ReportLine(const BatchJob& job, const JobResult& result);

// A JSON string literal of bytes, with the escape above.
std::string JsonPathString(const std::string& bytes);

// "812 bytes", "12.4 KB", "3.1 MB", "1.20 GB" (units of 1024).
std::string SizeText(std::uint64_t bytes);

// Reports a failure or a warning on standard error, one line, whole.
void PrintProblem(const std::string& subject, const std::string& message);

}  // namespace totalword::cli
