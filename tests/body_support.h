// Helpers shared by the test programs that read document bodies through the
// loaded module: the document builder's names, writing out the host-call
// trace the documents must give, and a recording host that reads them.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "frame_support.h"
#include "host/document.h"
#include "host/host_file.h"
#include "host/trace.h"
#include "tests/support/documents.h"

namespace totalword::testing {

// --- documents ---------------------------------------------------------------

using documents::LayoutRecord;
using documents::ThreeDigits;
using documents::WithLayouts;

// The usual document: body, end marker, and an empty layout 1.
inline std::string Doc(std::string_view body) {
    return documents::WithEmptyLayout(body);
}

// --- expected calls ------------------------------------------------------------

struct Tab {
    int type;
    int alignChar;
    int position;
};

// A host-call trace as the recording host writes it, one line per call.
class Calls {
public:
    Calls& add(std::string line) {
        text_ += line;
        text_ += '\n';
        return *this;
    }
    Calls& then(const Calls& more) {
        text_ += more.text_;
        return *this;
    }
    Calls& text(std::string_view chars) {
        for (char c : chars) add("SoEmitChar " + std::to_string(static_cast<unsigned char>(c)));
        return *this;
    }
    Calls& typed(std::string_view chars) {
        for (char c : chars) typedValue(static_cast<unsigned char>(c));
        return *this;
    }
    Calls& typedValue(unsigned value) {
        return add(Line("SoEmitCharTyped", {static_cast<int>(value), SO_CHAR_TYPE_COMMAND}));
    }
    Calls& special(int code, int subcode) { return add(Line("SoEmitSpecial", {code, subcode})); }
    Calls& tab() { return special(SO_SPECIAL_TAB, SO_SPECIAL_TAB_SUBCODE); }
    Calls& pageBreak() { return special(SO_SPECIAL_PAGE_BREAK, SO_SPECIAL_PAGE_BREAK_SUBCODE); }
    Calls& zeroByte() { return special(SO_SPECIAL_ZERO_BYTE, SO_SPECIAL_ZERO_BYTE_SUBCODE); }
    Calls& hardHyphen() { return special(SO_SPECIAL_HARD_HYPHEN, SO_SPECIAL_HARD_HYPHEN_SUBCODE); }
    Calls& attr(int code, int on) { return add(Line("SoCharAttr", {code, on})); }
    Calls& align(int alignment) { return add(Line("SoParaAlign", {alignment})); }
    Calls& indents(int left, int right, int first) { return add(Line("SoParaIndents", {left, right, first})); }
    Calls& fontSize(int size) { return add(Line("SoFontSize", {size})); }
    Calls& spacing(int height) { return add(Line("SoParaSpacing", {SO_SPACING_MODE, height, 0, 0})); }
    Calls& tabs(std::initializer_list<Tab> stops) {
        add("SoTabsBegin");
        for (const Tab& stop : stops) add(Line("SoTabStop", {stop.type, stop.alignChar, stop.position}));
        return add("SoTabsEnd");
    }
    Calls& brk(int kind = SO_BREAK_PARAGRAPH) { return add(Line("SoBreak", {kind, 0})); }
    // The driver's note of a finished KpStreamRead and its result.
    Calls& chunkEnd(unsigned result) { return add("-- chunk end " + std::to_string(result)); }

    const std::string& str() const { return text_; }

    // One trace line: the routine's name and its arguments.
    static std::string Line(std::string name, std::initializer_list<int> args) {
        for (int arg : args) name += " " + std::to_string(arg);
        return name;
    }

private:
    std::string text_;
};

// What the application of a layout without codes or keywords announces.
inline Calls NoStops() {
    return Calls().tabs({});
}

// The calls of the first read up to its first byte: page margins, layout 1,
// the alignment reset, the font size, then alignment and line spacing.
inline Calls FirstChunk(const Calls& layout1 = NoStops(), int fontSize = 0, int spacing = 240) {
    return Calls()
        .add(Calls::Line("SoParaMargins", {0, SO_PAGE_WIDTH}))
        .then(layout1)
        .align(SO_ALIGN_LEFT)
        .fontSize(fontSize)
        .align(SO_ALIGN_LEFT)
        .spacing(spacing);
}

// The calls of a later chunk's start.
struct Later {
    Calls layout = NoStops();
    int fontSize = 0;
    std::vector<int> attrs = {};  // the attributes that are on, in announcing order
    int align = SO_ALIGN_LEFT;
    int spacing = 240;
};

inline Calls LaterChunk(const Later& later) {
    Calls calls;
    calls.fontSize(later.fontSize).then(later.layout);
    for (int code : later.attrs) calls.attr(code, 1);
    return calls.align(later.align).spacing(later.spacing);
}

// A body and the calls it gives between the first chunk's start and the end
// marker.
struct BodyCase {
    const char* name;
    std::string body;
    Calls calls;
};

// The whole trace of a document read by a host that never stops: one read,
// from the first chunk's start (which announces layout1) through the body's
// calls to the end marker, which ends it with SoBreak(2, 0) and result 0.
inline std::string TraceToEndMarker(const Calls& body, const Calls& layout1 = NoStops()) {
    return FirstChunk(layout1).then(body).brk(SO_BREAK_END_OF_DOCUMENT).chunkEnd(KP_OK).str();
}

// --- the host ------------------------------------------------------------------

// One document opened over a memory file with a recording host.
class Reader {
public:
    explicit Reader(std::string_view bytes) : file_(bytes) {
        trace_.recordChunkEnds(true);
        const host::Module* module = LoadedModule();
        if (module == nullptr) return;
        std::string error;
        document_ = host::Document::open(module->entries(), file_.get(), trace_, &error);
        EXPECT_NE(document_, nullptr) << error;
        trace_.clear();  // the section announcement of the open
    }

    bool ok() const { return document_ != nullptr; }
    host::TraceRenderer& trace() { return trace_; }
    host::MemoryHostFile& file() { return file_; }
    host::Document* document() { return document_.get(); }

    // Reads chunk after chunk until the document has ended; the whole trace.
    std::string readToEnd(int limit = 40) {
        if (document_ == nullptr) return "no document";
        for (int i = 0; i < limit && !document_->ended(); ++i) document_->readChunk();
        return trace_.text();
    }
    // One more read; the trace of that read alone.
    std::string readChunk() {
        if (document_ == nullptr) return "no document";
        trace_.clear();
        document_->readChunk();
        return trace_.text();
    }

private:
    host::MemoryHostFile file_;
    host::TraceRenderer trace_;
    std::unique_ptr<host::Document> document_;
};

}  // namespace totalword::testing
