#include "host/host_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "src/filter/format.h"

namespace totalword::host {

// ---------------------------------------------------------------------------
// CommandLineCuts

namespace {

const auto kDot = static_cast<std::uint8_t>(format::kDotCommand[0]);
// TwoDotsIn searches for one byte value and compares its neighbour with the same value, which
// works only while both characters of the command mark are equal.
static_assert(format::kDotCommand.size() == 2 && format::kDotCommand[1] == format::kDotCommand[0]);

// Both markers are negative, so neither can be mistaken for an offset.
constexpr std::int64_t kNoDots = -1;
constexpr std::int64_t kDotsBefore = -2;  // the first dot ended the read before

// The offset in bytes of the first of two dots at or after start, kNoDots,
// or kDotsBefore when dotBefore and bytes start with the second dot.
std::int64_t TwoDotsIn(const std::uint8_t* bytes, std::size_t start, std::size_t count, bool dotBefore) {
    // A pair split between two reads: the earlier read ended in a dot and this one starts with
    // one, so the pair begins one byte before the buffer.
    if (start == 0 && dotBefore && count != 0 && bytes[0] == kDot) return kDotsBefore;
    for (std::size_t at = start; at + 1 < count;) {
        // The last byte is left out of the search, so bytes[at + 1] below stays within the buffer.
        // In ". .." the dot at 0 has no partner, the search goes on from 1, finds the dot at 2 and
        // returns 2.
        const void* found = std::memchr(bytes + at, kDot, count - at - 1);
        if (found == nullptr) return kNoDots;
        at = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - bytes);
        if (bytes[at + 1] == kDot) return static_cast<std::int64_t>(at);
        ++at;
    }
    return kNoDots;
}

const std::uint8_t* LineFeedIn(const std::uint8_t* from, const std::uint8_t* end) {
    return static_cast<const std::uint8_t*>(std::memchr(from, format::kLineFeed, static_cast<std::size_t>(end - from)));
}

}  // namespace

// The first command line in the read ends at the first line feed after its
// first two dots: one search for dots (there mostly are none) and, where
// there are, one for the line feed.
std::uint32_t CommandLineCuts::cut(std::uint64_t from, const std::uint8_t* bytes, std::uint32_t count) {
    found_ = kNone;
    // The read starts inside a command line when that line's dots lie before it and its line feed
    // is not yet delivered or lies at or after from. With dots at 102 and the line feed at 105, a
    // read from 104 is inside and one from 106 is not. The dots are then not searched for again,
    // and found_ stays kNone.
    const bool inside = dotsAt_ != kNone && dotsAt_ < from && (lineEndAt_ == kNone || lineEndAt_ >= from);
    std::size_t searchFrom = 0;
    if (!inside) {
        const std::int64_t dots = TwoDotsIn(bytes, 0, count, lastDotAt_ != kNone && lastDotAt_ + 1 == from);
        if (dots == kNoDots) return count;
        // For bytes "ab..c" and a line feed read from 100, dots is 2, found_ becomes 102, the
        // search for the line feed starts at 4 and finds it at 5, and the read is cut to 6 bytes.
        // A split pair has only its second dot here, so the search starts at 1.
        found_ = dots == kDotsBefore ? from - 1 : from + static_cast<std::uint64_t>(dots);
        searchFrom = dots == kDotsBefore ? 1 : static_cast<std::size_t>(dots) + 2;
    }
    const std::uint8_t* lineFeed = searchFrom < count ? LineFeedIn(bytes + searchFrom, bytes + count) : nullptr;
    // Without a line feed the read keeps its full length, and the line stays open for the next
    // read to end.
    return lineFeed == nullptr ? count : static_cast<std::uint32_t>(lineFeed - bytes) + 1;
}

void CommandLineCuts::delivered(std::uint64_t from, const std::uint8_t* bytes, std::uint32_t count) {
    // A read ends at a line feed only where its command line ends (or by
    // itself at one, which ends the line just as well).
    const bool endsLine = count != 0 && bytes[count - 1] == format::kLineFeed;
    // Dots count only once the read delivered them; a new command line then replaces the one
    // remembered.
    if (found_ != kNone && found_ < from + count) {
        dotsAt_ = found_;
        lineEndAt_ = endsLine ? from + count - 1 : kNone;
    } else if (dotsAt_ != kNone && lineEndAt_ == kNone && dotsAt_ < from && endsLine) {
        lineEndAt_ = from + count - 1;
    }
    found_ = kNone;
    // Kept for the next cut, which uses it only when that read starts right after this dot; after
    // a seek elsewhere the two dots are not neighbours.
    lastDotAt_ = count != 0 && bytes[count - 1] == kDot ? from + count - 1 : kNone;
}

