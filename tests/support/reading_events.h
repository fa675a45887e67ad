// Every event a reader tells its sink, written out in full as text, and a
// listener that hands a reader its text characters one call at a time: the
// tests and the fuzzer compare readings of one document made different
// ways (the loaded module, the filter linked in with its text bound to the
// reader, the same with one call per character) by their events.
#pragma once

#include <string>

#include "host/listener.h"
#include "reader/reader.h"
#include "reader/sink.h"

namespace totalword::testing {

class EventRecorder final : public reader::DocumentSink {
public:
    const std::string& events() const { return events_; }

    void documentStart(const reader::DocumentStart& start) override {
        const auto& area = start.layoutArea;
        events_ += "start " + std::to_string(area.scanned) + std::to_string(area.found) + " " +
                   std::to_string(area.offset) + " " + std::to_string(area.records) + "\n";
    }
    void paragraph(const reader::Paragraph& paragraph) override { add("paragraph", paragraph); }
    void pageBreak() override { events_ += "page break\n"; }
    void furnitureLine(const reader::FurnitureCommand& command, const reader::Paragraph& line,
                       const reader::PageFurniture& inForce) override {
        events_ += "furniture " + std::to_string(static_cast<int>(command.kind)) + " " + std::to_string(command.line) +
                   " " + std::to_string(static_cast<int>(command.pages)) + " " + std::to_string(command.endsLine) +
                   (inForce.sameOnEveryPage() ? " same" : " differs") + "\n";
        add("line", line);
    }
    void layoutSwitch(unsigned layout) override { events_ += "layout " + std::to_string(layout) + "\n"; }
    bool documentEnd(const reader::DocumentEnd& end, std::string& error) override {
        (void)error;
        events_ += "end " + std::to_string(end.endedByFilter) + "\n";
        return true;
    }

private:
    void add(const char* what, const reader::Paragraph& paragraph) {
        const reader::ParagraphSettings& s = paragraph.settings;
        events_ += std::string(what) + " " + std::to_string(s.left) + " " + std::to_string(s.right) + " " +
                   std::to_string(s.firstLine) + " " + std::to_string(s.tabOrigin) + " " +
                   std::to_string(static_cast<int>(s.alignment)) + " " + std::to_string(s.lineHeight) + " " +
                   std::to_string(s.fontSize) + (paragraph.continuation ? " continued" : "") + " tabs";
        for (const reader::TabStop& tab : s.tabs) {
            events_ += " " + std::to_string(static_cast<int>(tab.kind)) + "@" + std::to_string(tab.position) +
                       (tab.alignChar != 0 ? std::string(1, tab.alignChar) : std::string());
        }
        events_ += "\n";
        for (const reader::Segment& segment : paragraph.segments) {
            events_ += " segment\n";
            for (const reader::Run& run : segment.runs) {
                events_ += "  run " + std::to_string(run.style.attributes) + " " + std::to_string(run.style.fontSize) +
                           (run.style.command ? " command" : "") + " [" + std::string(run.text) + "]\n";
            }
        }
    }

    std::string events_;
};

// The reader with no character sink: every text character reaches it
// through the dispatch's own routine and Reader::emitChar.
class CharacterByCharacter final : public host::Listener {
public:
    explicit CharacterByCharacter(reader::Reader& reader) : reader_(reader) {}

    void emitChar(std::uint16_t c) override { reader_.emitChar(c); }
    void emitCharTyped(std::uint16_t c, std::uint32_t type) override { reader_.emitCharTyped(c, type); }
    void emitSpecial(std::uint32_t code, std::uint32_t subcode) override { reader_.emitSpecial(code, subcode); }
    void charAttr(std::uint32_t attribute, std::uint32_t on) override { reader_.charAttr(attribute, on); }
    void paraAlign(std::uint16_t alignment) override { reader_.paraAlign(alignment); }
    void paraIndents(std::int32_t left, std::int32_t right, std::int32_t firstLine) override {
        reader_.paraIndents(left, right, firstLine);
    }
    void tabsBegin() override { reader_.tabsBegin(); }
    void tabStop(const TabRecord& tab) override { reader_.tabStop(tab); }
    void tabsEnd() override { reader_.tabsEnd(); }
    void paraMargins(std::uint32_t left, std::uint32_t right) override { reader_.paraMargins(left, right); }
    std::uint32_t breakAt(std::uint32_t kind, std::uint32_t arg) override { return reader_.breakAt(kind, arg); }
    void sectionType(std::uint32_t type) override { reader_.sectionType(type); }
    void fontSize(std::uint16_t size) override { reader_.fontSize(size); }
    void paraSpacing(std::uint32_t mode, std::uint32_t height, std::uint32_t a, std::uint32_t b) override {
        reader_.paraSpacing(mode, height, a, b);
    }
    void chunkEnd(std::uint32_t result) override { reader_.chunkEnd(result); }
    host::ReadWatcher* readWatcher() override { return reader_.readWatcher(); }
    bool chunkEndWanted() override { return reader_.chunkEndWanted(); }
    void addFacts(host::DocumentFacts& facts) const override { reader_.addFacts(facts); }

private:
    reader::Reader& reader_;
};

}  // namespace totalword::testing
