// The scripted reading host shared by the fuzzer, the regression cases and
// the hostile-input tests: it reads one document through the filter's entry
// points, following a host script, and checks after every call what a host
// relies on. The first broken rule comes back as text; an empty text means
// the read kept every rule.
//
// Input layout of one run (RunScriptedInput):
//   byte 0        flags: bit 0 the default step stops at the first paragraph
//                 break, bit 1 a second pass with another read size must give
//                 the same calls, bits 2-7 the largest read the host file
//                 delivers (0 unlimited, else v * 33 - 32 bytes);
//   byte 1        script length L (taken modulo 65);
//   bytes 2..L+1  script, one step per KpStreamRead;
//   the rest      the document.
// A script step s: bits 0-1 what to do before the read (0 nothing, 1 save
// the position into slot (s >> 2) & 3, 2 restore that slot and read again,
// 3 inject a fault: bit 2 set fails the next host read, clear fails the
// next one or two host tells); bits 4-7 which paragraph break of the read
// gets the answer 1 (15: none). When the script is used up, steps follow
// flag bit 0 until the document has ended.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/host_file.h"
#include "host/listener.h"
#include "host/module.h"
#include "totalword/totalword.h"

namespace totalword::robustness {

// One host routine call as the checker keeps it.
struct Call {
    std::uint8_t slot = 0;
    std::array<std::int64_t, 4> args{};
    friend bool operator==(const Call&, const Call&) = default;
};

inline std::string DescribeCall(const Call& call) {
    char text[96];
    std::snprintf(text, sizeof text, "slot %u (%lld, %lld, %lld, %lld)", call.slot,
                  static_cast<long long>(call.args[0]), static_cast<long long>(call.args[1]),
                  static_cast<long long>(call.args[2]), static_cast<long long>(call.args[3]));
    return text;
}

constexpr std::uint8_t kNeverStop = 15;

// The listener that checks every call as it comes.
class CheckingListener final : public host::Listener {
public:
    const std::string& violation() const { return violation_; }
    bool failed() const { return !violation_.empty(); }
    void fail(const std::string& text) {
        if (violation_.empty()) violation_ = text;
    }

    // Calls are kept in *sink while it is set.
    void setSink(std::vector<Call>* sink) { sink_ = sink; }
    std::size_t calls() const { return calls_; }

    void beginRead(std::uint8_t stopAt) {
        inRead_ = true;
        finished_ = false;
        stopAt_ = stopAt;
        paragraphBreaks_ = 0;
        attributesOn_ = 0;
        lastWasEnd_ = false;
    }

    // Checks how a read ended; result is its 16-bit result.
    void endRead(std::uint32_t result) {
        inRead_ = false;
        if (tabsOpen_) fail("a read returned inside a tab stop list");
        if (result != KP_OK && result != KP_END_OF_INPUT) fail("KpStreamRead answered " + std::to_string(result));
        if (!finished_) {
            fail("a read returned without SoBreak(2, 0) and without a stop");
        } else if (result == KP_END_OF_INPUT && !lastWasEnd_) {
            fail("a read answered 0xFFFF but ended at a stop, not at SoBreak(2, 0)");
        }
    }

