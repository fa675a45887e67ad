#include "cli/batch.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <utility>

#include "io/atomic_output.h"
#include "cli/convert.h"

namespace totalword::cli {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex gStderr;  // one line at a time on standard error

std::string Shown(const std::string& input) {
    return input == "-" ? std::string("standard input") : input;
}

// The length of the UTF-8 sequence at bytes[at] (RFC 3629: no overlong
// forms, no surrogates, nothing past U+10FFFF); 0 when the byte starts none.
std::size_t Utf8Length(const std::string& bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead == 0xE0) length = 3, low = 0xA0;
    else if (lead == 0xED) length = 3, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF) length = 3;
    else if (lead == 0xF0) length = 4, low = 0x90;
    else if (lead == 0xF4) length = 4, high = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3) length = 4;
    else return 0;
    if (at + length > bytes.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

std::string Number(const nlohmann::json& value) {
    return value.dump();
}

// Draws "[####......] 350/500, 2 failed, 12.4 MB/s, 0:42 left  archive/letter.tw"
// on standard error; for a run of one document, how far its reading has
// come, once it has taken a second.
class ProgressBar {
public:
    ProgressBar(bool on, std::size_t total, std::uint64_t totalBytes)
        : on_(on), total_(total), totalBytes_(totalBytes), start_(Clock::now()) {}

    // Called with the standard error lock held.
    void draw(std::size_t done, std::size_t failed, std::uint64_t bytesRead, const std::string& current) {
        if (!on_) return;
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        if (total_ <= 1 && seconds < 1.0) return;  // a quick single document shows nothing
        constexpr std::size_t kWidth = 24;
        const double share = totalBytes_ > 0 ? std::min(1.0, static_cast<double>(bytesRead) / totalBytes_)
                                             : total_ == 0 ? 1.0 : static_cast<double>(done) / total_;
        std::string bar(static_cast<std::size_t>(share * kWidth), '#');
        bar.resize(kWidth, '.');
        std::string line = "[" + bar + "] ";
        if (total_ > 1) {
            line += std::to_string(done) + "/" + std::to_string(total_);
            if (failed > 0) line += ", " + std::to_string(failed) + " failed";
        } else {
            line += SizeText(bytesRead) + " of " + SizeText(totalBytes_);
        }
        if (seconds > 0.2) {
            const double rate = static_cast<double>(bytesRead) / seconds;
            line += ", " + SizeText(static_cast<std::uint64_t>(rate)) + "/s";
            double left = -1;
            if (totalBytes_ > 0 && rate > 0) left = static_cast<double>(totalBytes_ - std::min(totalBytes_, bytesRead)) / rate;
            else if (done > 0) left = seconds / static_cast<double>(done) * static_cast<double>(total_ - done);
            if (left >= 0) {
                const auto whole = static_cast<unsigned long long>(left + 0.5);
                char text[32];
                std::snprintf(text, sizeof text, ", %llu:%02llu left", whole / 60, whole % 60);
                line += text;
            }
        }
        if (!current.empty()) {
            line += "  ";
            // The end of a long path tells more than its start.
            const std::size_t room = Columns() > line.size() + 4 ? Columns() - line.size() - 1 : 0;
            if (current.size() <= room) {
                line += current;
            } else if (room > 3) {
                std::size_t from = current.size() - (room - 3);
                while (from < current.size() && (static_cast<unsigned char>(current[from]) & 0xC0) == 0x80) ++from;
                line += "..." + current.substr(from);
            }
        }
        std::fprintf(stderr, "\r\033[K%s", line.c_str());
        std::fflush(stderr);
        drawn_ = true;
    }
    void clear() {
        if (!on_ || !drawn_) return;
        std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

private:
    static std::size_t Columns() {
        struct winsize size {};
        if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
        return 80;
    }

    bool on_;
    std::size_t total_;
    std::uint64_t totalBytes_;
    Clock::time_point start_;
    bool drawn_ = false;
};

}  // namespace

std::string SizeText(std::uint64_t bytes) {
    // Units of 1024, as ls -h and du -h count.
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) value /= 1024, ++unit;
    char text[32];
    std::snprintf(text, sizeof text, value < 10 ? "%.2f %s" : value < 100 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

std::string JsonPathString(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = Utf8Length(bytes, at);
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (length == 0) {
            out += "\\udc";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
            ++at;
            continue;
        }
        if (length == 1) {
            switch (byte) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (byte < 0x20) {
                        out += "\\u00";
                        out += kHex[byte >> 4];
                        out += kHex[byte & 0xF];
                    } else {
                        out += static_cast<char>(byte);
                    }
            }
        } else {
            out.append(bytes, at, length);
        }
        at += length;
    }
    return out + "\"";
}

