#include "host/document.h"

#include <ostream>

namespace totalword::host {

namespace {

void SetError(std::string* error, const char* text) {
    if (error != nullptr) {
        *error = text;
    }
}

}  // namespace

Document::Document(const Entries& entries, DocumentFile file, Listener& listener, ChunkPolicy chunks)
    : entries_(entries), file_(file), dispatch_(listener, chunks) {}

Document::~Document() {
    close();
}

std::unique_ptr<Document> Document::open(const Entries& entries, DocumentFile file, Listener& listener,
                                         std::string* error, ChunkPolicy chunks) {
    std::unique_ptr<Document> document(new Document(entries, file, listener, chunks));
    document->state_ = entries.allocProc();
    if (document->state_ == nullptr) {
        SetError(error, "the filter could not allocate a state record");
        return nullptr;
    }
    entries.localUp(file.file, &document->input_, document->state_);
    if (document->input_ == nullptr) {
        SetError(error, "the filter could not allocate an input buffer");
        entries.freeProc(document->state_);
        document->state_ = nullptr;
        return nullptr;
    }
    document->dispatch_.install(entries, document->state_);
    if (file.monitor != nullptr) file.monitor->watchReads(listener.readWatcher());
    if (KP_LOW16(entries.streamOpen(0, 0, 0, &document->fileInfo_, document->state_)) != KP_OK) {
        SetError(error, "the filter refused to open the document");
        return nullptr;
    }
    if (KP_LOW16(entries.streamSection(0, document->state_)) != KP_OK) {
        SetError(error, "the filter refused the document's section");
        return nullptr;
    }
    return document;
}

std::uint32_t Document::readChunk() {
    // The SoBreak routine notes kind 2 in the dispatch during the read.
    dispatch_.clearEnded();
    dispatch_.chunkBegins();
    const std::uint32_t result = KP_LOW16(entries_.streamRead(input_, state_));
    if (result == KP_END_OF_INPUT || dispatch_.ended()) {
        // When a read both sends the end break and returns KP_END_OF_INPUT, the result wins: the
        // end is EndOfInput and no end marker is recorded.
        endMarker_ = result != KP_END_OF_INPUT;
        end_ = endMarker_ ? ReadEnd::EndMarker : ReadEnd::EndOfInput;
        // A failed read reads to the filter as the end of the file; only
        // the file can tell the two apart.
        if (file_.monitor != nullptr && file_.monitor->stats().failedReads != 0) end_ = ReadEnd::ReadFailure;
    } else {
        end_ = ReadEnd::Reading;
    }
    // Comes last, so end_ is already settled when the listener is told.
    dispatch_.listener().chunkEnd(result);
    return result;
}

std::size_t Document::readToEnd(const std::ostream* output) {
    // Every chunk reads at least one byte; a filter that went on past this
    // many reads would not be reading the file any more.
    const std::uint64_t limit = 2 * file_.size + 16;
    // A file of 100 bytes allows 216 reads and an empty one 16. With kUnknownSize the 64-bit limit
    // is over eight billion, so it hardly bounds a bare HostFile.
    std::size_t reads = 0;
    while (!ended()) {
        if (reads >= limit) {
            end_ = ReadEnd::RunAway;
            break;
        }
        readChunk();
        ++reads;
        // Checked after the chunk, so a failed output replaces whatever end that read found, even
        // EndMarker.
        if (output != nullptr && output->bad()) end_ = ReadEnd::OutputFailure;
    }
    return reads;
}

DocumentFacts Document::facts() const {
    DocumentFacts facts;
    if (file_.size != DocumentFile::kUnknownSize) facts.bytes = file_.size;
    facts.endMarkerSeen = endMarker_;
    const DocumentCounter& counter = dispatch_.counter();
    facts.characters = counter.characters;
    facts.pageBreaks = counter.pageBreaks;
    dispatch_.listener().addFacts(facts);
    return facts;
}

SavedPosition Document::save() {
    SavedPosition position{};
    // The position is noted in the state before the prefix is copied out of it; restore() runs the
    // mirror order.
    entries_.streamTell(input_, state_);
    entries_.getData(position.data(), state_);
    return position;
}

void Document::restore(const SavedPosition& position) {
    entries_.setData(position.data(), state_);
    entries_.streamSeek(input_, state_);
    // Lets readToEnd() go on after a document that had ended. The dispatch's counter is not turned
    // back, so text read again is counted again in facts().
    end_ = ReadEnd::Reading;
}

void Document::setListener(Listener& listener) {
    dispatch_.setListener(entries_, state_, listener);
    if (file_.monitor != nullptr && state_ != nullptr) file_.monitor->watchReads(listener.readWatcher());
}

bool Document::close() {
    if (state_ == nullptr) {
        return closedCleanly_;
    }
    if (file_.monitor != nullptr) file_.monitor->watchReads(nullptr);
    HostFile* handedBack = nullptr;
    entries_.localDown(input_, &handedBack);
    input_ = nullptr;
    entries_.freeProc(state_);
    state_ = nullptr;
    closedCleanly_ = handedBack == file_.file;
    return closedCleanly_;
}

std::string DocumentFacts::missingSigns() const {
    std::string missing;
    auto add = [&missing](const char* sign) { missing += (missing.empty() ? "" : ", ") + std::string(sign); };
    // Missing records are named only when the area was found; without the area, its own sign
    // covers both.
    if (!layoutAreaFound)
        add("no layout area marker");
    else if (layoutRecords == 0)
        add("no layout records");
    if (!endMarkerSeen) add("no end marker line");
    return missing;
}

}  // namespace totalword::host
