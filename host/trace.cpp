/*
 * Turns each output call into a TraceEvent and passes it through one function, add, which hands it
 * to an optional sink, an optional stream and the list of kept lines. The emitting methods differ
 * only in the name and arguments they pass, apart from chunk ends, which are dropped unless
 * recording is on, and breaks, which also return an answer. That answer comes from a function, a
 * script or a fixed value, whichever the answerBreaks overloads last set up.
 */
#include "host/trace.h"

#include <nlohmann/json.hpp>
#include <ostream>
#include <utility>

namespace totalword::host {

std::string FormatTraceLine(const TraceEvent& event) {
    std::string line;
    if (event.name == kChunkEndEvent) {
        line = "-- chunk end";
    } else {
        line = event.name;
    }
    for (std::int64_t value : event.args()) {
        line += ' ';
        line += std::to_string(value);
    }
    return line;
}

std::string FormatTraceJson(const TraceEvent& event) {
    // Made an array explicitly so that a call without arguments gives [] and not null.
    nlohmann::ordered_json args = nlohmann::ordered_json::array();
    for (std::int64_t value : event.args()) args.push_back(value);
    // The ordered type keeps "call" ahead of "args"; the plain json type would sort the keys.
    return nlohmann::ordered_json{{"call", std::string(event.name)}, {"args", std::move(args)}}.dump();
}

bool TraceRenderer::finish() {
    if (out_ == nullptr) return true;
    out_->flush();
    // A stream's failure state persists, so this also catches an earlier write that failed, not
    // just the flush.
    if (*out_) return true;
    error_ = "writing the trace failed";
    return false;
}

void TraceRenderer::answerBreaks(std::uint32_t answer) {
    answer_ = nullptr;
    script_.clear();
    fixedAnswer_ = answer;
}

void TraceRenderer::answerBreaks(BreakAnswer answer) {
    // The fixed answer stays set and is used if the function given is empty.
    script_.clear();
    answer_ = std::move(answer);
}

void TraceRenderer::answerBreaks(std::vector<std::uint32_t> script, std::uint32_t afterwards) {
    answer_ = nullptr;
    script_ = std::move(script);
    fixedAnswer_ = afterwards;
    // Restarts the count because breakAt uses it as the index into the script.
    breakCalls_ = 0;
}

TraceRenderer::BreakAnswer TraceRenderer::StopAtParagraphs() {
    return [](std::uint32_t kind, std::uint32_t) -> std::uint32_t { return kind == SO_BREAK_PARAGRAPH ? SO_BREAK_STOP : 0; };
}

std::vector<std::string> TraceRenderer::takeLines() {
    return std::exchange(lines_, {});
}

std::string TraceRenderer::text() const {
    std::string all;
    for (const std::string& line : lines_) {
        all += line;
        all += '\n';
    }
    return all;
}

void TraceRenderer::clear() {
    lines_.clear();
}

void TraceRenderer::add(std::string_view name, std::initializer_list<std::int64_t> args) {
    TraceEvent event;
    event.name = name;
    for (std::int64_t value : args) {
        // The event holds four values, so callers must pass at most four arguments.
        event.values[event.count++] = value;
    }
    if (sink_) {
        sink_(event);
    }
    if (out_ != nullptr && format_ == LineFormat::Json) {
        *out_ << FormatTraceJson(event) << '\n';
    }
    // Skips building the text line when it would be neither kept nor written as text.
    if (!keepLines_ && (out_ == nullptr || format_ == LineFormat::Json)) {
        return;
    }
    std::string line = FormatTraceLine(event);
    if (out_ != nullptr && format_ == LineFormat::Text) {
        *out_ << line << '\n';
    }
    if (keepLines_) {
        lines_.push_back(std::move(line));
    }
}

void TraceRenderer::emitChar(std::uint16_t character) {
    add("SoEmitChar", {character});
}

void TraceRenderer::emitCharTyped(std::uint16_t character, std::uint32_t type) {
    add("SoEmitCharTyped", {character, type});
}

void TraceRenderer::emitSpecial(std::uint32_t code, std::uint32_t subcode) {
    add("SoEmitSpecial", {code, subcode});
}

void TraceRenderer::charAttr(std::uint32_t attribute, std::uint32_t on) {
    add("SoCharAttr", {attribute, on});
}

void TraceRenderer::paraAlign(std::uint16_t alignment) {
    add("SoParaAlign", {alignment});
}

void TraceRenderer::paraIndents(std::int32_t left, std::int32_t right, std::int32_t firstLine) {
    add("SoParaIndents", {left, right, firstLine});
}

void TraceRenderer::tabsBegin() {
    add("SoTabsBegin", {});
}

void TraceRenderer::tabStop(const TabRecord& tab) {
    add("SoTabStop", {tab.tabType, tab.alignChar, tab.tabPosition});
}

void TraceRenderer::tabsEnd() {
    add("SoTabsEnd", {});
}

void TraceRenderer::paraMargins(std::uint32_t left, std::uint32_t right) {
    add("SoParaMargins", {left, right});
}

std::uint32_t TraceRenderer::breakAt(std::uint32_t kind, std::uint32_t arg) {
    add("SoBreak", {kind, arg});
    // Counts calls answered by a function too. With script {1, 0} and afterwards 1, calls 0, 1 and
    // 2 get 1, 0 and 1.
    const std::size_t call = breakCalls_++;
    if (answer_) {
        return answer_(kind, arg);
    }
    if (call < script_.size()) {
        return script_[call];
    }
    return fixedAnswer_;
}

void TraceRenderer::sectionType(std::uint32_t type) {
    add("SoSectionType", {type});
}

void TraceRenderer::fontSize(std::uint16_t size) {
    add("SoFontSize", {size});
}

void TraceRenderer::paraSpacing(std::uint32_t mode, std::uint32_t height, std::uint32_t a, std::uint32_t b) {
    add("SoParaSpacing", {mode, height, a, b});
}

void TraceRenderer::chunkEnd(std::uint32_t readResult) {
    // When off, the event reaches neither the sink nor the stream.
    if (chunkEnds_) {
        add(kChunkEndEvent, {readResult});
    }
}

}  // namespace totalword::host
