// Running many documents: side by side on worker threads (each document
// with its own filter state, host file and output; the loaded module is
// the only thing they share, and it is read-only), with a JSON report line
// per document, a progress bar on a terminal and a summary line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cli/common.h"
#include "host/module.h"

namespace totalword::cli {

struct BatchJob {
    Job job;
    std::string failure;  // when not empty, the job fails with this reason without being run
};

struct BatchOptions {
    unsigned workers = 1;
    std::FILE* report = nullptr;  // one JSON line per document, or null
    bool progress = false;        // draw a progress bar on standard error
    bool summary = true;          // print the summary line on standard error
    bool sync = true;             // bring the outputs to stable storage before the summary
};

// Runs every job, then (options.sync) syncs the outputs' file systems; a
// failed sync fails the run (counted as one more failure). Returns how many failed. Each failure is reported on
// standard error as "totalword: INPUT: reason".
std::size_t RunBatch(const host::Entries& entries, const std::vector<BatchJob>& jobs, const ConvertSettings& settings,
                     const BatchOptions& options);

// The report line of one document.
std::string ReportLine(const Job& job, const JobResult& result);

// Reports a failure or a warning on standard error, one line, whole.
void PrintProblem(const std::string& subject, const std::string& message);

}  // namespace totalword::cli
