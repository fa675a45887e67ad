// How far the filter has read into a document, for the progress bar: a
// host file that hands every operation to the document's own host file,
// unchanged, and after each read stores how far into the body it reached.
#pragma once

#include <atomic>
#include <cstdint>

#include "totalword/totalword.h"

namespace totalword::cli {

class ReadProgress {
public:
    // Reads at or past bodyEnd (the layout area, which the filter visits
    // between the body's windows) do not move the count.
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
    std::uint64_t position_ = 0;  // where the inner file stands, as far as known
    Wrapper wrapper_;
};

}  // namespace totalword::cli