    void emitChar(std::uint16_t character) override {
        note(SO_EMIT_CHAR, {character});
        if (character < 32 || character > 255) fail("SoEmitChar with " + std::to_string(character));
    }
    void emitCharTyped(std::uint16_t character, std::uint32_t type) override {
        note(SO_EMIT_CHAR_TYPED, {character, type});
        if (type != SO_CHAR_TYPE_COMMAND) fail("SoEmitCharTyped with type " + std::to_string(type));
    }
    void emitSpecial(std::uint32_t code, std::uint32_t subcode) override {
        note(SO_EMIT_SPECIAL, {code, subcode});
        const bool known = (code == SO_SPECIAL_ZERO_BYTE && subcode == SO_SPECIAL_ZERO_BYTE_SUBCODE) ||
                           (code == SO_SPECIAL_TAB && subcode == SO_SPECIAL_TAB_SUBCODE) ||
                           (code == SO_SPECIAL_HARD_HYPHEN && subcode == SO_SPECIAL_HARD_HYPHEN_SUBCODE) ||
                           (code == SO_SPECIAL_PAGE_BREAK && subcode == SO_SPECIAL_PAGE_BREAK_SUBCODE);
        if (!known) fail("SoEmitSpecial(" + std::to_string(code) + ", " + std::to_string(subcode) + ")");
    }
    void charAttr(std::uint32_t attribute, std::uint32_t on) override {
        note(SO_CHAR_ATTR, {attribute, on});
        const bool known = attribute == SO_ATTR_BOLD || attribute == SO_ATTR_UNDERLINE || attribute == SO_ATTR_ITALIC ||
                           attribute == SO_ATTR_SUPERSCRIPT || attribute == SO_ATTR_SUBSCRIPT ||
                           attribute == SO_ATTR_STRIKE;
        if (!known || on > 1) {
            fail("SoCharAttr(" + std::to_string(attribute) + ", " + std::to_string(on) + ")");
            return;
        }
        // Within a read every attribute alternates on and off, starting from
        // what the chunk start announces; 10 and 11 are never on together.
        const std::uint32_t bit = 1u << attribute;
        const bool wasOn = (attributesOn_ & bit) != 0;
        if (wasOn == (on == 1)) {
            fail("SoCharAttr(" + std::to_string(attribute) + ", " + std::to_string(on) + ") repeats its state");
        }
        attributesOn_ = on == 1 ? (attributesOn_ | bit) : (attributesOn_ & ~bit);
        if ((attributesOn_ & (1u << SO_ATTR_SUPERSCRIPT)) != 0 && (attributesOn_ & (1u << SO_ATTR_SUBSCRIPT)) != 0) {
            fail("attributes 10 and 11 are on together");
        }
    }
    void paraAlign(std::uint16_t alignment) override {
        note(SO_PARA_ALIGN, {alignment});
        if (alignment < SO_ALIGN_LEFT || alignment > SO_ALIGN_JUSTIFIED) fail("SoParaAlign(" + std::to_string(alignment) + ")");
    }
    void paraIndents(std::int32_t left, std::int32_t right, std::int32_t firstLine) override {
        note(SO_PARA_INDENTS, {left, right, firstLine});
    }
    void tabsBegin() override {
        note(SO_TABS_BEGIN, {});
        if (tabsOpen_) fail("SoTabsBegin inside a tab stop list");
        tabsOpen_ = true;
        tabStops_ = 0;
    }
    void tabStop(const TabRecord& tab) override {
        note(SO_TAB_STOP, {tab.tabType, tab.alignChar, tab.reserved4, tab.tabPosition});
        if (!tabsOpen_) fail("SoTabStop outside a tab stop list");
        if (++tabStops_ > SO_TAB_STOP_LIMIT) fail("more than " + std::to_string(SO_TAB_STOP_LIMIT) + " SoTabStop in one list");
        const bool decimal = tab.tabType == SO_TAB_DECIMAL;
        if (tab.tabType < SO_TAB_LEFT || tab.tabType > SO_TAB_DECIMAL || tab.reserved4 != 0 ||
            (decimal ? (tab.alignChar != ',' && tab.alignChar != '.') : tab.alignChar != 0)) {
            fail("a malformed tab record: type " + std::to_string(tab.tabType) + ", character " +
                 std::to_string(tab.alignChar));
        }
        if (tab.tabPosition < INT16_MIN || tab.tabPosition > INT16_MAX) {
            fail("a tab position beyond 16 bits: " + std::to_string(tab.tabPosition));
        }
    }
    void tabsEnd() override {
        note(SO_TABS_END, {});
        if (!tabsOpen_) fail("SoTabsEnd without SoTabsBegin");
        tabsOpen_ = false;
    }
    void paraMargins(std::uint32_t left, std::uint32_t right) override {
        note(SO_PARA_MARGINS, {left, right});
        if (left != 0 || right != SO_PAGE_WIDTH) fail("SoParaMargins(" + std::to_string(left) + ", " + std::to_string(right) + ")");
    }
    std::uint32_t breakAt(std::uint32_t kind, std::uint32_t arg) override {
        note(SO_BREAK, {kind, arg});
        if ((kind != SO_BREAK_PARAGRAPH && kind != SO_BREAK_END_OF_DOCUMENT) || arg != 0) {
            fail("SoBreak(" + std::to_string(kind) + ", " + std::to_string(arg) + ")");
            return 0;
        }
        if (kind == SO_BREAK_END_OF_DOCUMENT) {
            finished_ = true;
            lastWasEnd_ = true;
            return SO_BREAK_STOP;  // ignored by the filter
        }
        const std::size_t index = paragraphBreaks_++;
        if (stopAt_ != kNeverStop && index == stopAt_) {
            finished_ = true;
            return SO_BREAK_STOP;
        }
        return index % 2 == 0 ? 0 : 2;  // anything but SO_BREAK_STOP goes on
    }
    void sectionType(std::uint32_t type) override {
        // Sent by KpStreamSection, before any read.
        ++calls_;
        if (inRead_) fail("SoSectionType during a read");
        if (type != 0) fail("SoSectionType(" + std::to_string(type) + ")");
        ++sectionCalls_;
    }
    void fontSize(std::uint16_t size) override { note(SO_FONT_SIZE, {size}); }
    void paraSpacing(std::uint32_t mode, std::uint32_t height, std::uint32_t a, std::uint32_t b) override {
        note(SO_PARA_SPACING, {mode, height, a, b});
        if (mode != 3 || a != 0 || b != 0) fail("SoParaSpacing with mode " + std::to_string(mode));
    }

