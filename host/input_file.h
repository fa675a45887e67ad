// The host file a real host hands the filter for a document on disk or on
// standard input: the file itself when it can be seeked, else a copy of its
// bytes in an unlinked temporary file, so that memory does not grow with
// the document.
//
// A few blocks of the file are kept (the filter returns to every chunk's
// start, and reads the layout area at the end between the body's windows).
// A read that fails looks to the filter like the end of the file, so every
// failed read is counted here, and readFailure() tells the end of the file
// from a failure. The bytes delivered go by the document's LayoutAreaProbe,
// which learns from them what the filter's first read found.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "io/anonymous_file.h"
#include "io/held_folder.h"
#include "host/host_file.h"
#include "totalword/totalword.h"

namespace totalword::host {

class InputFile {
public:
    // Opens path ("-" for standard input), looked up in folder when it
    // holds (or can hold) path's folder. Null with a one-line reason (no
    // file name) when it cannot be opened or copied, errno then holding the
    // failed call's error (EISDIR for a folder; unset for a file too large).
    static std::unique_ptr<InputFile> open(const std::string& path, std::string& error, io::HeldFolder* folder = nullptr);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // The host file to hand to the filter.
    HostFile* get() { return &record_.file; }
    std::uint64_t size() const { return size_; }
    // Counters, log and faults of the filter's operations on this file.
    HostFileMonitor& monitor() { return monitor_; }
    const HostFileMonitor& monitor() const { return monitor_; }
    // From now on, how far the filter has read (about 0 to size()) is kept in
    // counter, which another thread may watch (a progress display).
    void reportProgressTo(std::atomic<std::uint64_t>* counter) { progress_ = counter; }
    // Empty when every read succeeded, else a one-line reason.
    std::string readFailure() const;
    // The file opened (before any copy): its device and inode.
    struct Identity {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
    };
    const Identity& identity() const { return identity_; }

private:
    struct Record {
        HostFile file;
        InputFile* owner;
    };
    struct Block {
        std::uint64_t start = UINT64_MAX;  // file offset; UINT64_MAX when empty
        std::uint32_t length = 0;
        std::uint64_t used = 0;  // when it was last read from
        std::unique_ptr<std::uint8_t[]> bytes;
    };
#ifdef __EMSCRIPTEN__
    // In the browser every read of the file is a slice of it read through
    // FileReaderSync, whose cost is per call more than per byte.
    static constexpr std::uint32_t kBlockBytes = 1 << 22;
#else
    static constexpr std::uint32_t kBlockBytes = 1 << 16;
#endif
    static constexpr std::size_t kBlocks = 4;

    static std::uint32_t Read(HostFile* file, void* dest, std::uint32_t size, std::uint32_t* count);
    static std::uint32_t Seek(HostFile* file, std::uint32_t origin, std::uint32_t offset);
    static std::uint32_t Tell(HostFile* file, std::uint32_t* position);
    static InputFile& From(HostFile* file) { return *reinterpret_cast<Record*>(file)->owner; }

    InputFile(int fd, std::uint64_t size);
    // The block holding the file's bytes from start on, read when not kept;
    // null when the read failed.
    const Block* blockAt(std::uint64_t start);
    std::uint32_t deliver(std::uint8_t* out, std::uint32_t size, bool& failed);

    int fd_;
    std::uint64_t size_;
    Record record_;
    HostFileMonitor monitor_;
    Identity identity_;
    Block blocks_[kBlocks];
    std::uint64_t clock_ = 0;
    std::uint64_t position_ = 0;
    int readErrno_ = 0;
    std::atomic<std::uint64_t>* progress_ = nullptr;
    std::uint64_t deliveredTotal_ = 0;
};

}  // namespace totalword::host
