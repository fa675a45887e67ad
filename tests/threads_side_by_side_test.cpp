// Documents read side by side: one loaded module, several threads, each
// thread holding several documents open at once and reading them a chunk at
// a time in turn, each document with its own state, input and listener.
// Every document must produce exactly the calls it produces when read alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frame_support.h"
#include "tests/support/documents.h"
#include "host/document.h"
#include "host/host_file.h"
#include "host/trace.h"

namespace totalword::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Documents() {
    std::vector<std::string> docs = documents::SyntheticDocuments();
    std::error_code ec;
    const fs::path examples = fs::path(TOTALWORD_SOURCE_DIR) / "examples";
    if (fs::is_directory(examples, ec)) {
        for (const auto& entry : fs::recursive_directory_iterator(examples, ec)) {
            if (!entry.is_regular_file(ec) || entry.file_size(ec) > 1024 * 1024) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            docs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    // A document long enough to need several windows of the input, with
    // layout switches on the way.
    std::string longer;
    for (int i = 0; i < 400; ++i) {
        longer += "Paragraph " + std::to_string(i) + " \x12with\x12 a tab\there.\x14\r\n";
        if (i % 50 == 49) longer += "..LAYOUT00" + std::to_string(1 + i / 50 % 3) + "\r\n";
    }
    docs.push_back(
        documents::WithLayouts(longer, {{1, "#05;+14;", "LD6;"}, {2, "\\0A;/40;", "FJt;"}, {3, ".1E;", "TS14;"}}));
    return docs;
}

// One document being read: its file, its recording host and the driver.
// Reading stops at every paragraph break; after the second chunk the host
// remembers the position and, once the document has ended, goes back there
// and reads two chunks again.
class Reading {
public:
    Reading(const host::Entries& entries, const std::string& bytes) : file_(bytes) {
        trace_.answerBreaks(host::TraceRenderer::StopAtParagraphs());
        trace_.recordChunkEnds(true);
        std::string error;
        document_ = host::Document::open(entries, file_.get(), trace_, &error);
        if (document_ == nullptr) error_ = error;
    }

    // One step; false once the reading is over.
    bool step() {
        if (document_ == nullptr || done_) return false;
        if (!restored_) {
            document_->readChunk();
            if (++chunks_ == 2) {
                saved_ = document_->save();
                haveSaved_ = true;
            }
            if (document_->ended()) {
                restored_ = true;
                if (haveSaved_) {
                    document_->restore(saved_);
                } else {
                    done_ = true;
                }
            }
            return !done_;
        }
        document_->readChunk();
        if (++again_ == 2 || document_->ended()) done_ = true;
        return !done_;
    }

    bool opened() const { return document_ != nullptr; }
    const std::string& error() const { return error_; }
    std::string text() const { return trace_.text(); }
    bool closedCleanly() { return document_ != nullptr && document_->close(); }

private:
    host::MemoryHostFile file_;
    host::TraceRenderer trace_;
    std::unique_ptr<host::Document> document_;
    std::string error_;
    host::SavedPosition saved_{};
    bool haveSaved_ = false;
    bool restored_ = false;
    bool done_ = false;
    int chunks_ = 0;
    int again_ = 0;
};

std::string ReadAlone(const host::Entries& entries, const std::string& bytes) {
    Reading reading(entries, bytes);
    EXPECT_TRUE(reading.opened()) << reading.error();
    while (reading.step()) {
    }
    EXPECT_TRUE(reading.closedCleanly());
    return reading.text();
}

class ThreadsSideBySide : public ModuleTest {};

TEST_F(ThreadsSideBySide, EveryDocumentReadsAsItDoesAlone) {
    const std::vector<std::string> docs = Documents();
    std::vector<std::string> alone;
    for (const std::string& doc : docs) alone.push_back(ReadAlone(kp(), doc));

    constexpr int kThreads = 8;
    constexpr int kRounds = 3;
    constexpr std::size_t kOpenAtOnce = 4;
    std::atomic<int> ready{0};
    std::vector<std::vector<std::string>> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                // Each thread takes the documents in its own order, a few at
                // a time, and reads those a chunk each in turn.
                std::vector<std::size_t> order(docs.size());
                for (std::size_t i = 0; i < order.size(); ++i) order[i] = (i * 7 + static_cast<std::size_t>(t + round)) % docs.size();
                for (std::size_t first = 0; first < order.size(); first += kOpenAtOnce) {
                    const std::size_t last = std::min(order.size(), first + kOpenAtOnce);
                    std::vector<std::unique_ptr<Reading>> open;
                    for (std::size_t i = first; i < last; ++i) open.push_back(std::make_unique<Reading>(kp(), docs[order[i]]));
                    bool any = true;
                    while (any) {
                        any = false;
                        for (auto& reading : open) any = reading->step() || any;
                    }
                    for (std::size_t i = first; i < last; ++i) {
                        Reading& reading = *open[i - first];
                        if (!reading.opened()) {
                            failures[t].push_back("document " + std::to_string(order[i]) + " did not open: " + reading.error());
                        } else if (reading.text() != alone[order[i]]) {
                            failures[t].push_back("document " + std::to_string(order[i]) + " differs from its reading alone");
                        } else if (!reading.closedCleanly()) {
                            failures[t].push_back("document " + std::to_string(order[i]) + " did not close cleanly");
                        }
                    }
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_TRUE(failures[t].empty()) << "thread " << t << ": " << failures[t].front();
    }
}

// Records allocated and released on many threads at once: each thread gets
// records of its own (every byte of the saved prefix zero, and what it
// writes there stays its own until it releases them), and releases of
// addresses inside its live records or of null, which the module must not
// take for records, change nothing. The set of live records behind
// KpFreeProc is the module's one shared state; ThreadSanitizer watches it.
TEST_F(ThreadsSideBySide, RecordsAllocatedAndReleasedSideBySide) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 1500;
    constexpr std::size_t kHeld = 5;
    std::atomic<int> ready{0};
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            const host::SavedPosition zero{};
            std::vector<FilterState*> held;
            for (int round = 0; round < kRounds && failures[t].empty(); ++round) {
                while (held.size() < kHeld) {
                    FilterState* state = kp().allocProc();
                    host::SavedPosition prefix{};
                    if (state == nullptr) {
                        failures[t] = "KpAllocProc answered null";
                        break;
                    }
                    kp().getData(prefix.data(), state);
                    if (prefix != zero) failures[t] = "a new record is not zero";
                    prefix.fill(static_cast<std::uint8_t>(t * 31 + held.size()));
                    kp().setData(prefix.data(), state);
                    held.push_back(state);
                }
                // Not records: the module must leave these alone.
                kp().freeProc(nullptr);
                kp().freeProc(reinterpret_cast<FilterState*>(reinterpret_cast<std::uint8_t*>(held[round % kHeld]) + 8));
                // Release two, the oldest and one in the middle, after
                // checking they still hold what this thread wrote.
                for (std::size_t which : {std::size_t{0}, kHeld / 2}) {
                    host::SavedPosition prefix{};
                    kp().getData(prefix.data(), held[which]);
                    host::SavedPosition expected{};
                    expected.fill(static_cast<std::uint8_t>(t * 31 + which));
                    if (prefix != expected && failures[t].empty()) failures[t] = "a record changed under its thread";
                    kp().freeProc(held[which]);
                    held.erase(held.begin() + static_cast<std::ptrdiff_t>(which));
                    // The survivors move down; renumber what they hold.
                    for (std::size_t i = 0; i < held.size(); ++i) {
                        host::SavedPosition mark{};
                        mark.fill(static_cast<std::uint8_t>(t * 31 + i));
                        kp().setData(mark.data(), held[i]);
                    }
                }
            }
            for (FilterState* state : held) kp().freeProc(state);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << "thread " << t;
}

// The documents really do differ from one another, so a mix-up between two
// of them cannot go unnoticed.
TEST_F(ThreadsSideBySide, TheDocumentsGiveDistinctTraces) {
    const std::vector<std::string> docs = Documents();
    std::vector<std::string> alone;
    for (const std::string& doc : docs) alone.push_back(ReadAlone(kp(), doc));
    std::vector<std::string> sorted = alone;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

}  // namespace
}  // namespace totalword::testing
