#include "host/document.h"

#include "host/dispatch.h"

namespace totalword::host {

namespace {

constexpr std::uint32_t kEndOfInput = 0xFFFF;

std::uint32_t Low16(std::uint32_t value) {
    return value & 0xFFFFu;
}

void SetError(std::string* error, const char* text) {
    if (error != nullptr) {
        *error = text;
    }
}

}  // namespace

Document::Document(const Entries& entries, HostFile* file, Listener& listener)
    : entries_(entries), file_(file) {
    record_.listener = &listener;
}

Document::~Document() {
    close();
}

std::unique_ptr<Document> Document::open(const Entries& entries, HostFile* file, Listener& listener,
                                         std::string* error) {
    std::unique_ptr<Document> document(new Document(entries, file, listener));
    document->state_ = entries.allocProc();
    if (document->state_ == nullptr) {
        SetError(error, "the filter could not allocate a state record");
        return nullptr;
    }
    entries.localUp(file, &document->input_, document->state_);
    if (document->input_ == nullptr) {
        SetError(error, "the filter could not allocate an input buffer");
        entries.freeProc(document->state_);
        document->state_ = nullptr;
        return nullptr;
    }
    InstallRecord(entries, document->state_, document->record_);
    if (Low16(entries.streamOpen(0, 0, 0, &document->fileInfo_, document->state_)) != 0) {
        SetError(error, "the filter refused to open the document");
        return nullptr;
    }
    if (Low16(entries.streamSection(0, document->state_)) != 0) {
        SetError(error, "the filter refused the document's section");
        return nullptr;
    }
    return document;
}

std::uint32_t Document::readChunk() {
    // The SoBreak routine notes kind 2 in the record during the read.
    record_.ended = false;
    const std::uint32_t result = Low16(entries_.streamRead(input_, state_));
    ended_ = record_.ended || result == kEndOfInput;
    record_.listener->chunkEnd(result);
    return result;
}

std::size_t Document::readToEnd() {
    std::size_t reads = 0;
    while (!ended_) {
        readChunk();
        ++reads;
    }
    return reads;
}

SavedPosition Document::save() {
    SavedPosition position{};
    entries_.streamTell(input_, state_);
    entries_.getData(position.data(), state_);
    return position;
}

void Document::restore(const SavedPosition& position) {
    entries_.setData(position.data(), state_);
    entries_.streamSeek(input_, state_);
    ended_ = false;
}

void Document::setListener(Listener& listener) {
    if (state_ != nullptr)
        SetRecordListener(entries_, state_, record_, listener);
    else
        record_.listener = &listener;
}

Listener& Document::listener() const {
    return *record_.listener;
}

bool Document::close() {
    if (state_ == nullptr) {
        return closedCleanly_;
    }
    HostFile* handedBack = nullptr;
    entries_.localDown(input_, &handedBack);
    input_ = nullptr;
    entries_.freeProc(state_);
    state_ = nullptr;
    closedCleanly_ = handedBack == file_;
    return closedCleanly_;
}

}  // namespace totalword::host
