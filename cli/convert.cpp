#include "cli/convert.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <vector>

#include "cli/atomic_output.h"
#include "cli/inputs.h"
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

// Counts what the filter shows: paragraphs that hold text, text characters
// (tabs and command text are not characters) and page breaks. On its own
// (info) it reads the document as the converters do, a chunk per paragraph;
// behind a tee its answers are not used.
class StatsListener final : public host::Listener {
public:
    explicit StatsListener(DocumentFacts& facts) : facts_(facts) {}

    void emitChar(std::uint16_t) override {
        ++facts_.characters;
        open_ = true;
    }
    void emitSpecial(std::uint32_t code, std::uint32_t) override {
        if (code == 4) {
            ++facts_.pageBreaks;
        } else {
            open_ = true;
        }
    }
    std::uint32_t breakAt(std::uint32_t kind, std::uint32_t) override {
        if (open_) ++facts_.paragraphs;
        open_ = false;
        return kind == SO_BREAK_PARAGRAPH ? 1 : 0;
    }

private:
    DocumentFacts& facts_;
    bool open_ = false;
};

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

// Opens the document over the bytes and reads it chunk by chunk to its end.
bool ReadThrough(const host::Entries& entries, std::span<const std::uint8_t> bytes, host::Listener& listener,
                 DocumentFacts& facts, std::string& error) {
    host::MemoryHostFile file(bytes);
    std::unique_ptr<host::Document> document = host::Document::open(entries, file.get(), listener, &error);
    if (!document) return false;
    // Every chunk reads at least one byte; a filter that went on past this
    // many reads would not be reading the file any more.
    const std::size_t readLimit = 2 * bytes.size() + 16;
    std::size_t reads = 0;
    std::uint32_t last = 0;
    while (!document->ended()) {
        if (++reads > readLimit) {
            error = "the filter did not reach the end of the document";
            return false;
        }
        last = document->readChunk();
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

bool Trace(const host::Entries& entries, std::span<const std::uint8_t> bytes, const ConvertSettings& settings,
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
    StatsListener counter(facts);
    TeeListener tee(trace, counter);
    return ReadThrough(entries, bytes, tee, facts, error);
}

}  // namespace

void ScanLayoutArea(std::span<const std::uint8_t> bytes, DocumentFacts& facts) {
    static constexpr char kMarker[] = "+++LIFETREE";
    constexpr std::size_t kMarkerLength = sizeof kMarker - 1;
    facts.bytes = bytes.size();
    const auto begin = bytes.begin();
    const auto found = std::search(begin, bytes.end(), kMarker, kMarker + kMarkerLength);
    facts.layoutAreaFound = found != bytes.end();
    facts.layoutRecords = 0;
    if (!facts.layoutAreaFound) return;
    facts.layoutAreaOffset = static_cast<std::uint64_t>(found - begin);
    // A record head: L Y T, a separator, three digits, then ";MR".
    for (std::size_t at = facts.layoutAreaOffset + kMarkerLength; at < bytes.size(); ++at) {
        if (bytes[at] == 0x1a) break;
        if (at + 10 > bytes.size()) break;
        if (std::memcmp(&bytes[at], "LYT", 3) != 0) continue;
        bool digits = true;
        for (std::size_t d = at + 4; d < at + 7; ++d) digits = digits && bytes[d] >= '0' && bytes[d] <= '9';
        if (digits && std::memcmp(&bytes[at + 7], ";MR", 3) == 0) {
            ++facts.layoutRecords;
            at += 9;
        }
    }
}

bool ConvertDocument(const host::Entries& entries, std::span<const std::uint8_t> bytes,
                     const ConvertSettings& settings, std::string_view title, std::string& output,
                     DocumentFacts& facts, std::string& error) {
    ScanLayoutArea(bytes, facts);
    std::ostringstream out;
    if (settings.format == Format::Trace) {
        if (!Trace(entries, bytes, settings, out, facts, error)) return false;
    } else {
        std::unique_ptr<renderers::Renderer> renderer =
            renderers::makeRenderer(RendererFormat(settings.format), out, settings.render, error, title);
        if (!renderer) return false;
        StatsListener counter(facts);
        TeeListener tee(*renderer, counter);
        if (!ReadThrough(entries, bytes, tee, facts, error)) return false;
        if (!renderer->finish()) {
            error = renderer->error();
            return false;
        }
    }
    if (!out) {
        error = "cannot build the output in memory";
        return false;
    }
    output = std::move(out).str();
    return true;
}

bool InspectDocument(const host::Entries& entries, std::span<const std::uint8_t> bytes, DocumentFacts& facts,
                     std::string& error) {
    ScanLayoutArea(bytes, facts);
    StatsListener counter(facts);
    return ReadThrough(entries, bytes, counter, facts, error);
}

JobResult RunJob(const host::Entries& entries, const Job& job, const ConvertSettings& settings) {
    const auto start = std::chrono::steady_clock::now();
    JobResult result;
    try {
        std::vector<std::uint8_t> bytes;
        std::string output;
        const std::string title = job.input == "-" ? std::string("standard input")
                                                   : std::filesystem::path(job.input).filename().string();
        if (ReadDocument(job.input, bytes, result.error) &&
            ConvertDocument(entries, bytes, settings, title, output, result.facts, result.error)) {
            result.outputBytes = output.size();
            if (job.output.empty()) {
                result.ok = WriteStandardOutput(output, result.error);
            } else {
                std::error_code ec;
                const std::filesystem::path folder = std::filesystem::path(job.output).parent_path();
                if (job.makeFolders && !folder.empty()) std::filesystem::create_directories(folder, ec);
                if (ec) {
                    result.error = "cannot make the folder " + folder.string() + ": " + ec.message();
                } else {
                    result.ok = WriteFileAtomically(job.output, output, result.error);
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
