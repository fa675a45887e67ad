// The documents of one run: opening a document for the filter, expanding folders
// and lists of paths, and naming each output below the output folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/common.h"
#include "host/host_file.h"

namespace totalword::cli {

// A document opened for the filter: the file itself when it can be seeked,
// else (standard input, a pipe, a device) a copy of its bytes in an unlinked
// temporary file, so that memory does not grow with the document.
//
// The filter reads it through a host file of its own: a few blocks of the
// file are kept (the filter returns to every chunk's start, and reads the
// layout area at the end between the body's windows), read through the
// descriptor's host file, and every read that failed is counted. A failed
// read looks to the filter like the end of the file, so after the read ask
// whether every read succeeded.
class InputDocument {
public:
    // Opens path ("-" for standard input). Null with a one-line reason (no
    // file name) when it cannot be opened or copied.
    static std::unique_ptr<InputDocument> open(const std::string& path, std::string& error);
    ~InputDocument();
    InputDocument(const InputDocument&) = delete;
    InputDocument& operator=(const InputDocument&) = delete;

    // The host file to hand to the filter.
    HostFile* file() { return &checked_.record; }
    std::uint64_t size() const { return size_; }
    // Reads the file block by block through the layout area scan.
    bool scanLayoutArea(DocumentFacts& facts, std::string& error);
    // False with a one-line reason when a read of the filter failed.
    bool readsSucceeded(std::string& error) const;

private:
    struct CheckedFile {
        HostFile record;
        InputDocument* owner;
    };
    struct Block {
        std::uint64_t start = UINT64_MAX;  // file offset; UINT64_MAX when empty
        std::uint32_t length = 0;
        std::uint64_t used = 0;  // when it was last read from
        std::unique_ptr<std::uint8_t[]> bytes;
    };
    static constexpr std::uint32_t kBlockBytes = 1 << 16;
    static constexpr std::size_t kBlocks = 4;

    static std::uint32_t Read(HostFile* file, void* dest, std::uint32_t size, std::uint32_t* count);
    static std::uint32_t Seek(HostFile* file, std::uint32_t origin, std::uint32_t offset);
    static std::uint32_t Tell(HostFile* file, std::uint32_t* position);

    explicit InputDocument(int fd, std::uint64_t size);
    // The block holding the file's bytes from start on, read when not kept;
    // null when the read failed.
    const Block* blockAt(std::uint64_t start);

    int fd_;
    std::uint64_t size_;
    std::unique_ptr<host::FdHostFile> host_;
    CheckedFile checked_;
    Block blocks_[kBlocks];
    std::uint64_t clock_ = 0;
    std::uint64_t position_ = 0;
    std::uint32_t failedReads_ = 0;
    int readErrno_ = 0;
};

// Reads a list of paths ("-" for standard input), one per line, or with
// nulSeparated one per NUL-ended entry as find -print0 writes them. Lines
// that are empty or only blanks are no paths, and a carriage return before
// the line feed is dropped; a NUL-separated list keeps every byte but
// skips empty entries.
bool ReadPathList(const std::string& listPath, bool nulSeparated, std::vector<std::string>& paths,
                  std::string& error);

// One input as named by the user, expanded: a folder becomes the files
// below it (recursively, sorted, hidden entries and the output folder
// skipped), for the selection to choose from; anything else stays as it
// is, to fail when it is read.
struct NamedInput {
    std::string path;      // the document's path
    std::string relative;  // its path below the output folder, extension not yet replaced
    bool found = false;    // found in a named folder (not named itself)
    std::string below{};   // found: its path below the named folder
};
bool ExpandInput(const std::string& path, const std::string& skipFolder, std::vector<NamedInput>& out,
                 std::string& error);

bool IsDirectory(const std::string& path);

// The output for an input below outDir: the relative path with its
// extension replaced by the output's.
std::string OutputPathFor(const std::string& outDir, const std::string& relative, const std::string& extension);

}  // namespace totalword::cli
