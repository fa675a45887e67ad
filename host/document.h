// The document driver: reads one document through the filter's entry points
// in the calling order the filter relies on, reports it to a Listener, and
// owns what the host learns of it: how the read ended and the facts.
//
//   open:    KpAllocProc, KpLocalUp, the routines and user words (the
//            document's Dispatch), KpStreamOpen, KpStreamSection;
//   read:    KpStreamRead per chunk, then Listener::chunkEnd with its result,
//            until the document has ended;
//   save:    KpStreamTell, KpGetData;   restore: KpSetData, KpStreamSeek;
//   close:   KpLocalDown, KpFreeProc (also on destruction).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "host/dispatch.h"
#include "host/host_file.h"
#include "host/input_file.h"
#include "host/layout_probe.h"
#include "host/listener.h"
#include "host/module.h"
#include "totalword/totalword.h"

namespace totalword::host {

// A chunk boundary remembered by the host: the filter's saved prefix.
using SavedPosition = std::array<std::uint8_t, KP_SAVED_PREFIX_SIZE>;

// The file a document is read from, and what the host knows about it: the
// monitor that counts its failed reads, its size, and the probe that saw
// the filter's layout area scan go by. A bare HostFile has none of them.
struct DocumentFile {
    static constexpr std::uint64_t kUnknownSize = UINT32_MAX;

    DocumentFile(HostFile* file) : file(file) {}
    DocumentFile(MemoryHostFile& memory)
        : file(memory.get()), monitor(&memory.monitor()), size(memory.size()), probe(&memory.probe()) {}
    DocumentFile(InputFile& input)
        : file(input.get()), monitor(&input.monitor()), size(input.size()), probe(&input.probe()) {}

    HostFile* file;
    HostFileMonitor* monitor = nullptr;
    std::uint64_t size = kUnknownSize;
    const LayoutAreaProbe* probe = nullptr;
};

// How reading a document ended.
enum class ReadEnd {
    Reading,        // not yet
    EndMarker,      // the filter ended the body at an end marker line
    EndOfInput,     // the filter read to the end of the file
    ReadFailure,    // a read of the file failed, which the filter took for the end
    OutputFailure,  // the output stream failed; reading stopped there
    RunAway,        // the filter went on past any number of reads the file can need
};

// What the filter's reading tells about a document.
struct DocumentFacts {
    std::uint64_t bytes = 0;
    bool layoutAreaFound = false;
    std::uint64_t layoutAreaOffset = 0;  // of the first of the three plus signs
    std::size_t layoutRecords = 0;
    bool endMarkerSeen = false;  // the filter ended the body at an end marker line
    std::size_t paragraphs = 0;  // paragraphs holding shown text (or tabs)
    std::size_t characters = 0;  // shown text characters, tabs and command text excluded
    std::size_t pageBreaks = 0;

    bool looksLikeTotalWord() const { return layoutAreaFound && endMarkerSeen && layoutRecords > 0; }
    // What a document that does not look like one lacks, for a reader:
    // "no layout area marker, no end marker line"; empty when it looks like one.
    std::string missingSigns() const;
};

class Document {
public:
    // Opens a document over file, reporting to listener, its paragraph
    // breaks answered by chunks. The entries (and the module they come
    // from), the file and the listener must outlive the document. On
    // failure returns null and stores the reason.
    static std::unique_ptr<Document> open(const Entries& entries, DocumentFile file, Listener& listener,
                                          std::string* error = nullptr,
                                          ChunkPolicy chunks = ChunkPolicy::ListenerAnswers);

    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Reads one chunk; returns KpStreamRead's 16-bit result (KP_OK or KP_END_OF_INPUT).
    std::uint32_t readChunk();
    // Reads chunk after chunk until the document has ended, or output (when
    // given) has failed, or the filter runs away; returns the number of
    // reads made (0 when it had already ended).
    std::size_t readToEnd(const std::ostream* output = nullptr);
    // Whether reading has ended: the last read ended the document (the
    // filter sent SO_BREAK_END_OF_DOCUMENT during it, or returned KP_END_OF_INPUT), or
    // readToEnd stopped.
    bool ended() const { return end_ != ReadEnd::Reading; }
    ReadEnd end() const { return end_; }
    // What the reading has told so far.
    DocumentFacts facts() const;

    // Remembers the position where the next chunk starts.
    SavedPosition save();
    // Returns to a position remembered by save(); the next readChunk reads
    // from there.
    void restore(const SavedPosition& position);

    // From now on the document reports to listener.
    void setListener(Listener& listener);
    Listener& listener() const { return dispatch_.listener(); }

    // Gives the file back and releases the state. True when KpLocalDown
    // handed back the file the document was opened over. Later calls do
    // nothing and answer the first call's result.
    bool close();
    bool closed() const { return state_ == nullptr; }

    const Entries& entries() const { return entries_; }
    FilterState* state() const { return state_; }
    InputBuffer* input() const { return input_; }
    HostFile* hostFile() const { return file_.file; }
    const FileInfo& fileInfo() const { return fileInfo_; }

private:
    Document(const Entries& entries, DocumentFile file, Listener& listener, ChunkPolicy chunks);

    const Entries& entries_;
    DocumentFile file_;
    Dispatch dispatch_;  // what the user words lead to
    FilterState* state_ = nullptr;
    InputBuffer* input_ = nullptr;
    FileInfo fileInfo_{};
    ReadEnd end_ = ReadEnd::Reading;
    bool endMarker_ = false;
    bool closedCleanly_ = false;
};

}  // namespace totalword::host