// ---------------------------------------------------------------------------
// HostFileMonitor

void HostFileMonitor::resetStats() {
    // The faults, the logging switch, the watcher and its cuts are left as they are.
    stats_ = HostFileStats{};
    log_.clear();
}

std::uint32_t HostFileMonitor::readLimit(std::uint32_t size) const {
    return faults_.maxReadSize != 0 ? std::min(size, faults_.maxReadSize) : size;
}

void HostFileMonitor::record(const HostFileOp& op) {
    if (logging_) {
        log_.push_back(op);
    }
}

// Uses up one pending fault. With a count of 2, two calls answer true and the third false; the
// test for 0 keeps the count from wrapping round.
bool HostFileMonitor::Consume(std::uint32_t& pending) {
    if (pending == 0) {
        return false;
    }
    --pending;
    return true;
}

// ---------------------------------------------------------------------------
// MemoryHostFile

MemoryHostFile::MemoryHostFile(std::span<const std::uint8_t> bytes, std::uint32_t startPosition)
    : file_{nullptr, &Read, nullptr, &Seek, &Tell}, bytes_(bytes.begin(), bytes.end()), position_(startPosition) {
    // The filter hands back &file_; the object must start with it.
    static_assert(std::is_standard_layout_v<MemoryHostFile>);
    // From() casts the record's address straight to the object, which holds only while the record
    // is at offset 0.
    static_assert(offsetof(MemoryHostFile, file_) == 0);
}

MemoryHostFile::MemoryHostFile(std::string_view bytes, std::uint32_t startPosition)
    : MemoryHostFile(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                     startPosition) {}

std::uint32_t MemoryHostFile::Read(HostFile* file, void* dest, std::uint32_t size, std::uint32_t* count) {
    MemoryHostFile& self = *From(file);
    HostFileOp op{HostFileOp::Kind::Read, size, 0, 0, 0};
    if (self.monitor_.beginRead()) {
        // A failed read is the end of the input to the filter; so it is to the probe.
        self.probe_.delivered(self.position_, nullptr, 0);
        op.result = kHostFileFailure;
        self.monitor_.record(op);
        return kHostFileFailure;
    }
    const std::size_t length = self.bytes_.size();
    const std::size_t remaining = self.position_ < length ? length - self.position_ : 0;
    const std::uint32_t from = self.position_;
    const std::uint8_t* bytes = self.bytes_.data() + from;
    const auto delivered = self.monitor_.readCut(
        from, bytes, static_cast<std::uint32_t>(std::min<std::size_t>(self.monitor_.readLimit(size), remaining)));
    if (delivered != 0) {
        std::memcpy(dest, bytes, delivered);
    }
    self.position_ += delivered;
    self.probe_.delivered(from, bytes, delivered);
    *count = delivered;
    self.monitor_.delivered(delivered);
    self.monitor_.readDone(from, bytes, delivered);
    op.answer = delivered;
    self.monitor_.record(op);
    return KP_OK;
}

std::uint32_t MemoryHostFile::Seek(HostFile* file, std::uint32_t origin, std::uint32_t offset) {
    MemoryHostFile& self = *From(file);
    HostFileOp op{HostFileOp::Kind::Seek, origin, offset, 0, KP_OK};
    std::int64_t target = -1;
    if (origin == KP_SEEK_SET) {
        target = offset;
    } else if (origin == KP_SEEK_END) {
        // From the end the offset is signed: 0xFFFFFFFE means -2, so in a file of 10 bytes the
        // target is 8. An unknown origin leaves target at -1 and fails below.
        target = static_cast<std::int64_t>(self.bytes_.size()) + static_cast<std::int32_t>(offset);
    }
    // beginSeek stands first so that a seek with an unusable target is still counted and still
    // uses up a pending fault.
    if (self.monitor_.beginSeek() || target < 0 || target > UINT32_MAX) {
        op.result = kHostFileFailure;
        self.monitor_.record(op);
        return kHostFileFailure;
    }
    self.position_ = static_cast<std::uint32_t>(target);
    self.monitor_.record(op);
    return KP_OK;
}

