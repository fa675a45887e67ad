// Text kept in memory up to a bound, past it in an unlinked temporary file.
#include "writers/spilling_text.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "io/anonymous_file.h"

namespace totalword::writers {

SpillingText::~SpillingText() {
    if (fd_ >= 0) ::close(fd_);
}

bool SpillingText::spill() {
    fd_ = io::OpenAnonymousFile(what_, error_);
    if (fd_ < 0) return false;
    const std::string kept = std::move(memory_);
    memory_ = std::string();
    for (std::size_t done = 0; done < kept.size();) {
        const ssize_t put = ::pwrite(fd_, kept.data() + done, kept.size() - done, static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error_ = std::string("cannot keep ") + what_ + " in a temporary file: " + std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool SpillingText::writeAt(std::uint64_t offset, std::string_view bytes) {
    if (offset > size_) return false;
    const std::uint64_t end = offset + bytes.size();
    if (fd_ < 0 && end > kMemoryBound && !spill()) return false;
    if (fd_ < 0) {
        if (end > memory_.size()) memory_.resize(static_cast<std::size_t>(end));
        std::copy(bytes.begin(), bytes.end(), memory_.begin() + static_cast<std::ptrdiff_t>(offset));
    } else {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t put =
                ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                error_ = std::string("cannot keep ") + what_ + " in a temporary file: " + std::strerror(errno);
                return false;
            }
            done += static_cast<std::size_t>(put);
        }
    }
    size_ = std::max(size_, end);
    return true;
}

bool SpillingText::append(std::string_view bytes) { return writeAt(size_, bytes); }

std::int64_t SpillingText::readAt(std::uint64_t offset, void* into, std::size_t length) const {
    if (offset >= size_) return 0;
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(length, size_ - offset));
    if (fd_ < 0) {
        std::memcpy(into, memory_.data() + offset, want);
        return static_cast<std::int64_t>(want);
    }
    ssize_t got;
    do got = ::pread(fd_, into, want, static_cast<off_t>(offset));
    while (got < 0 && errno == EINTR);
    return got;
}

void SpillingText::clear() {
    memory_.clear();
    size_ = 0;
    if (fd_ >= 0 && ::ftruncate(fd_, 0) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool SpillingText::forEachBlock(const std::function<bool(std::string_view)>& to) const {
    if (fd_ < 0) return memory_.empty() || to(memory_);
    std::vector<char> block(1 << 16);
    for (std::uint64_t at = 0; at < size_;) {
        const std::int64_t got = readAt(at, block.data(), block.size());
        if (got <= 0) return false;
        if (!to(std::string_view(block.data(), static_cast<std::size_t>(got)))) return false;
        at += static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace totalword::writers