void PrintProblem(const std::string& subject, const std::string& message) {
    std::lock_guard lock(gStderr);
    std::string line = "totalword: ";
    if (!subject.empty()) line += subject + ": ";
    line += message;
    line += '\n';
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

std::string ReportLine(const BatchJob& batchJob, const JobResult& result) {
    const Job& job = batchJob.job;
    std::vector<std::pair<const char*, std::string>> fields;
    fields.emplace_back("path", JsonPathString(job.input));
    fields.emplace_back("output", job.output.empty() ? "null" : JsonPathString(job.output));
    if (!batchJob.skipped.empty()) {
        fields.emplace_back("status", "\"skipped\"");
        fields.emplace_back("reason", JsonPathString(batchJob.skipped));
    } else {
        fields.emplace_back("status", result.ok ? "\"ok\"" : "\"failed\"");
        if (result.ok) fields.emplace_back("looks_like_totalword", result.facts.looksLikeTotalWord() ? "true" : "false");
        fields.emplace_back("bytes", Number(result.facts.bytes));
        fields.emplace_back("paragraphs", Number(result.facts.paragraphs));
        fields.emplace_back("characters", Number(result.facts.characters));
        fields.emplace_back("output_bytes", Number(result.ok ? result.outputBytes : 0));
        fields.emplace_back("milliseconds", Number(std::round(result.milliseconds * 1000.0) / 1000.0));
        if (!result.ok) fields.emplace_back("error", JsonPathString(result.error));
    }
    std::string line = "{";
    for (const auto& [key, value] : fields) line += (line.size() > 1 ? ",\"" : "\"") + std::string(key) + "\":" + value;
    return line + "}";
}

BatchCounts RunBatch(const host::Entries& entries, const JobStream& jobs, const ConvertSettings& settings,
                     const BatchOptions& options) {
    const auto start = Clock::now();
    const std::size_t toRun = jobs.toRun;
    const unsigned workers = static_cast<unsigned>(
        std::max<std::size_t>(1, std::min<std::size_t>(options.workers, toRun)));

    BatchCounts counts;
    std::size_t done = 0;           // of the documents run
    std::uint64_t bytesDone = 0;    // read by the documents finished
    std::map<std::string, std::size_t> skipReasons;  // files not run, by reason (up to date aside)
    std::size_t upToDate = 0;
    // The document each worker reads, and when it started (a sequence
    // number): the bar shows the one started last that is still being read.
    std::vector<std::pair<std::size_t, std::string>> reads(workers);
    std::size_t started = 0;
    auto current = [&]() -> std::string {
        const auto last = std::max_element(reads.begin(), reads.end());
        return last == reads.end() ? std::string() : Shown(last->second);
    };
    // How far each worker's document has been read: what the progress bar shows between documents.
    const std::unique_ptr<std::atomic<std::uint64_t>[]> reading(new std::atomic<std::uint64_t>[workers]);
    for (unsigned i = 0; i < workers; ++i) reading[i] = 0;
    ProgressBar progress(options.progress, toRun, jobs.totalBytes);
    std::mutex state;  // everything above, the report and the progress bar

    auto bytesRead = [&] {
        std::uint64_t sum = bytesDone;
        for (unsigned i = 0; i < workers; ++i) sum += reading[i].load(std::memory_order_relaxed);
        return sum;
    };
    auto finishJob = [&](const BatchJob& batchJob, const JobResult& result, unsigned worker) {
        const std::string line = options.report != nullptr ? ReportLine(batchJob, result) + "\n" : std::string();
        std::lock_guard lock(state);
        if (worker < workers) {
            // The document's bytes move from the worker's count to the total in one step.
            reading[worker] = 0;
            reads[worker] = {};
        }
        if (!batchJob.skipped.empty()) {
            ++counts.skipped;
            if (batchJob.skipped == kSkipUpToDate) ++upToDate;
            else ++skipReasons[batchJob.skipped];
        } else {
            ++done;
            bytesDone += result.facts.bytes;
            ++(result.ok ? counts.converted : counts.failed);
        }
        if (options.report != nullptr) {
            std::fputs(line.c_str(), options.report);
            std::fflush(options.report);
        }
        if (!batchJob.skipped.empty()) return;
        // Standard error is locked only for what is shown there: with no
        // bar, most documents of a batch show nothing, and 15 workers
        // taking the one lock for each of them wait for one another.
        const bool warn = settings.warnNotTotalWord && result.ok && !result.facts.looksLikeTotalWord();
        if (result.ok && !warn && !options.progress) return;
        std::lock_guard err(gStderr);
        progress.clear();
        const std::string subject = "totalword: " + Shown(batchJob.job.input) + ": ";
        if (!result.ok) {
            std::fputs((subject + result.error + "\n").c_str(), stderr);
        } else if (settings.warnNotTotalWord && !result.facts.looksLikeTotalWord()) {
            std::fputs((subject + "warning: does not look like a TotalWord document; converted anyway\n").c_str(),
                       stderr);
        }
        progress.draw(done, counts.failed, bytesRead(), current());
    };

    // The jobs on their way from the lanes that make them to the workers.
    // Each worker takes from its own lane while it has jobs, else from the
    // lane that has most: so workers keep to their lanes' folders. Room
    // for a few jobs per worker keeps every worker busy while the next ones
    // are made. A maker hands its jobs over half a room at a time (sooner
    // when a worker waits), and is woken only when half its room is free
    // again, so that making and taking jobs costs few locks and wake-ups:
    // with one job at a time, the hand-over of a small document cost more
    // than a tenth of its conversion (a futex call for most documents).
    const unsigned laneCount = std::min(workers, std::max(1u, jobs.lanes));
    struct Lane {
        std::deque<BatchJob> queue;
        bool makerWaiting = false;  // its maker waiting for room
        std::condition_variable taken;
    };
    const std::unique_ptr<Lane[]> lanes(new Lane[laneCount]);
    constexpr std::size_t kLeastRoom = 32;
    const std::size_t laneRoom = std::max(kLeastRoom, 8 * static_cast<std::size_t>(workers) / laneCount);
    const std::size_t handOver = laneRoom / 2;  // jobs a maker gathers before it hands them over
    unsigned makersLeft = laneCount;
    std::atomic<unsigned> idle{0};  // workers waiting for a job (changed under queueLock, read by makers)
    std::mutex queueLock;
    std::condition_variable queued;
    auto laneFor = [&](unsigned worker) -> Lane* {
        Lane* own = &lanes[worker % laneCount];
        if (!own->queue.empty()) return own;
        Lane* fullest = nullptr;
        for (unsigned i = 0; i < laneCount; ++i)
            if (!lanes[i].queue.empty() && (fullest == nullptr || lanes[i].queue.size() > fullest->queue.size()))
                fullest = &lanes[i];
        return fullest;
    };

    auto work = [&](unsigned worker) {
        // Each worker has its own copy of the entry points; with them it
        // gives every document its own state, input buffer, host file,
        // renderer and output.
        const host::Entries mine = entries;
        // Jobs taken from a lane and not run yet, in the lane's order: a
        // worker takes a few at once from its own lane while it holds many
        // more, so that 15 workers take the one lock a few times less
        // often; never from another's lane, nor near a lane's end (a
        // worker held up by a long document would hold them back).
        constexpr std::size_t kTakenAtOnce = 4;
        std::deque<BatchJob> taken;
        for (;;) {
            if (taken.empty()) {
                Lane* lane = nullptr;
                bool wakeMaker = false;
                {
                    std::unique_lock lock(queueLock);
                    lane = laneFor(worker);
                    if (lane == nullptr && makersLeft > 0) {
                        ++idle;
                        queued.wait(lock, [&] { return (lane = laneFor(worker)) != nullptr || makersLeft == 0; });
                        --idle;
                    }
                    if (lane == nullptr) return;
                    const bool own = lane == &lanes[worker % laneCount];
                    const std::size_t count = own && lane->queue.size() >= 4 * kTakenAtOnce ? kTakenAtOnce : 1;
                    for (std::size_t i = 0; i < count; ++i) {
                        taken.push_back(std::move(lane->queue.front()));
                        lane->queue.pop_front();
                    }
                    wakeMaker = lane->makerWaiting && lane->queue.size() <= laneRoom / 2;
                    if (wakeMaker) lane->makerWaiting = false;
                }
                if (wakeMaker) lane->taken.notify_one();
            }
            BatchJob batchJob = std::move(taken.front());
            taken.pop_front();
            // A skipped file goes through a worker too, so that with one
            // worker the files are reported in the walk's order.
            JobResult result;
            if (!batchJob.failure.empty()) {
                result.error = batchJob.failure;
            } else if (batchJob.skipped.empty()) {
                if (options.progress) {
                    std::lock_guard lock(state);
                    reads[worker] = {++started, batchJob.job.input};
                    std::lock_guard err(gStderr);
                    progress.draw(done, counts.failed, bytesRead(), current());
                }
                batchJob.job.bytesRead = &reading[worker];
                result = RunJob(mine, batchJob.job, settings);
            }
            finishJob(batchJob, result, worker);
        }
    };

    // Redraws the bar while documents are being read, so the rate, the time
    // left and a long document's progress stay current.
    std::mutex tickLock;
    std::condition_variable tickWake;
    bool finished = false;
    std::thread ticker;
    if (options.progress) {
        ticker = std::thread([&] {
            std::unique_lock lock(tickLock);
            while (!tickWake.wait_for(lock, std::chrono::milliseconds(250), [&] { return finished; })) {
                std::lock_guard guard(state);
                std::lock_guard err(gStderr);
                progress.draw(done, counts.failed, bytesRead(), current());
            }
        });
    }
    {
        // The jobs are made on threads of their own, a lane each; the
        // calling thread is the first worker (so that one worker converts
        // on the thread, and with the allocator arena, a run of one
        // document has always had).
        FolderClaims claims(laneCount);
        // A run of a few documents (one named document above all) makes its
        // jobs on the calling thread before converting them: starting a
        // thread costs more than converting a small document. Its queue is
        // then not bounded (it never waits for a worker: there is none yet).
        const bool makeFirst = workers == 1 && laneCount == 1 && toRun <= laneRoom;
        auto make = [&](unsigned index) {
            Lane& lane = lanes[index];
            const JobLane share{&claims, index, laneCount};
            std::vector<BatchJob> gathered;
            gathered.reserve(handOver);
            // Whether the lane held less than a hand-over the last time: the
            // workers then keep up with the walk (a slow folder, files
            // skipped), and each job is handed over as soon as it is made,
            // not held back while the walk waits for its next listing.
            bool keptUp = true;
            auto handOverGathered = [&] {
                unsigned waiting = 0;
                {
                    std::unique_lock lock(queueLock);
                    if (!makeFirst && lane.queue.size() + gathered.size() > laneRoom) {
                        lane.makerWaiting = true;
                        lane.taken.wait(lock, [&] { return !lane.makerWaiting; });
                    }
                    keptUp = lane.queue.size() < handOver;
                    for (BatchJob& job : gathered) lane.queue.push_back(std::move(job));
                    waiting = idle.load(std::memory_order_relaxed);
                }
                // As many waiting workers woken as there are jobs for.
                if (waiting > 0 && gathered.size() >= waiting) queued.notify_all();
                else if (waiting > 0) for (std::size_t i = 0; i < gathered.size(); ++i) queued.notify_one();
                gathered.clear();
            };
            jobs.produce(laneCount > 1 ? &share : nullptr, [&](BatchJob&& job) {
                gathered.push_back(std::move(job));
                // A worker waiting has its job at once too.
                if (keptUp || gathered.size() >= handOver || idle.load(std::memory_order_relaxed) > 0)
                    handOverGathered();
            });
            if (!gathered.empty()) handOverGathered();
            {
                std::lock_guard lock(queueLock);
                --makersLeft;
            }
            queued.notify_all();
        };
        std::vector<std::thread> makers;
        if (makeFirst) {
            make(0);
        } else {
            makers.reserve(laneCount);
            for (unsigned i = 0; i < laneCount; ++i) makers.emplace_back(make, i);
        }
        std::vector<std::thread> threads;
        threads.reserve(workers - 1);
        for (unsigned i = 1; i < workers; ++i) threads.emplace_back(work, i);
        work(0);
        for (std::thread& thread : threads) thread.join();
        for (std::thread& maker : makers) maker.join();
    }
    if (ticker.joinable()) {
        {
            std::lock_guard lock(tickLock);
            finished = true;
        }
        tickWake.notify_all();
        ticker.join();
    }

    std::string syncError;
    counts.synced = !options.sync || io::SyncCommittedOutputs(syncError);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::lock_guard err(gStderr);
    progress.clear();
    if (!counts.synced) std::fprintf(stderr, "totalword: %s\n", syncError.c_str());
    if (options.summary) {
        const std::size_t documents = counts.converted + counts.failed + upToDate;
        std::string line = "totalword: " + std::to_string(documents) + (documents == 1 ? " document: " : " documents: ") +
                           std::to_string(counts.converted) + " converted, " + std::to_string(counts.failed) +
                           " failed";
        if (upToDate > 0) line += ", " + std::to_string(upToDate) + " skipped (up to date)";
        std::size_t others = 0;
        std::string reasons;
        for (const auto& [reason, count] : skipReasons) {
            others += count;
            reasons += (reasons.empty() ? "" : ", ") + std::to_string(count) + " " + reason;
        }
        if (others > 0)
            line += "; " + std::to_string(others) + (others == 1 ? " other file" : " other files") + " skipped (" +
                    reasons + ")";
        char time[32];
        std::snprintf(time, sizeof time, "%.2f s", seconds);
        line += "; " + SizeText(bytesDone) + " read in " + time + "\n";
        std::fputs(line.c_str(), stderr);
    }
    return counts;
}

}  // namespace totalword::cli