std::uint32_t MemoryHostFile::Tell(HostFile* file, std::uint32_t* position) {
    MemoryHostFile& self = *From(file);
    HostFileOp op{HostFileOp::Kind::Tell, 0, 0, 0, KP_OK};
    if (self.monitor_.beginTell()) {
        op.result = kHostFileFailure;
        self.monitor_.record(op);
        return kHostFileFailure;
    }
    *position = self.position_;
    op.answer = self.position_;
    self.monitor_.record(op);
    return KP_OK;
}

// ---------------------------------------------------------------------------
// FdHostFile

FdHostFile::FdHostFile(int fd) : FdHostFile(fd, false) {}

FdHostFile::FdHostFile(int fd, bool owned) : file_{nullptr, &Read, nullptr, &Seek, &Tell}, fd_(fd), owned_(owned) {
    static_assert(std::is_standard_layout_v<FdHostFile>);
    static_assert(offsetof(FdHostFile, file_) == 0);
}

FdHostFile::~FdHostFile() {
    if (owned_ && fd_ >= 0) {
        ::close(fd_);
    }
}

std::unique_ptr<FdHostFile> FdHostFile::open(const std::string& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error != nullptr) {
            *error = "cannot open " + path + ": " + std::strerror(errno);
        }
        return nullptr;
    }
    // The constructor that takes ownership is private, so make_unique cannot reach it.
    return std::unique_ptr<FdHostFile>(new FdHostFile(fd, true));
}

bool FdHostFile::setPosition(std::uint32_t position) {
    return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) >= 0;
}

std::uint32_t FdHostFile::Read(HostFile* file, void* dest, std::uint32_t size, std::uint32_t* count) {
    FdHostFile& self = *From(file);
    HostFileOp op{HostFileOp::Kind::Read, size, 0, 0, 0};
    if (self.monitor_.beginRead()) {
        op.result = kHostFileFailure;
        self.monitor_.record(op);
        return kHostFileFailure;
    }
    // A short read from the descriptor is not the end of the file: only a
    // count of 0 may say that, so read on until the request is met.
    const std::uint32_t wanted = self.monitor_.readLimit(size);
    std::uint32_t delivered = 0;
    while (delivered < wanted) {
        const ssize_t got = ::read(self.fd_, static_cast<char*>(dest) + delivered, wanted - delivered);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            // An error after some bytes have come is not reported: those bytes are delivered as a
            // success, as the descriptor has already moved past them.
            if (delivered == 0) {
                op.result = kHostFileFailure;
                self.monitor_.record(op);
                return kHostFileFailure;
            }
            break;
        }
        if (got == 0) {
            break;
        }
        delivered += static_cast<std::uint32_t>(got);
    }
    *count = delivered;
    self.monitor_.delivered(delivered);
    op.answer = delivered;
    self.monitor_.record(op);
    return KP_OK;
}

std::uint32_t FdHostFile::Seek(HostFile* file, std::uint32_t origin, std::uint32_t offset) {
    FdHostFile& self = *From(file);
    HostFileOp op{HostFileOp::Kind::Seek, origin, offset, 0, KP_OK};
    off_t done = -1;
    // A fault is settled before lseek is called, so a seek made to fail leaves the descriptor
    // where it was. done then stays -1, as it does for an unknown origin.
    if (!self.monitor_.beginSeek()) {
        if (origin == KP_SEEK_SET) {
            done = ::lseek(self.fd_, static_cast<off_t>(offset), SEEK_SET);
        } else if (origin == KP_SEEK_END) {
            done = ::lseek(self.fd_, static_cast<off_t>(static_cast<std::int32_t>(offset)), SEEK_END);
        }
    }
    if (done < 0) {
        op.result = kHostFileFailure;
    }
    self.monitor_.record(op);
    return op.result;
}

std::uint32_t FdHostFile::Tell(HostFile* file, std::uint32_t* position) {
    FdHostFile& self = *From(file);
    HostFileOp op{HostFileOp::Kind::Tell, 0, 0, 0, KP_OK};
    const off_t where = self.monitor_.beginTell() ? -1 : ::lseek(self.fd_, 0, SEEK_CUR);
    // The filter's positions have 32 bits, so an offset beyond that range is answered as a
    // failure, not cut down to a wrong position.
    if (where < 0 || where > static_cast<off_t>(UINT32_MAX)) {
        op.result = kHostFileFailure;
    } else {
        *position = static_cast<std::uint32_t>(where);
        op.answer = *position;
    }
    self.monitor_.record(op);
    return op.result;
}

}  // namespace totalword::host