    int sectionCalls() const { return sectionCalls_; }

private:
    void note(std::uint8_t slot, std::initializer_list<std::int64_t> args) {
        ++calls_;
        Call call;
        call.slot = slot;
        std::size_t i = 0;
        for (std::int64_t value : args) call.args[i++] = value;
        if (!inRead_) {
            fail("a host routine called outside a read: " + DescribeCall(call));
        } else if (finished_) {
            fail("a call after the read's last SoBreak: " + DescribeCall(call));
        }
        if (sink_ != nullptr) sink_->push_back(call);
    }

    std::string violation_;
    std::vector<Call>* sink_ = nullptr;
    std::size_t calls_ = 0;
    bool inRead_ = false;
    bool finished_ = false;
    bool lastWasEnd_ = false;
    std::uint8_t stopAt_ = kNeverStop;
    std::size_t paragraphBreaks_ = 0;
    std::uint32_t attributesOn_ = 0;
    bool tabsOpen_ = false;
    int tabStops_ = 0;
    int sectionCalls_ = 0;
};

struct Script {
    std::vector<std::uint8_t> steps;
    bool stopByDefault = false;
    bool secondPass = false;
    std::uint32_t maxReadSize = 0;  // 0: unlimited
    // Called on the document right after it opened, before any read (a
    // target that links the filter in may set the filter's own knobs).
    void (*afterOpen)(host::Document&) = nullptr;
};

struct RunFigures {
    std::size_t reads = 0;
    std::size_t restoresCompared = 0;
    std::size_t calls = 0;
};

namespace detail {

constexpr std::size_t kMaxRestores = 64;

struct Slot {
    bool used = false;
    host::SavedPosition prefix{};
    std::uint8_t stopAt = kNeverStop;
    std::uint32_t result = 0;
    std::vector<Call> calls;
};

// One pass over the document. allCalls, when given, receives every call and
// every read result (as a call of slot 0).
inline std::string RunPass(const host::Entries& entries, HostFile* hostFile, host::HostFileMonitor& file,
                           std::size_t length, const Script& script, std::uint32_t maxReadSize, bool injectReadFaults,
                           std::vector<Call>* allCalls, bool* readFaultsHappened, RunFigures* figures) {
    file.faults().maxReadSize = maxReadSize;
    CheckingListener checker;
    std::string error;
    auto reader = host::Document::open(entries, hostFile, checker, &error);
    if (reader == nullptr) return "the document did not open: " + error;
    if (script.afterOpen != nullptr) script.afterOpen(*reader);
    if (checker.failed()) return checker.violation();
    if (checker.sectionCalls() != 1) return "KpStreamSection did not call SoSectionType once";
    const FileInfo& info = reader->fileInfo();
    if (info.infoValue != 120 || info.formatCount != 1 || std::memcmp(info.formatName, "TotalWord", 10) != 0) {
        return "KpStreamOpen filled FileInfo wrongly";
    }

    // A non-final chunk moves on by at least one byte, so a document of n
    // bytes ends within n + 2 reads of its start or of a restore.
    const std::size_t readBound = length + 4;
    std::array<Slot, 4> slots;
    std::uint32_t readFaultsArmed = 0;
    std::size_t restores = 0;
    std::size_t readsSinceRestart = 0;
    std::size_t stepIndex = 0;
    const std::uint8_t defaultStep = static_cast<std::uint8_t>((script.stopByDefault ? 0 : kNeverStop) << 4);
    auto readFaultsConsumed = [&] { return readFaultsArmed - file.faults().failReads; };

    auto read = [&](std::uint8_t stopAt, std::vector<Call>* sink, std::uint32_t& result) -> bool {
        checker.beginRead(stopAt);
        checker.setSink(sink != nullptr ? sink : allCalls);
        const std::size_t mark = sink != nullptr ? sink->size() : 0;
        result = reader->readChunk();
        checker.endRead(result);
        if (sink != nullptr && allCalls != nullptr) allCalls->insert(allCalls->end(), sink->begin() + mark, sink->end());
        if (allCalls != nullptr) allCalls->push_back(Call{0, {result, 0, 0, 0}});
        checker.setSink(nullptr);
        ++figures->reads;
        if (++readsSinceRestart > readBound) {
            checker.fail("reading does not end: more than " + std::to_string(readBound) + " reads for " +
                         std::to_string(length) + " bytes");
        }
        return !checker.failed();
    };

    while (!checker.failed()) {
        const bool haveStep = stepIndex < script.steps.size();
        if (!haveStep && reader->ended()) break;
        const std::uint8_t step = haveStep ? script.steps[stepIndex++] : defaultStep;
        const unsigned op = step & 3u;
        Slot& slot = slots[(step >> 2) & 3u];
        const auto stopAt = static_cast<std::uint8_t>(step >> 4);
        std::uint32_t result = 0;

        if (op == 2 && slot.used && restores < kMaxRestores) {
            ++restores;
            const std::uint32_t faultsBefore = readFaultsConsumed();
            reader->restore(slot.prefix);
            readsSinceRestart = 0;
            std::vector<Call> again;
            if (!read(slot.stopAt, &again, result)) break;
            // A restored prefix gives the chunk read at it again, unless a
            // host read failed anywhere so far (the layout index may differ).
            if (faultsBefore == 0 && readFaultsConsumed() == 0) {
                ++figures->restoresCompared;
                if (result != slot.result) {
                    checker.fail("a restored prefix read gave result " + std::to_string(result) + ", first " +
                                 std::to_string(slot.result));
                } else if (again != slot.calls) {
                    std::size_t at = 0;
                    while (at < again.size() && at < slot.calls.size() && again[at] == slot.calls[at]) ++at;
                    checker.fail("a restored prefix read differs at call " + std::to_string(at) + ": " +
                                 (at < again.size() ? DescribeCall(again[at]) : std::string("(none)")) + ", first " +
                                 (at < slot.calls.size() ? DescribeCall(slot.calls[at]) : std::string("(none)")));
                }
            }
            continue;
        }
        if (reader->ended()) continue;  // only a restore reads on after the end
        if (op == 3) {
            if ((step & 4u) != 0) {
                if (injectReadFaults) {
                    ++file.faults().failReads;
                    ++readFaultsArmed;
                }
            } else {
                file.faults().failTells += 1 + ((step >> 3) & 1u);
            }
        }
        if (op == 1) {
            slot.used = true;
            slot.prefix = reader->save();
            slot.stopAt = stopAt;
            slot.calls.clear();
            if (!read(stopAt, &slot.calls, result)) break;
            slot.result = result;
            continue;
        }
        if (!read(stopAt, nullptr, result)) break;
    }
    if (checker.failed()) return checker.violation();
    figures->calls += checker.calls();
    if (!reader->close()) return "KpLocalDown did not hand back the host file";
    if (readFaultsHappened != nullptr) *readFaultsHappened = readFaultsConsumed() != 0;
    return {};
}

inline std::string RunPass(const host::Entries& entries, std::span<const std::uint8_t> document, const Script& script,
                           std::uint32_t maxReadSize, bool injectReadFaults, std::vector<Call>* allCalls,
                           bool* readFaultsHappened, RunFigures* figures) {
    host::MemoryHostFile file(document);
    return RunPass(entries, file.get(), file.monitor(), document.size(), script, maxReadSize, injectReadFaults,
                   allCalls, readFaultsHappened, figures);
}

}  // namespace detail

// Reads document under script and checks it; on a second pass (when the
// script asks for it) the calls must not depend on how much the host file
// delivers per read.
inline std::string RunScript(const host::Entries& entries, std::span<const std::uint8_t> document, const Script& script,
                             RunFigures* figures = nullptr) {
    RunFigures local;
    RunFigures& counts = figures != nullptr ? *figures : local;
    if (!script.secondPass) {
        return detail::RunPass(entries, document, script, script.maxReadSize, true, nullptr, nullptr, &counts);
    }
    std::vector<Call> first;
    std::vector<Call> second;
    bool faulted = false;
    std::string violation =
        detail::RunPass(entries, document, script, script.maxReadSize, true, &first, &faulted, &counts);
    if (!violation.empty()) return violation;
    const std::uint32_t otherSize = script.maxReadSize == 0 ? 7 : 0;
    violation = detail::RunPass(entries, document, script, otherSize, false, &second, nullptr, &counts);
    if (!violation.empty()) return "(second pass) " + violation;
    if (!faulted && first != second) {
        std::size_t at = 0;
        while (at < first.size() && at < second.size() && first[at] == second[at]) ++at;
        return "the calls depend on the host's read size (" + std::to_string(script.maxReadSize) + " against " +
               std::to_string(otherSize) + ") from call " + std::to_string(at);
    }
    return {};
}

// One pass under script without failing host reads (failing tells stay:
// they change no byte read); every call and read result goes to *calls.
inline std::string RunScriptCollecting(const host::Entries& entries, std::span<const std::uint8_t> document,
                                       const Script& script, std::vector<Call>* calls) {
    RunFigures figures;
    return detail::RunPass(entries, document, script, script.maxReadSize, false, calls, nullptr, &figures);
}

// Reads the document behind any host file under script (one pass); length
// is the document's size, for the bound on the number of reads.
inline std::string RunScriptOnFile(const host::Entries& entries, HostFile* file, host::HostFileMonitor& monitor,
                                   std::size_t length, const Script& script, RunFigures* figures = nullptr) {
    RunFigures local;
    return detail::RunPass(entries, file, monitor, length, script, script.maxReadSize, true, nullptr, nullptr,
                           figures != nullptr ? figures : &local);
}

// Splits one run's input into script and document (layout above).
inline Script ParseScript(std::span<const std::uint8_t> data, std::span<const std::uint8_t>* document) {
    Script script;
    if (data.size() < 2) {
        *document = data;
        return script;
    }
    const std::uint8_t flags = data[0];
    script.stopByDefault = (flags & 1u) != 0;
    script.secondPass = (flags & 2u) != 0;
    const std::uint32_t size = flags >> 2;
    script.maxReadSize = size == 0 ? 0 : size * 33 - 32;
    const std::size_t length = std::min<std::size_t>(data[1] % 65u, data.size() - 2);
    script.steps.assign(data.begin() + 2, data.begin() + 2 + static_cast<std::ptrdiff_t>(length));
    *document = data.subspan(2 + length);
    return script;
}

inline std::string RunScriptedInput(const host::Entries& entries, std::span<const std::uint8_t> data,
                                    RunFigures* figures = nullptr) {
    std::span<const std::uint8_t> document;
    const Script script = ParseScript(data, &document);
    return RunScript(entries, document, script, figures);
}

// The fuzzer's input for a document read under a script.
inline std::vector<std::uint8_t> MakeScriptedInput(std::uint8_t flags, std::span<const std::uint8_t> steps,
                                                   std::span<const std::uint8_t> document) {
    std::vector<std::uint8_t> out;
    out.push_back(flags);
    out.push_back(static_cast<std::uint8_t>(std::min<std::size_t>(steps.size(), 64)));
    out.insert(out.end(), steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(steps.size(), 64)));
    out.insert(out.end(), document.begin(), document.end());
    return out;
}

}  // namespace totalword::robustness
