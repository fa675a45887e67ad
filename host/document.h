// The document driver: reads one document through the filter's entry points
// in the calling order the filter relies on, and reports it to a Listener.
//
//   open:    KpAllocProc, KpLocalUp, the routines and user words (dispatch:
//            the words lead to the document's DispatchRecord, where the
//            SoBreak routine notes the end of the document),
//            KpStreamOpen, KpStreamSection;
//   read:    KpStreamRead per chunk, then Listener::chunkEnd with its result,
//            until the filter has sent SoBreak kind 2;
//   save:    KpStreamTell, KpGetData;   restore: KpSetData, KpStreamSeek;
//   close:   KpLocalDown, KpFreeProc (also on destruction).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "host/dispatch.h"
#include "host/listener.h"
#include "host/module.h"
#include "totalword/totalword.h"

namespace totalword::host {

// A chunk boundary remembered by the host: the filter's saved prefix.
using SavedPosition = std::array<std::uint8_t, KP_SAVED_PREFIX_SIZE>;

class Document {
public:
    // Opens a document over file, reporting to listener. The entries (and
    // the module they come from), the file and the listener must outlive
    // the document. On failure returns null and stores the reason.
    static std::unique_ptr<Document> open(const Entries& entries, HostFile* file, Listener& listener,
                                          std::string* error = nullptr);

    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Reads one chunk; returns KpStreamRead's 16-bit result (0 or 0xFFFF).
    std::uint32_t readChunk();
    // Reads chunk after chunk until the document has ended; returns the
    // number of reads made (0 when it had already ended).
    std::size_t readToEnd();
    // Whether the last read ended the document: the filter sent SoBreak
    // kind 2 during it (after an end marker the result is 0) or returned
    // 0xFFFF (end of input).
    bool ended() const { return ended_; }

    // Remembers the position where the next chunk starts.
    SavedPosition save();
    // Returns to a position remembered by save(); the next readChunk reads
    // from there.
    void restore(const SavedPosition& position);

    // From now on the document reports to listener.
    void setListener(Listener& listener);
    Listener& listener() const;

    // Gives the file back and releases the state. True when KpLocalDown
    // handed back the file the document was opened over. Later calls do
    // nothing and answer the first call's result.
    bool close();
    bool closed() const { return state_ == nullptr; }

    const Entries& entries() const { return entries_; }
    FilterState* state() const { return state_; }
    InputBuffer* input() const { return input_; }
    HostFile* hostFile() const { return file_; }
    const FileInfo& fileInfo() const { return fileInfo_; }

private:
    Document(const Entries& entries, HostFile* file, Listener& listener);

    const Entries& entries_;
    HostFile* file_;
    DispatchRecord record_;  // what the user words lead to
    FilterState* state_ = nullptr;
    InputBuffer* input_ = nullptr;
    FileInfo fileInfo_{};
    bool ended_ = false;
    bool closedCleanly_ = false;
};

}  // namespace totalword::host
