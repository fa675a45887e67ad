#include "cli/convert.h"

#include <string.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "cli/atomic_output.h"
#include "cli/inputs.h"
#include "cli/read_progress.h"
#include "host/document.h"
#include "host/host_file.h"
#include "host/trace.h"

namespace totalword::cli {

const char* FormatName(Format format) {
    switch (format) {
        case Format::Text: return "text";
        case Format::Html: return "html";
        case Format::Markdown: return "md";
        case Format::Odt: return "odt";
        case Format::Fodt: return "fodt";
        case Format::Trace: return "trace";
    }
    return "?";
}

std::string OutputExtension(const ConvertSettings& settings) {
    switch (settings.format) {
        case Format::Text: return ".txt";
        case Format::Html: return ".html";
        case Format::Markdown: return ".md";
        case Format::Odt: return ".odt";
        case Format::Fodt: return ".fodt";
        case Format::Trace: return settings.traceJson ? ".jsonl" : ".trace";
    }
    return ".out";
}

namespace {

// Counts what the filter shows (renderers::DocumentCounter) for the outputs
// that are not renderers (the trace) and for info. On its own (info) it
// reads the document as the converters do, a chunk per paragraph; behind a
// tee its answers are not used.
class StatsListener final : public host::Listener {
public:
    void emitChar(std::uint16_t) override { counter_.character(); }
    void emitSpecial(std::uint32_t code, std::uint32_t) override { counter_.special(code); }
    std::uint32_t breakAt(std::uint32_t kind, std::uint32_t) override {
        counter_.breakSeen();
        return kind == SO_BREAK_PARAGRAPH ? 1 : 0;
    }
    const renderers::DocumentCounter& counter() const { return counter_; }

private:
    renderers::DocumentCounter counter_;
};

void TakeCounts(const renderers::DocumentCounter& counter, DocumentFacts& facts) {
    facts.paragraphs = counter.paragraphs;
    facts.characters = counter.characters;
    facts.pageBreaks = counter.pageBreaks;
}

// Hands every call to the output and to the counter; the output answers.
class TeeListener final : public host::Listener {
public:
    TeeListener(host::Listener& output, host::Listener& counter) : output_(output), counter_(counter) {}

