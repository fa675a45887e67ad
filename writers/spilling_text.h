// Text the OpenDocument writer keeps until it is put together (a batch's
// body, content.xml, the package): in memory while it is small, in an
// unlinked temporary file in TMPDIR once it has grown past a bound, so that
// a small document makes no file and a large one stays in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace totalword::writers {

class SpillingText {
public:
    // What the text holds (for a reason when a file cannot be made).
    explicit SpillingText(const char* what) : what_(what) {}
    ~SpillingText();
    SpillingText(const SpillingText&) = delete;
    SpillingText& operator=(const SpillingText&) = delete;

    // Past this many bytes the text goes to a file: a few of these are all
    // the memory a document's parts take beyond the generator's.
    static constexpr std::size_t kMemoryBound = std::size_t{1} << 20;

    // Appends; false (with error() set) when the file cannot be made or written.
    bool append(std::string_view bytes);
    // Writes `bytes` at `offset` (at most the size), growing the text as
    // needed; for an archive written with seeks back.
    bool writeAt(std::uint64_t offset, std::string_view bytes);
    // Reads at most `length` bytes from `offset`; the count, or -1.
    std::int64_t readAt(std::uint64_t offset, void* into, std::size_t length) const;
    void clear();

    // Hands every byte on in order, in blocks; false when reading or `to` failed.
    bool forEachBlock(const std::function<bool(std::string_view)>& to) const;

    std::uint64_t size() const { return size_; }
    bool inMemory() const { return fd_ < 0; }
    std::string_view memory() const { return memory_; }
    const std::string& error() const { return error_; }

private:
    bool spill();

    const char* what_;
    std::string memory_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::string error_;
};

}  // namespace totalword::writers
