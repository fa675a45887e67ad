// How far the filter has read into a document, for the progress bar: a
// host file that hands every operation to the document's own host file,
// unchanged, and after each read stores how far the filter has come. The
// filter first reads the file up to the layout area, looking for it, then
// returns to the start and reads the body: the count gives each pass half
// of the body's bytes, so it grows evenly from 0 to the body's size.
#pragma once

#include <atomic>
#include <cstdint>

#include "totalword/totalword.h"

namespace totalword::cli {

class ReadProgress {
public:
    // bodyEnd: where the layout area starts (the file's size without one).
    // Reads at or past it, and reads far ahead of the body read so far
    // (visits to the layout area), do not move the count.
    ReadProgress(HostFile* inner, std::atomic<std::uint64_t>* reached, std::uint64_t bodyEnd);
    ReadProgress(const ReadProgress&) = delete;
    ReadProgress& operator=(const ReadProgress&) = delete;

    HostFile* file() { return &wrapper_.record; }

private:
    struct Wrapper {
        HostFile record;
        ReadProgress* owner;
    };
    static std::uint32_t Read(HostFile* file, void* dest, std::uint32_t size, std::uint32_t* count);
    static std::uint32_t Seek(HostFile* file, std::uint32_t origin, std::uint32_t offset);
    static std::uint32_t Tell(HostFile* file, std::uint32_t* position);

    HostFile* inner_;
    std::atomic<std::uint64_t>* reached_;
    std::uint64_t bodyEnd_;
    static constexpr std::uint64_t kAhead = 1 << 16;

    std::uint64_t position_ = 0;  // where the inner file stands, as far as known
    bool readSome_ = false;
    bool reading_ = false;        // the search is over, the body is being read
    std::uint64_t searched_ = 0;  // how far the search for the layout area has come
    std::uint64_t body_ = 0;      // how far the body has been read
    Wrapper wrapper_;
};

}  // namespace totalword::cli