    void emitChar(std::uint16_t c) override { output_.emitChar(c), counter_.emitChar(c); }
    void emitCharTyped(std::uint16_t c, std::uint32_t t) override {
        output_.emitCharTyped(c, t), counter_.emitCharTyped(c, t);
    }
    void emitSpecial(std::uint32_t c, std::uint32_t s) override { output_.emitSpecial(c, s), counter_.emitSpecial(c, s); }
    void charAttr(std::uint32_t a, std::uint32_t on) override { output_.charAttr(a, on), counter_.charAttr(a, on); }
    void paraAlign(std::uint16_t a) override { output_.paraAlign(a), counter_.paraAlign(a); }
    void paraIndents(std::int32_t l, std::int32_t r, std::int32_t f) override {
        output_.paraIndents(l, r, f), counter_.paraIndents(l, r, f);
    }
    void tabsBegin() override { output_.tabsBegin(), counter_.tabsBegin(); }
    void tabStop(const TabRecord& tab) override { output_.tabStop(tab), counter_.tabStop(tab); }
    void tabsEnd() override { output_.tabsEnd(), counter_.tabsEnd(); }
    void paraMargins(std::uint32_t l, std::uint32_t r) override { output_.paraMargins(l, r), counter_.paraMargins(l, r); }
    std::uint32_t breakAt(std::uint32_t kind, std::uint32_t arg) override {
        const std::uint32_t answer = output_.breakAt(kind, arg);
        counter_.breakAt(kind, arg);
        return answer;
    }
    void sectionType(std::uint32_t t) override { output_.sectionType(t), counter_.sectionType(t); }
    void fontSize(std::uint16_t s) override { output_.fontSize(s), counter_.fontSize(s); }
    void paraSpacing(std::uint32_t m, std::uint32_t h, std::uint32_t a, std::uint32_t b) override {
        output_.paraSpacing(m, h, a, b), counter_.paraSpacing(m, h, a, b);
    }
    void chunkEnd(std::uint32_t result) override { output_.chunkEnd(result), counter_.chunkEnd(result); }

private:
    host::Listener& output_;
    host::Listener& counter_;
};

constexpr std::uint32_t kEndOfInput = 0xFFFF;

// Opens the document over the file and reads it chunk by chunk to its end,
// or until out (when given) has failed.
bool ReadThrough(const host::Entries& entries, HostFile* file, std::uint64_t size, host::Listener& listener,
                 const std::ostream* out, DocumentFacts& facts, std::string& error) {
    std::unique_ptr<host::Document> document = host::Document::open(entries, file, listener, &error);
    if (!document) return false;
    // Every chunk reads at least one byte; a filter that went on past this
    // many reads would not be reading the file any more.
    const std::uint64_t readLimit = 2 * size + 16;
    std::uint64_t reads = 0;
    std::uint32_t last = 0;
    while (!document->ended()) {
        if (++reads > readLimit) {
            error = "the filter did not reach the end of the document";
            return false;
        }
        last = document->readChunk();
        if (out != nullptr && out->bad()) {
            error = "writing the output failed";
            return false;
        }
    }
    facts.endMarkerSeen = last != kEndOfInput;
    document->close();
    return true;
}

renderers::OutputFormat RendererFormat(Format format) {
    switch (format) {
        case Format::Html: return renderers::OutputFormat::Html;
        case Format::Markdown: return renderers::OutputFormat::Markdown;
        case Format::Odt: return renderers::OutputFormat::Odt;
        case Format::Fodt: return renderers::OutputFormat::Fodt;
        default: return renderers::OutputFormat::Text;
    }
}

nlohmann::ordered_json TraceEventJson(const host::TraceEvent& event) {
    nlohmann::ordered_json args = nlohmann::ordered_json::array();
    for (std::int64_t value : event.args()) args.push_back(value);
    return nlohmann::ordered_json{{"call", std::string(event.name)}, {"args", std::move(args)}};
}

bool Trace(const host::Entries& entries, HostFile* file, std::uint64_t size, const ConvertSettings& settings,
           std::ostream& out, DocumentFacts& facts, std::string& error) {
    host::TraceRenderer trace;
    trace.keepLines(false);
    if (settings.traceJson) {
        trace.setEventSink([&out](const host::TraceEvent& event) { out << TraceEventJson(event).dump() << '\n'; });
    } else {
        trace.setOutput(&out);
    }
    if (settings.traceStopAtBreaks) {
        trace.answerBreaks(host::TraceRenderer::StopAtParagraphs());
        trace.recordChunkEnds(true);
    }
    StatsListener counter;
    TeeListener tee(trace, counter);
    const bool ok = ReadThrough(entries, file, size, tee, &out, facts, error);
    TakeCounts(counter.counter(), facts);
    return ok;
}

}  // namespace

namespace {

constexpr char kMarker[] = "+++LIFETREE";
constexpr std::size_t kMarkerLength = sizeof kMarker - 1;
constexpr std::size_t kRecordHead = 10;  // L Y T, a separator, three digits, ";MR"
constexpr std::size_t kKeep = std::max(kMarkerLength, kRecordHead) - 1;
constexpr std::size_t kBlock = 1 << 16;

}  // namespace

LayoutAreaScanner::LayoutAreaScanner() : window_(kKeep + kBlock) {}

std::span<std::uint8_t> LayoutAreaScanner::space() {
    return std::span<std::uint8_t>(window_).subspan(kept_);
}

void LayoutAreaScanner::commit(std::size_t count) {
    const std::uint8_t* bytes = window_.data();
    const std::size_t length = kept_ + count;
    std::size_t next = 0;  // where the bytes to keep start
    if (phase_ == Phase::Marker) {
        const void* found = ::memmem(bytes, length, kMarker, kMarkerLength);
        if (found == nullptr) {
            next = length > kMarkerLength - 1 ? length - (kMarkerLength - 1) : 0;
        } else {
            const auto at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes);
            markerOffset_ = base_ + at;
            phase_ = Phase::Records;
            next = at + kMarkerLength;
        }
    }
    if (phase_ == Phase::Records) {
        std::size_t at = next;
        for (; at < length; ++at) {
            if (bytes[at] == 0x1a) {
                phase_ = Phase::Done;
                break;
            }
            if (at + kRecordHead > length) break;  // the rest comes with the next block
            if (std::memcmp(&bytes[at], "LYT", 3) != 0) continue;
            bool digits = true;
            for (std::size_t d = at + 4; d < at + 7; ++d) digits = digits && bytes[d] >= '0' && bytes[d] <= '9';
            if (digits && std::memcmp(&bytes[at + 7], ";MR", 3) == 0) {
                ++records_;
                at += kRecordHead - 1;
            }
        }
        next = std::min(at, length);
    }
    if (phase_ == Phase::Done) {
        kept_ = 0;
        return;
    }
    kept_ = length - next;
    std::memmove(window_.data(), bytes + next, kept_);
    base_ += next;
}

