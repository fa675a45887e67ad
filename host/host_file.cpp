#include "host/host_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <type_traits>


namespace totalword::host {

// ---------------------------------------------------------------------------
// HostFileMonitor

void HostFileMonitor::resetStats() {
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
    static_assert(offsetof(MemoryHostFile, file_) == 0);
}

MemoryHostFile::MemoryHostFile(std::string_view bytes, std::uint32_t startPosition)
    : MemoryHostFile(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                     startPosition) {}

std::uint32_t MemoryHostFile::Read(HostFile* file, void* dest, std::uint32_t size, std::uint32_t* count) {
    MemoryHostFile& self = *From(file);
    HostFileOp op{HostFileOp::Kind::Read, size, 0, 0, 0};
    if (self.monitor_.beginRead()) {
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
        target = static_cast<std::int64_t>(self.bytes_.size()) + static_cast<std::int32_t>(offset);
    }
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
