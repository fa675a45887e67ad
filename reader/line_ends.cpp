#include "reader/line_ends.h"

#include <cstddef>
#include <cstring>

#include "src/filter/format.h"

namespace totalword::reader {

namespace {

const auto kDot = static_cast<std::uint8_t>(format::kDotCommand[0]);
static_assert(format::kDotCommand.size() == 2 && format::kDotCommand[1] == format::kDotCommand[0]);

constexpr std::int64_t kNoDots = -1;
constexpr std::int64_t kDotsBefore = -2;  // the first dot ended the read before

// The offset in bytes of the first of two dots at or after start, kNoDots,
// or kDotsBefore when dotBefore and bytes start with the second dot.
std::int64_t TwoDotsIn(const std::uint8_t* bytes, std::size_t start, std::size_t count, bool dotBefore) {
    if (start == 0 && dotBefore && count != 0 && bytes[0] == kDot) return kDotsBefore;
    for (std::size_t at = start; at + 1 < count;) {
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
    const bool inside = dotsAt_ != kNone && dotsAt_ < from && (lineEndAt_ == kNone || lineEndAt_ >= from);
    std::size_t searchFrom = 0;
    if (!inside) {
        const std::int64_t dots = TwoDotsIn(bytes, 0, count, lastDotAt_ != kNone && lastDotAt_ + 1 == from);
        if (dots == kNoDots) return count;
        found_ = dots == kDotsBefore ? from - 1 : from + static_cast<std::uint64_t>(dots);
        searchFrom = dots == kDotsBefore ? 1 : static_cast<std::size_t>(dots) + 2;
    }
    const std::uint8_t* lineFeed = searchFrom < count ? LineFeedIn(bytes + searchFrom, bytes + count) : nullptr;
    return lineFeed == nullptr ? count : static_cast<std::uint32_t>(lineFeed - bytes) + 1;
}

void CommandLineCuts::delivered(std::uint64_t from, const std::uint8_t* bytes, std::uint32_t count) {
    // A read ends at a line feed only where its command line ends (or by
    // itself at one, which ends the line just as well).
    const bool endsLine = count != 0 && bytes[count - 1] == format::kLineFeed;
    if (found_ != kNone && found_ < from + count) {
        dotsAt_ = found_;
        lineEndAt_ = endsLine ? from + count - 1 : kNone;
    } else if (dotsAt_ != kNone && lineEndAt_ == kNone && dotsAt_ < from && endsLine) {
        lineEndAt_ = from + count - 1;
    }
    found_ = kNone;
    lastDotAt_ = count != 0 && bytes[count - 1] == kDot ? from + count - 1 : kNone;
}

void FileWatch::readDelivered(std::uint64_t from, const std::uint8_t* bytes, std::uint32_t count) {
    if (target_ != nullptr) {
        cuts_.delivered(from, bytes, count);
        if (blankLast_ && windowEndsLine_ && from == windowEnd_) {
            blankLast_ = false;
            target_->softLineEnd();
        }
        windowEnd_ = from + count;
        windowEndsLine_ = count != 0 && bytes[count - 1] == format::kLineFeed;
    }
    probe_.delivered(from, bytes, count);
}

void FileWatch::addFacts(host::DocumentFacts& facts) const {
    const LayoutAreaFacts area = probe_.facts();
    facts.layoutAreaFound = area.found;
    facts.layoutAreaOffset = area.offset;
    facts.layoutRecords = area.records;
}

}  // namespace totalword::reader
