#include "cli/read_progress.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

namespace totalword::cli {

namespace {
constexpr std::uint64_t kUnknown = UINT64_MAX;
}  // namespace

ReadProgress::ReadProgress(HostFile* inner, std::atomic<std::uint64_t>* reached, std::uint64_t bodyEnd)
    : inner_(inner), reached_(reached), bodyEnd_(bodyEnd), wrapper_{{nullptr, &Read, nullptr, &Seek, &Tell}, this} {
    static_assert(std::is_standard_layout_v<Wrapper>);
    static_assert(offsetof(Wrapper, record) == 0);
}

std::uint32_t ReadProgress::Read(HostFile* file, void* dest, std::uint32_t size, std::uint32_t* count) {
    ReadProgress& self = *reinterpret_cast<Wrapper*>(file)->owner;
    const std::uint32_t result = self.inner_->read(self.inner_, dest, size, count);
    self.readSome_ = true;
    if (result != 0 || self.position_ == kUnknown) return result;
    const std::uint64_t from = self.position_;
    self.position_ += *count;
    const std::uint64_t to = std::min(self.position_, self.bodyEnd_);
    if (!self.reading_) {
        self.searched_ = std::max(self.searched_, to);
    } else if (from < self.bodyEnd_ && from <= self.body_ + kAhead) {
        // The body is read front to back; a read far ahead of it is a
        // visit to the layout area.
        self.body_ = std::max(self.body_, to);
    }
    self.reached_->store((self.searched_ + self.body_) / 2, std::memory_order_relaxed);
    return result;
}

std::uint32_t ReadProgress::Seek(HostFile* file, std::uint32_t origin, std::uint32_t offset) {
    ReadProgress& self = *reinterpret_cast<Wrapper*>(file)->owner;
    const std::uint32_t result = self.inner_->seek(self.inner_, origin, offset);
    // After a seek from the end the position is known again at the next tell.
    self.position_ = result == 0 && origin == 0 ? offset : kUnknown;
    // The search for the layout area has read to it; the body comes next.
    if (origin == 0 && offset == 0 && self.readSome_ && !self.reading_) {
        self.reading_ = true;
        self.searched_ = self.bodyEnd_;
    }
    return result;
}

std::uint32_t ReadProgress::Tell(HostFile* file, std::uint32_t* position) {
    ReadProgress& self = *reinterpret_cast<Wrapper*>(file)->owner;
    const std::uint32_t result = self.inner_->tell(self.inner_, position);
    if (result == 0) self.position_ = *position;
    return result;
}

}  // namespace totalword::cli
