/*
 * Runs a document through the filter module into a listener and turns the way the reading ended
 * into true, or into false with a reason in error. ConvertDocument and InspectDocument both rest
 * on ReadDocument and differ in the listener they give it: an output writer, or a plain one that
 * keeps nothing. ConvertInto adds the target file to ConvertDocument, and commits or abandons it
 * by the result.
 */
#include "convert/conversion.h"

#include <memory>
#include <ostream>

namespace totalword::convert {

std::string Source::readFailure() const {
    if (input_ != nullptr) return input_->readFailure();
    return "reading the document failed";
}

std::string CodePageName(const std::string& name) {
    // "437" becomes "CP437", while "CP437", "850a" and an empty name come back unchanged.
    const bool digits = !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
    return digits ? "CP" + name : name;
}

bool ReadDocument(const host::Entries& entries, Source& source, host::Listener& listener, host::ChunkPolicy chunks,
                  const std::ostream* out, host::DocumentFacts& facts, std::string& error) {
    // Set ahead of the opening, so the size is known even when the document cannot be opened; the
    // document's own facts replace it after the reading.
    facts.bytes = source.size();
    std::unique_ptr<host::Document> document = host::Document::open(entries, source.file(), listener, &error, chunks);
    if (!document) return false;
    document->readToEnd(out);
    // Taken before the end is judged, so a reading that failed half way still reports what it
    // found.
    facts = document->facts();
    switch (document->end()) {
        case host::ReadEnd::EndMarker:
        case host::ReadEnd::EndOfInput: return true;
        case host::ReadEnd::ReadFailure: error = source.readFailure(); return false;
        case host::ReadEnd::OutputFailure: error = "writing the output failed"; return false;
        case host::ReadEnd::RunAway: error = "the filter did not reach the end of the document"; return false;
        case host::ReadEnd::Reading: break;
    }
    error = "the document was not read to its end";
    return false;
}

bool ConvertDocument(const host::Entries& entries, Source& source, const Settings& settings, std::string_view title,
                     std::ostream& out, host::DocumentFacts& facts, std::string& error) {
    const renderers::OutputFormat& format = *settings.format;
    renderers::OutputSettings output;
    output.render = settings.render;
    output.codePage = settings.codePage;
    output.title = std::string(title);
    output.json = settings.json;
    // A chunk per paragraph needs both the format's leave and the setting; otherwise the format's
    // own policy stands.
    output.chunks = format.choosesChunks && settings.chunkPerParagraph ? host::ChunkPolicy::PerParagraph
                                                                         : format.chunks;
    facts.bytes = source.size();
    std::unique_ptr<host::Output> writer = renderers::MakeOutput(format, out, output, error);
    if (!writer) return false;
    if (!ReadDocument(entries, source, *writer, output.chunks, &out, facts, error)) return false;
    if (!writer->finish()) {
        error = writer->error();
        return false;
    }
    return true;
}

bool InspectDocument(const host::Entries& entries, Source& source, host::DocumentFacts& facts, std::string& error) {
    // Nothing is written; the chunks are the converters', a chunk per paragraph.
    host::Listener nothing;
    return ReadDocument(entries, source, nothing, host::ChunkPolicy::PerParagraph, nullptr, facts, error);
}

bool ConvertInto(const host::Entries& entries, Source& source, const Settings& settings, std::string_view title,
                 host::StreamedOutput& output, host::DocumentFacts& facts, std::uint64_t& outputBytes,
                 std::string& error, bool onlyTotalWord) {
    bool converted = ConvertDocument(entries, source, settings, title, output.stream(), facts, error);
    if (converted && onlyTotalWord && !facts.looksLikeTotalWord()) {
        converted = false;
        error = kNotTotalWord;
    }
    // Looked at before converted: a failed write usually makes the conversion fail too, and commit
    // is called here for its reason, which is the one to report. The answer is false either way.
    if (output.failed()) {
        output.commit(error);
        return false;
    }
    if (!converted) {
        output.abandon();
        return false;
    }
    outputBytes = output.bytesWritten();
    return output.commit(error);
}

}  // namespace totalword::convert