void LayoutAreaScanner::finish(DocumentFacts& facts) const {
    facts.layoutAreaFound = phase_ != Phase::Marker;
    facts.layoutAreaOffset = facts.layoutAreaFound ? markerOffset_ : 0;
    facts.layoutRecords = records_;
}

void ScanLayoutArea(std::span<const std::uint8_t> bytes, DocumentFacts& facts) {
    facts.bytes = bytes.size();
    LayoutAreaScanner scanner;
    while (!bytes.empty() && !scanner.done()) {
        const std::span<std::uint8_t> space = scanner.space();
        const std::size_t count = std::min(space.size(), bytes.size());
        std::memcpy(space.data(), bytes.data(), count);
        scanner.commit(count);
        bytes = bytes.subspan(count);
    }
    scanner.finish(facts);
}

bool ConvertDocument(const host::Entries& entries, HostFile* file, std::uint64_t size, const ConvertSettings& settings,
                     std::string_view title, std::ostream& out, DocumentFacts& facts, std::string& error) {
    if (settings.format == Format::Trace) return Trace(entries, file, size, settings, out, facts, error);
    std::unique_ptr<renderers::Renderer> renderer =
        renderers::makeRenderer(RendererFormat(settings.format), out, settings.render, error, title);
    if (!renderer) return false;
    const bool read = ReadThrough(entries, file, size, *renderer, &out, facts, error);
    TakeCounts(renderer->counter(), facts);
    if (!read) return false;
    if (!renderer->finish()) {
        error = renderer->error();
        return false;
    }
    return true;
}

bool InspectDocument(const host::Entries& entries, HostFile* file, std::uint64_t size, DocumentFacts& facts,
                     std::string& error) {
    StatsListener counter;
    const bool ok = ReadThrough(entries, file, size, counter, nullptr, facts, error);
    TakeCounts(counter.counter(), facts);
    return ok;
}

JobResult RunJob(const host::Entries& entries, const Job& job, const ConvertSettings& settings) {
    const auto start = std::chrono::steady_clock::now();
    JobResult result;
    try {
        const std::string title = job.input == "-" ? std::string("standard input")
                                                   : std::filesystem::path(job.input).filename().string();
        std::unique_ptr<InputDocument> input = InputDocument::open(job.input, result.error);
        if (input && input->scanLayoutArea(result.facts, result.error)) {
            StreamedOutput output;
            bool ready = true;
            if (job.output.empty()) {
                output.openStandardOutput();
            } else {
                std::error_code ec;
                const std::filesystem::path folder = std::filesystem::path(job.output).parent_path();
                if (job.makeFolders && !folder.empty()) std::filesystem::create_directories(folder, ec);
                if (ec) {
                    result.error = "cannot make the folder " + folder.string() + ": " + ec.message();
                    ready = false;
                } else {
                    ready = output.openFile(job.output, result.error);
                }
            }
            if (ready) {
                ReadProgress progress(input->file(), job.bytesRead,
                                      result.facts.layoutAreaFound ? result.facts.layoutAreaOffset : input->size());
                HostFile* file = job.bytesRead != nullptr ? progress.file() : input->file();
                const bool converted = ConvertDocument(entries, file, input->size(), settings, title,
                                                       output.stream(), result.facts, result.error);
                // A failed write is the reason whatever else went wrong after it.
                if (output.failed()) {
                    output.commit(result.error);
                } else if (!converted || !input->readsSucceeded(result.error)) {
                    output.abandon();
                } else {
                    result.outputBytes = output.bytesWritten();
                    result.ok = output.commit(result.error);
                }
            }
        }
    } catch (const std::exception& e) {
        result.ok = false;
        result.error = std::string("internal error: ") + e.what();
    }
    result.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return result;
}

}  // namespace totalword::cli
