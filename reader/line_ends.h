// What the reader learns from the bytes the filter reads, through the watch
// of the document's host file: which blanks the filter showed were line
// feeds (soft line ends, which end a HEAD or FOOT line), and what the
// filter's layout area search found.
//
// Line ends: while a reader listens, a read ends after the line feed of each
// command line (a line that holds the two dots a command starts with), so
// that line feed is the last byte of the filter's window: handling it, the
// filter shows its blank (a line feed after text in the same paragraph) and
// then reads on, which empties the window and makes it read the file again,
// from where the last read ended. A blank with no other call after it,
// followed by a read that continues a read ending in a line feed, is that
// line feed. (The filter can also run through a window's line feed inside a
// bracketed sequence or the look-ahead after a leading blank run; a blank
// just before one of those is told as a line end too. The reader acts on it
// only within a HEAD or FOOT line, where neither comes after a blank.)
#pragma once

#include <cstdint>

#include "host/document.h"
#include "host/host_file.h"
#include "reader/layout_probe.h"

namespace totalword::reader {

// Where reads end while line ends are told: after the line feed of each line
// that holds two dots. The filter steps back a few bytes at line starts, so
// a read may begin inside a command line whose dots an earlier read
// delivered: where the last command line's dots and line feed were is kept.
class CommandLineCuts {
public:
    // Call cut, then delivered with what the read delivered.
    std::uint32_t cut(std::uint64_t from, const std::uint8_t* bytes, std::uint32_t count);
    void delivered(std::uint64_t from, const std::uint8_t* bytes, std::uint32_t count);

private:
    static constexpr std::uint64_t kNone = UINT64_MAX;
    std::uint64_t dotsAt_ = kNone;      // file offset of the dots of the last command line delivered
    std::uint64_t lineEndAt_ = kNone;   // of its line feed, once delivered
    std::uint64_t lastDotAt_ = kNone;   // of a dot that ended the last read
    std::uint64_t found_ = kNone;       // the dots the last cut found
};

// Who is told of soft line ends.
class LineEndTarget {
public:
    virtual void softLineEnd() = 0;

protected:
    ~LineEndTarget() = default;
};

// The watch of one document's host file: the layout area probe always; the
// command line cuts and the line ends while a target listens.
class FileWatch final : public host::ReadWatcher {
public:
    explicit FileWatch(LineEndTarget* target = nullptr) : target_(target) {}

    std::uint32_t readCut(std::uint64_t from, const std::uint8_t* bytes, std::uint32_t count) override {
        return target_ == nullptr ? count : cuts_.cut(from, bytes, count);
    }
    void readDelivered(std::uint64_t from, const std::uint8_t* bytes, std::uint32_t count) override;
    void readFailed(std::uint64_t from) override { probe_.delivered(from, nullptr, 0); }

    // The last call of the filter was a blank (or another character, or any
    // other call): what tells a soft line end from the blank before a read.
    void character(bool blank) { blankLast_ = blank; }
    void otherCall() { blankLast_ = false; }

    const LayoutAreaProbe& probe() const { return probe_; }
    // What the probe found, into the facts of the document.
    void addFacts(host::DocumentFacts& facts) const;

private:
    LineEndTarget* target_;
    CommandLineCuts cuts_;
    LayoutAreaProbe probe_;
    bool blankLast_ = false;
    bool windowEndsLine_ = false;
    std::uint64_t windowEnd_ = 0;
};

}  // namespace totalword::reader
