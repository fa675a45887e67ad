// The recording host: every routine call becomes one event, and every event
// one readable line, the routine's name followed by its arguments in decimal,
// separated by single blanks (the user words are left out):
//
//   SoEmitChar 65
//   SoParaIndents 1296 2160 2016
//   SoTabStop 4 46 4320            (tabType alignChar tabPosition)
//   SoBreak 1 0
//
// Events keep their structured form (TraceEvent) for outputs that want it,
// such as a JSON writer; the line format is built on top of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/output.h"

namespace totalword::host {

// The name of the event the driver's chunkEnd makes, not a routine.
inline constexpr std::string_view kChunkEndEvent = "chunkEnd";

struct TraceEvent {
    std::string_view name;  // routine name ("SoEmitChar") or kChunkEndEvent
    std::array<std::int64_t, 4> values{};
    std::size_t count = 0;

    std::span<const std::int64_t> args() const { return {values.data(), count}; }
};

// "SoFontSize 12"; a chunk end reads "-- chunk end 0".
std::string FormatTraceLine(const TraceEvent& event);
// {"call":"SoFontSize","args":[12]}; a chunk end is the call "chunkEnd".
std::string FormatTraceJson(const TraceEvent& event);

class TraceRenderer : public Output {
public:
    // Decides the answer to one SoBreak call.
    using BreakAnswer = std::function<std::uint32_t(std::uint32_t kind, std::uint32_t arg)>;
    using EventSink = std::function<void(const TraceEvent&)>;

    enum class LineFormat { Text, Json };

    TraceRenderer() = default;
    // Also writes every line, ended by '\n', to out.
    explicit TraceRenderer(std::ostream& out) : out_(&out) {}

    // The answer to every SoBreak (default 0: never stop).
    void answerBreaks(std::uint32_t answer);
    void answerBreaks(BreakAnswer answer);
    // The n-th SoBreak call from now on gets script[n]; once the script is
    // used up, every further call gets afterwards.
    void answerBreaks(std::vector<std::uint32_t> script, std::uint32_t afterwards = 0);
    // Answers SO_BREAK_STOP to paragraph breaks, 0 otherwise: one chunk per
    // paragraph.
    static BreakAnswer StopAtParagraphs();

    // Record the driver's chunk ends as "-- chunk end N" lines (off by default).
    void recordChunkEnds(bool on) { chunkEnds_ = on; }
    // Keep the lines in lines() (on by default).
    void keepLines(bool on) { keepLines_ = on; }
    // Writes every event to out, a line each, in the format given (the
    // kept lines are always text).
    void setOutput(std::ostream* out, LineFormat format = LineFormat::Text) {
        out_ = out;
        format_ = format;
    }
    // Flushes the output stream; false when it has failed.
    bool finish() override;
    // Receives every event, before it is formatted.
    void setEventSink(EventSink sink) { sink_ = std::move(sink); }

    const std::vector<std::string>& lines() const { return lines_; }
    std::vector<std::string> takeLines();
    // The lines, each ended by '\n'.
    std::string text() const;
    // SoBreak calls answered (since the last script was set).
    std::size_t breakCalls() const { return breakCalls_; }
    void clear();

    void emitChar(std::uint16_t character) override;
    void emitCharTyped(std::uint16_t character, std::uint32_t type) override;
    void emitSpecial(std::uint32_t code, std::uint32_t subcode) override;
    void charAttr(std::uint32_t attribute, std::uint32_t on) override;
    void paraAlign(std::uint16_t alignment) override;
    void paraIndents(std::int32_t left, std::int32_t right, std::int32_t firstLine) override;
    void tabsBegin() override;
    void tabStop(const TabRecord& tab) override;
    void tabsEnd() override;
    void paraMargins(std::uint32_t left, std::uint32_t right) override;
    std::uint32_t breakAt(std::uint32_t kind, std::uint32_t arg) override;
    void sectionType(std::uint32_t type) override;
    void fontSize(std::uint16_t size) override;
    void paraSpacing(std::uint32_t mode, std::uint32_t height, std::uint32_t a, std::uint32_t b) override;
    void chunkEnd(std::uint32_t readResult) override;

private:
    void add(std::string_view name, std::initializer_list<std::int64_t> args);

    std::vector<std::string> lines_;
    std::ostream* out_ = nullptr;
    LineFormat format_ = LineFormat::Text;
    EventSink sink_;
    BreakAnswer answer_;
    std::vector<std::uint32_t> script_;
    std::uint32_t fixedAnswer_ = 0;
    std::size_t breakCalls_ = 0;
    bool chunkEnds_ = false;
    bool keepLines_ = true;
};

}  // namespace totalword::host
