// Host files: the open file a host hands to the filter with KpLocalUp. Each
// kind embeds the HostFile record as its first member, so the record the
// filter passes back to every operation leads straight to the object.
//
// Every host file counts its operations, can log them, and can be told to
// fail: the next reads, seeks or tells answer a failure, and reads may be
// cut short. The position a host file stands at when it is handed over is
// the host's business; setPosition puts it anywhere without counting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/layout_probe.h"
#include "totalword/totalword.h"

namespace totalword::host {

// What a host file operation of this toolkit answers when it fails; any
// answer but KP_OK is a failure to the filter, and 1 is the one logged.
inline constexpr std::uint32_t kHostFileFailure = 1;

// One call the filter made on a host file, as logged.
struct HostFileOp {
    enum class Kind { Read, Seek, Tell };
    Kind kind = Kind::Read;
    std::uint32_t arg1 = 0;    // read: size asked for; seek: origin
    std::uint32_t arg2 = 0;    // seek: offset
    std::uint32_t answer = 0;  // read: count delivered; tell: position
    std::uint32_t result = KP_OK;  // KP_OK or kHostFileFailure

    friend bool operator==(const HostFileOp&, const HostFileOp&) = default;
};

struct HostFileStats {
    std::uint32_t reads = 0;
    std::uint32_t seeks = 0;
    std::uint32_t tells = 0;
    std::uint64_t bytesDelivered = 0;
    std::uint32_t failedReads = 0;  // reads that answered a failure (counted in reads too)

    std::uint32_t operations() const { return reads + seeks + tells; }
};

struct HostFileFaults {
    std::uint32_t failReads = 0;    // so many next reads fail, delivering nothing
    std::uint32_t failSeeks = 0;    // so many next seeks fail, leaving the position
    std::uint32_t failTells = 0;    // so many next tells fail, storing nothing
    std::uint32_t maxReadSize = 0;  // when not 0, no read delivers more than this
};

// Where reads end while a watcher watches (HostFileMonitor): after the line
// feed of each line that holds two dots. The filter steps back a few bytes
// at line starts, so a read may begin inside a command line whose dots an
// earlier read delivered: where the last command line's dots and line feed
// were is kept for that.
class CommandLineCuts {
public:
    // Call cut, then delivered with what the read delivered.
    std::uint32_t cut(std::uint64_t from, const std::uint8_t* bytes, std::uint32_t count);
    void delivered(std::uint64_t from, const std::uint8_t* bytes, std::uint32_t count);

private:
    static constexpr std::uint64_t kNone = UINT64_MAX;
    std::uint64_t dotsAt_ = kNone;      // file offset of the dots of the last command line delivered
    std::uint64_t lineEndAt_ = kNone;   // of its line feed, once delivered
    std::uint64_t lastDotAt_ = kNone;   // of a dot that ended the last read
    std::uint64_t found_ = kNone;       // the dots the last cut found
};

// Told of every read a host file delivers (SoftLineEnds is the one).
class ReadWatcher {
public:
    virtual void readDelivered(std::uint64_t from, const std::uint8_t* bytes, std::uint32_t count) = 0;

protected:
    ~ReadWatcher() = default;
};

// What every host file shares: counters, the optional log, the faults, and
// a watcher of its reads. While a watcher watches, a read that meets the end
// of a command line (a line holding the two dots a command starts with)
// ends there, at its line feed: the filter's window of the file then ends
// with that line, so the watcher sees the read that follows the filter's
// handling of its line end. Other reads keep their full length.
class HostFileMonitor {
public:
    void watchReads(ReadWatcher* watcher) {
        watcher_ = watcher;
        cuts_ = CommandLineCuts{};
    }
    // How many of the count bytes at bytes, read from file offset from,
    // one read delivers.
    std::uint32_t readCut(std::uint64_t from, const std::uint8_t* bytes, std::uint32_t count) {
        return watcher_ == nullptr ? count : cuts_.cut(from, bytes, count);
    }
    void readDone(std::uint64_t from, const std::uint8_t* bytes, std::uint32_t count) {
        if (watcher_ == nullptr) return;
        cuts_.delivered(from, bytes, count);
        watcher_->readDelivered(from, bytes, count);
    }

