#include "reader/layout_probe.h"

#include <cstring>

#include "src/layouts/layout_grammar.h"

namespace totalword::reader {

namespace g = layout_grammar;

namespace {
constexpr std::size_t kHeadLength = g::kRecordSeparatorLength + g::kRecordNumberLength + g::kRecordTagLength;
}  // namespace
static_assert(LayoutAreaProbe::kTextLength == (g::kAreaNameLength > kHeadLength ? g::kAreaNameLength : kHeadLength));

void LayoutAreaProbe::delivered(std::uint64_t position, const std::uint8_t* bytes, std::size_t count) {
    if (state_ == State::Done || position > next_ || position + count < next_) return;
    if (count == 0) {
        if (position == next_) endOfInput();
        return;
    }
    const std::uint8_t* at = bytes + (next_ - position);
    const std::uint8_t* end = bytes + count;
    while (at < end && state_ != State::Done) {
        // Outside a marker or a record head most bytes start nothing: the
        // search for their first byte goes in one go, as the filter's does.
        if (state_ == State::Plus0) {
            at = searchPlus(at, end);
        } else if (state_ == State::Letter0) {
            at = searchLetter(at, end);
        } else {
            next_ = position + static_cast<std::uint64_t>(at - bytes) + 1;
            step(*at++);
        }
    }
    next_ = position + static_cast<std::uint64_t>(at - bytes);
}

const std::uint8_t* LayoutAreaProbe::searchPlus(const std::uint8_t* at, const std::uint8_t* end) {
    const void* hit = std::memchr(at, g::kMarkerPlus, static_cast<std::size_t>(end - at));
    if (hit == nullptr) return end;
    state_ = State::Plus1;
    return static_cast<const std::uint8_t*>(hit) + 1;
}

const std::uint8_t* LayoutAreaProbe::searchLetter(const std::uint8_t* at, const std::uint8_t* end) {
    for (; at < end; ++at) {
        if (*at == static_cast<std::uint8_t>(g::kRecordLetters[0])) {
            state_ = State::Letter1;
            return at + 1;
        }
        if (*at == g::kAreaEnd) {
            state_ = State::Done;
            return at + 1;
        }
    }
    return end;
}

void LayoutAreaProbe::step(std::uint8_t byte) {
    switch (state_) {
        // A byte that breaks a sequence is consumed: the search or the scan
        // goes on with the byte after it.
        case State::Plus1: state_ = byte == g::kMarkerPlus ? State::Plus2 : State::Plus0; break;
        case State::Plus2: state_ = byte == g::kMarkerPlus ? State::Name : State::Plus0; break;
        case State::Letter1:
            state_ = byte == static_cast<std::uint8_t>(g::kRecordLetters[1]) ? State::Letter2 : State::Letter0;
            break;
        case State::Letter2:
            state_ = byte == static_cast<std::uint8_t>(g::kRecordLetters[2]) ? State::Head : State::Letter0;
            break;
        case State::Name:
            text_[filled_++] = byte;
            if (filled_ == g::kAreaNameLength) nameComplete();
            break;
        case State::Head:
            text_[filled_++] = byte;
            if (filled_ == kHeadLength) headComplete();
            break;
        default: break;
    }
}

void LayoutAreaProbe::nameComplete() {
    filled_ = 0;
    if (std::memcmp(text_, g::kAreaName, g::kAreaNameLength) != 0) {
        state_ = State::Plus0;
        return;
    }
    found_ = true;
    // next_ stands right after the name's last byte.
    offset_ = next_ - g::kMarkerPlusSigns - g::kAreaNameLength;
    state_ = State::Letter0;
}

void LayoutAreaProbe::headComplete() {
    filled_ = 0;
    const std::uint8_t* number = text_ + g::kRecordSeparatorLength;
    const std::uint8_t* tag = number + g::kRecordNumberLength;
    const auto n = static_cast<std::int16_t>(g::DecimalTextValue(number, g::kRecordNumberLength));
    if (n > g::kLastLayoutNumber) {
        state_ = State::Done;
        return;
    }
    if (std::memcmp(tag, g::kLayoutRecordTag, g::kRecordTagLength) == 0) ++records_;
    state_ = State::Letter0;
}

// The end of the input inside a name or a head reads as text bytes of
// kEndOfInputTextByte, so that name never matches and that head is never a
// record; either way the next read meets the end again, which ends the
// search (nothing found, and the scan behind it meets the end at once) or
// the scan.
void LayoutAreaProbe::endOfInput() {
    if (state_ == State::Head) {
        while (filled_ < kHeadLength) text_[filled_++] = g::kEndOfInputTextByte;
        headComplete();
    }
    filled_ = 0;
    state_ = State::Done;
}

LayoutAreaFacts LayoutAreaProbe::facts() const {
    LayoutAreaFacts facts;
    facts.scanned = state_ == State::Done;
    facts.found = found_;
    facts.offset = found_ ? offset_ : 0;
    facts.records = records_;
    return facts;
}

}  // namespace totalword::reader
