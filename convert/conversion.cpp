#include "convert/conversion.h"

#include <sys/stat.h>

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

bool ReadDocument(const host::Entries& entries, Source& source, host::Output& output, host::ChunkPolicy chunks,
                  const std::ostream* out, host::DocumentFacts& facts, std::string& error) {
    facts.bytes = source.size();
    std::unique_ptr<host::Document> document = host::Document::open(entries, source.file(), output, &error, chunks);
    if (!document) return false;
    document->readToEnd(out);
    // Completed before the facts are taken: the last paragraph counts too.
    const bool finished = output.finish();
    facts = document->facts();
    switch (document->end()) {
        case host::ReadEnd::EndMarker:
        case host::ReadEnd::EndOfInput:
            if (finished) return true;
            error = output.error();
            return false;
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
    const writers::OutputFormat& format = *settings.format;
    writers::OutputSettings output;
    output.reading = settings.reading;
    output.writing = settings.writing;
    output.writing.title = std::string(title);
    output.chunks = format.choosesChunks && settings.chunkPerParagraph ? host::ChunkPolicy::PerParagraph
                                                                         : format.chunks;
    facts.bytes = source.size();
    std::unique_ptr<host::Output> writer = writers::MakeOutput(format, out, output);
    return ReadDocument(entries, source, *writer, output.chunks, &out, facts, error);
}

bool InspectDocument(const host::Entries& entries, Source& source, const reader::ReadingOptions& reading,
                     host::DocumentFacts& facts, reader::DocumentOutline& outline, std::string& error) {
    reader::OutlineSink sink(outline);
    reader::Reader reader(reading, sink);
    return ReadDocument(entries, source, reader, host::ChunkPolicy::PerParagraphMerged, nullptr, facts, error);
}

bool ConvertInto(const host::Entries& entries, Source& source, const Settings& settings, std::string_view title,
                 io::StreamedOutput& output, host::DocumentFacts& facts, std::uint64_t& outputBytes,
                 std::string& error, bool onlyTotalWord) {
    bool converted = ConvertDocument(entries, source, settings, title, output.stream(), facts, error);
    if (converted && onlyTotalWord && !facts.looksLikeTotalWord()) {
        converted = false;
        error = kNotTotalWord;
    }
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

bool OutputIsNotInput(const Source& source, const std::string& path, std::string& error) {
    if (source.input() == nullptr) return true;
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0) return true;  // not there yet (or unreachable: the open will say)
    const host::InputFile::Identity& input = source.input()->identity();
    if (static_cast<std::uint64_t>(target.st_dev) != input.device || static_cast<std::uint64_t>(target.st_ino) != input.inode)
        return true;
    error = "the output " + path + " is the input itself: it would be overwritten";
    return false;
}

bool ConvertToFile(const host::Entries& entries, Source& source, const Settings& settings, std::string_view title,
                   const std::string& path, host::DocumentFacts& facts, std::uint64_t& outputBytes, std::string& error,
                   bool onlyTotalWord) {
    if (!OutputIsNotInput(source, path, error)) return false;
    io::StreamedOutput output;
    if (!output.openFile(path, error)) return false;
    return ConvertInto(entries, source, settings, title, output, facts, outputBytes, error, onlyTotalWord);
}

}  // namespace totalword::convert
