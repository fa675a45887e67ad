// The document as the reader tells it: one small interface every output and
// every other consumer (info's outline, the conversion library's paragraphs,
// the viewer's counts and search) implements. The reader (reader.h) makes
// the events from the filter's calls; a sink only takes them.
//
// The order of the events of one document:
//
//   documentStart                      once, before anything else;
//   paragraph | pageBreak | furnitureLine | layoutSwitch   in document order;
//   documentEnd                        once, last.
//
// A paragraph is finished when it comes (its settings, runs, tabs and the
// stops they land on); an empty paragraph is an empty line of the document.
// A page break inside a paragraph cuts it: the part after the break comes
// as a paragraph of its own, marked as a continuation.
#pragma once

#include <string>

#include "reader/layout_probe.h"
#include "reader/model.h"

namespace totalword::reader {

// What is known of the document when its first event comes: the filter
// has searched the file for its layout area by then.
struct DocumentStart {
    LayoutAreaFacts layoutArea;
};

// How the document's events ended.
struct DocumentEnd {
    // The filter ended the document (at its end marker line or the end of
    // its input); false when the reading stopped before that (a failed
    // output, a filter that ran away) and the reader ended it.
    bool endedByFilter = false;
};

class DocumentSink {
public:
    virtual ~DocumentSink() = default;

    virtual void documentStart(const DocumentStart& start) { (void)start; }
    // A body paragraph (command text in it only when the reader shows it).
    virtual void paragraph(const Paragraph& paragraph) = 0;
    // A page break between the paragraph given last and the next.
    virtual void pageBreak() {}
    // A HEAD or FOOT line where it stands: what it sets, its text (empty:
    // the line is removed), and the headers and footers in force after it.
    virtual void furnitureLine(const FurnitureCommand& command, const Paragraph& line, const PageFurniture& inForce) {
        (void)command, (void)line, (void)inForce;
    }
    // A layout switch line: the body goes on in layout `layout`.
    virtual void layoutSwitch(unsigned layout) { (void)layout; }
    // The end. False, with `error` set, when the sink's output failed.
    virtual bool documentEnd(const DocumentEnd& end, std::string& error) {
        (void)end, (void)error;
        return true;
    }

    // Asked at paragraph breaks the reading could go on past: true stops
    // the reading there for now (a consumer that takes the document a
    // piece at a time, or keeps positions to come back to).
    virtual bool wantsPause() const { return false; }
};

// Hands every event to two sinks, the first one first: two consumers of one
// reading (the viewer's tally and the page it shows first).
class SinkPair final : public DocumentSink {
public:
    SinkPair(DocumentSink& first, DocumentSink& second) : first_(first), second_(second) {}

    void documentStart(const DocumentStart& start) override {
        first_.documentStart(start);
        second_.documentStart(start);
    }
    void paragraph(const Paragraph& paragraph) override {
        first_.paragraph(paragraph);
        second_.paragraph(paragraph);
    }
    void pageBreak() override {
        first_.pageBreak();
        second_.pageBreak();
    }
    void furnitureLine(const FurnitureCommand& command, const Paragraph& line, const PageFurniture& inForce) override {
        first_.furnitureLine(command, line, inForce);
        second_.furnitureLine(command, line, inForce);
    }
    void layoutSwitch(unsigned layout) override {
        first_.layoutSwitch(layout);
        second_.layoutSwitch(layout);
    }
    bool documentEnd(const DocumentEnd& end, std::string& error) override {
        const bool first = first_.documentEnd(end, error);
        return second_.documentEnd(end, error) && first;
    }
    bool wantsPause() const override { return first_.wantsPause() || second_.wantsPause(); }

private:
    DocumentSink& first_;
    DocumentSink& second_;
};

}  // namespace totalword::reader
