#include "cli/batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "cli/atomic_output.h"
#include "cli/convert.h"

namespace totalword::cli {

namespace {

std::mutex gStderr;  // one line at a time on standard error

class ProgressBar {
public:
    ProgressBar(bool on, std::size_t total) : on_(on), total_(total) {}

    // Called with the standard error lock held.
    void draw(std::size_t done, std::size_t failed) {
        if (!on_) return;
        constexpr std::size_t kWidth = 30;
        const std::size_t filled = total_ == 0 ? kWidth : done * kWidth / total_;
        std::string bar(filled, '#');
        bar.resize(kWidth, '.');
        std::fprintf(stderr, "\r\033[K[%s] %zu/%zu", bar.c_str(), done, total_);
        if (failed > 0) std::fprintf(stderr, ", %zu failed", failed);
        std::fflush(stderr);
        drawn_ = true;
    }
    void clear() {
        if (!on_ || !drawn_) return;
        std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

private:
    bool on_;
    std::size_t total_;
    bool drawn_ = false;
};

}  // namespace

void PrintProblem(const std::string& subject, const std::string& message) {
    std::lock_guard lock(gStderr);
    std::string line = "totalword: ";
    if (!subject.empty()) line += subject + ": ";
    line += message;
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

std::string ReportLine(const Job& job, const JobResult& result) {
    nlohmann::ordered_json line{
        {"path", job.input},
        {"output", job.output.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(job.output)},
        {"status", result.ok ? "ok" : "failed"},
        {"bytes", result.facts.bytes},
        {"paragraphs", result.facts.paragraphs},
        {"characters", result.facts.characters},
        {"output_bytes", result.ok ? result.outputBytes : 0},
        {"milliseconds", std::round(result.milliseconds * 1000.0) / 1000.0},
    };
    if (!result.ok) line["error"] = result.error;
    // Invalid UTF-8 in a path is shown with replacement characters rather
    // than stopping the report.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::size_t RunBatch(const host::Entries& entries, const std::vector<BatchJob>& jobs, const ConvertSettings& settings,
                     const BatchOptions& options) {
    const auto start = std::chrono::steady_clock::now();
    std::atomic<std::size_t> next{0};
    std::size_t done = 0;
    std::size_t failed = 0;
    std::uint64_t bytes = 0;
    ProgressBar progress(options.progress, jobs.size());
    std::mutex state;  // done, failed, bytes, the report and the progress bar

    auto finishJob = [&](const Job& job, const JobResult& result) {
        const std::string line = options.report != nullptr ? ReportLine(job, result) + "\n" : std::string();
        std::lock_guard lock(state);
        ++done;
        bytes += result.facts.bytes;
        if (!result.ok) ++failed;
        if (options.report != nullptr) {
            std::fputs(line.c_str(), options.report);
            std::fflush(options.report);
        }
        std::lock_guard err(gStderr);
        progress.clear();
        if (!result.ok) {
            std::fprintf(stderr, "totalword: %s: %s\n", job.input.c_str(), result.error.c_str());
        } else if (settings.warnNotTotalWord && !result.facts.looksLikeTotalWord()) {
            std::fprintf(stderr, "totalword: %s: warning: does not look like a TotalWord document; converted anyway\n",
                         job.input.c_str());
        }
        progress.draw(done, failed);
    };

    auto work = [&]() {
        // Each worker has its own copy of the entry points; with them it
        // gives every document its own state, input buffer, host file,
        // renderer and output.
        const host::Entries mine = entries;
        for (;;) {
            const std::size_t index = next.fetch_add(1);
            if (index >= jobs.size()) return;
            const BatchJob& batchJob = jobs[index];
            JobResult result;
            if (!batchJob.failure.empty()) {
                result.error = batchJob.failure;
            } else {
                result = RunJob(mine, batchJob.job, settings);
            }
            finishJob(batchJob.job, result);
        }
    };

    const unsigned workers = std::max(1u, std::min<unsigned>(options.workers, static_cast<unsigned>(jobs.size())));
    if (workers <= 1) {
        work();
    } else {
        std::vector<std::thread> threads;
        threads.reserve(workers);
        for (unsigned i = 0; i < workers; ++i) threads.emplace_back(work);
        for (std::thread& thread : threads) thread.join();
    }

    std::string syncError;
    const bool synced = !options.sync || SyncCommittedOutputs(syncError);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::lock_guard err(gStderr);
    progress.clear();
    if (!synced) {
        std::fprintf(stderr, "totalword: %s\n", syncError.c_str());
        ++failed;
    }
    if (options.summary) {
        std::fprintf(stderr, "totalword: %zu document%s: %zu converted, %zu failed; %llu bytes read in %.2f s\n",
                     done, done == 1 ? "" : "s", done - failed, failed, static_cast<unsigned long long>(bytes),
                     seconds);
    }
    return failed;
}

}  // namespace totalword::cli
