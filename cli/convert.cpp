#include "cli/convert.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <ostream>

#include "cli/atomic_output.h"
#include "host/document.h"

namespace totalword::cli {

namespace {

// Opens the document over input, reads it to its end (or until out, when
// given, fails) and closes it; the facts whatever happened.
bool ReadDocument(const host::Entries& entries, host::InputFile& input, host::Listener& listener,
                  host::ChunkPolicy chunks, const std::ostream* out, DocumentFacts& facts, std::string& error) {
    facts.bytes = input.size();
    std::unique_ptr<host::Document> document = host::Document::open(entries, input, listener, &error, chunks);
    if (!document) return false;
    document->readToEnd(out);
    facts = document->facts();
    switch (document->end()) {
        case host::ReadEnd::EndMarker:
        case host::ReadEnd::EndOfInput: return true;
        case host::ReadEnd::ReadFailure: error = input.readFailure(); return false;
        case host::ReadEnd::OutputFailure: error = "writing the output failed"; return false;
        case host::ReadEnd::RunAway: error = "the filter did not reach the end of the document"; return false;
        case host::ReadEnd::Reading: break;
    }
    error = "the document was not read to its end";
    return false;
}

}  // namespace

bool ConvertDocument(const host::Entries& entries, host::InputFile& input, const ConvertSettings& settings,
                     std::string_view title, std::ostream& out, DocumentFacts& facts, std::string& error) {
    const renderers::OutputFormat& format = *settings.format;
    renderers::OutputSettings output;
    output.render = settings.render;
    output.codePage = settings.codePage ? &*settings.codePage : nullptr;
    output.title = std::string(title);
    output.json = settings.json;
    output.chunks = format.choosesChunks && settings.chunkPerParagraph ? host::ChunkPolicy::PerParagraph
                                                                         : format.chunks;
    facts.bytes = input.size();
    std::unique_ptr<host::Output> writer = renderers::MakeOutput(format, out, output, error);
    if (!writer) return false;
    if (!ReadDocument(entries, input, *writer, output.chunks, &out, facts, error)) return false;
    if (!writer->finish()) {
        error = writer->error();
        return false;
    }
    return true;
}

bool InspectDocument(const host::Entries& entries, host::InputFile& input, DocumentFacts& facts, std::string& error) {
    // Nothing is written; the chunks are the converters', a chunk per paragraph.
    host::Listener nothing;
    return ReadDocument(entries, input, nothing, host::ChunkPolicy::PerParagraph, nullptr, facts, error);
}

JobResult RunJob(const host::Entries& entries, const Job& job, const ConvertSettings& settings) {
    const auto start = std::chrono::steady_clock::now();
    JobResult result;
    try {
        const std::string title = job.input == "-" ? std::string("standard input")
                                                   : std::filesystem::path(job.input).filename().string();
        std::unique_ptr<host::InputFile> input = host::InputFile::open(job.input, result.error);
        if (input) {
            if (job.bytesRead != nullptr) input->reportProgressTo(job.bytesRead);
            StreamedOutput output;
            bool ready = true;
            if (job.output.empty()) {
                output.openStandardOutput();
            } else {
                std::error_code ec;
                const std::filesystem::path folder = std::filesystem::path(job.output).parent_path();
                // A batch writes folder after folder: each is made once per worker.
                thread_local std::filesystem::path made;
                if (job.makeFolders && !folder.empty() && folder != made) {
                    std::filesystem::create_directories(folder, ec);
                    if (!ec) made = folder;
                }
                if (ec) {
                    result.error = "cannot make the folder " + folder.string() + ": " + ec.message();
                    ready = false;
                } else {
                    ready = output.openFile(job.output, result.error);
                }
            }
            if (ready) {
                const bool converted =
                    ConvertDocument(entries, *input, settings, title, output.stream(), result.facts, result.error);
                // A failed write is the reason whatever else went wrong after it.
                if (output.failed()) {
                    output.commit(result.error);
                } else if (!converted) {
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
