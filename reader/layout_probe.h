// The layout area as the filter's first read finds it, learnt by watching
// the bytes the host file delivers to the filter: the filter's first
// KpStreamRead passes over the file from position 0 through the area search
// and the index scan before it returns to the body, and the probe follows
// those bytes with the filter's own rules (the filter's layout grammar).
// So a host learns what the filter found without reading the file again.
//
// Rules, byte by byte as the filter reads them: three plus signs and then
// eight bytes, consumed whether they match the area name or not (so four
// plus signs hide the marker); after the area, a record head is the letters
// LYT, one separator byte, three bytes of decimal text and the three-byte
// tag; a number above the last layout number, the area's end byte between
// records or the end of the input ends the scan.
#pragma once

#include <cstddef>
#include <cstdint>


namespace totalword::reader {

// What the filter's search and scan found in one document's file.
struct LayoutAreaFacts {
    bool scanned = false;     // the scan came to its end (else the rest are unknown)
    bool found = false;       // the area marker was found
    std::uint64_t offset = 0;  // of the marker's first plus sign, when found
    std::size_t records = 0;  // heads with the layout record tag the scan met
};

class LayoutAreaProbe {
public:
    // The longer of the area name and a record head after its letters
    // (checked against the format's lengths where the probe is made).
    static constexpr std::size_t kTextLength = 8;

    // The host file delivered count bytes read from position; bytes that do
    // not carry on where the probe stands are not the scan's and are passed
    // over. A read at the probe's position that delivers nothing (or fails:
    // the filter reads that as the end of the input) is the end.
    void delivered(std::uint64_t position, const std::uint8_t* bytes, std::size_t count);

    bool done() const { return state_ == State::Done; }
    LayoutAreaFacts facts() const;

private:
    enum class State : std::uint8_t { Plus0, Plus1, Plus2, Name, Letter0, Letter1, Letter2, Head, Done };

    const std::uint8_t* searchPlus(const std::uint8_t* at, const std::uint8_t* end);
    const std::uint8_t* searchLetter(const std::uint8_t* at, const std::uint8_t* end);
    void step(std::uint8_t byte);
    void endOfInput();
    void nameComplete();
    void headComplete();

    State state_ = State::Plus0;
    std::uint64_t next_ = 0;  // the file position of the next byte the scan reads
    std::uint8_t text_[kTextLength]{};
    std::size_t filled_ = 0;
    bool found_ = false;
    std::uint64_t offset_ = 0;
    std::size_t records_ = 0;
};

}  // namespace totalword::reader