    const HostFileStats& stats() const { return stats_; }
    HostFileFaults& faults() { return faults_; }
    const std::vector<HostFileOp>& log() const { return log_; }
    void setLogging(bool on) { logging_ = on; }
    // Forget the counters and the log (faults stay).
    void resetStats();

    // Book-keeping of one operation; true when the operation must fail.
    bool beginRead() {
        ++stats_.reads;
        if (!Consume(faults_.failReads)) return false;
        ++stats_.failedReads;
        return true;
    }
    // A read that failed of itself, not by a fault.
    void readFailed() { ++stats_.failedReads; }
    bool beginSeek() { ++stats_.seeks; return Consume(faults_.failSeeks); }
    bool beginTell() { ++stats_.tells; return Consume(faults_.failTells); }
    std::uint32_t readLimit(std::uint32_t size) const;
    void delivered(std::uint32_t count) { stats_.bytesDelivered += count; }
    void record(const HostFileOp& op);

private:
    static bool Consume(std::uint32_t& pending);

    HostFileStats stats_{};
    HostFileFaults faults_{};
    std::vector<HostFileOp> log_;
    bool logging_ = false;
    ReadWatcher* watcher_ = nullptr;
    CommandLineCuts cuts_;
};

// A host file over a block of bytes held in memory (a copy).
class MemoryHostFile {
public:
    explicit MemoryHostFile(std::span<const std::uint8_t> bytes, std::uint32_t startPosition = 0);
    explicit MemoryHostFile(std::string_view bytes, std::uint32_t startPosition = 0);
    MemoryHostFile(const MemoryHostFile&) = delete;
    MemoryHostFile& operator=(const MemoryHostFile&) = delete;

    HostFile* get() { return &file_; }
    // The object behind a record obtained from get().
    static MemoryHostFile* From(HostFile* file) { return reinterpret_cast<MemoryHostFile*>(file); }

    const HostFileStats& stats() const { return monitor_.stats(); }
    HostFileFaults& faults() { return monitor_.faults(); }
    HostFileMonitor& monitor() { return monitor_; }
    std::uint32_t position() const { return position_; }
    void setPosition(std::uint32_t position) { position_ = position; }
    std::size_t size() const { return bytes_.size(); }
    // What the filter's first read found of the layout area, learnt from the
    // bytes delivered (as an InputFile learns it), so that a document in
    // memory says whether it looks like a TotalWord document.
    const LayoutAreaProbe& probe() const { return probe_; }

private:
    static std::uint32_t Read(HostFile* file, void* dest, std::uint32_t size, std::uint32_t* count);
    static std::uint32_t Seek(HostFile* file, std::uint32_t origin, std::uint32_t offset);
    static std::uint32_t Tell(HostFile* file, std::uint32_t* position);

    HostFile file_;
    HostFileMonitor monitor_;
    LayoutAreaProbe probe_;
    std::vector<std::uint8_t> bytes_;
    std::uint32_t position_ = 0;
};

// A host file over an open file descriptor: borrowed, or owned when made by
// open(), which closes it with the object.
class FdHostFile {
public:
    explicit FdHostFile(int fd);
    ~FdHostFile();
    FdHostFile(const FdHostFile&) = delete;
    FdHostFile& operator=(const FdHostFile&) = delete;

    // Opens path for reading. On failure returns null and stores the reason.
    static std::unique_ptr<FdHostFile> open(const std::string& path, std::string* error = nullptr);

    HostFile* get() { return &file_; }
    static FdHostFile* From(HostFile* file) { return reinterpret_cast<FdHostFile*>(file); }

    const HostFileStats& stats() const { return monitor_.stats(); }
    HostFileFaults& faults() { return monitor_.faults(); }
    HostFileMonitor& monitor() { return monitor_; }
    int fd() const { return fd_; }
    // Moves the descriptor without counting an operation; false on failure.
    bool setPosition(std::uint32_t position);

private:
    FdHostFile(int fd, bool owned);

    static std::uint32_t Read(HostFile* file, void* dest, std::uint32_t size, std::uint32_t* count);
    static std::uint32_t Seek(HostFile* file, std::uint32_t origin, std::uint32_t offset);
    static std::uint32_t Tell(HostFile* file, std::uint32_t* position);

    HostFile file_;
    HostFileMonitor monitor_;
    int fd_;
    bool owned_;
};

}  // namespace totalword::host
