// What the renderer tests share: code pages, the calls the filter makes in
// the words of a document, feeding a renderer and keeping what it writes,
// and running a command on a temporary file.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "writers/formats.h"
#include "reader/reader.h"

namespace totalword::writers {
// The tests name the reader's model and the writers' table alike.
using namespace totalword::reader;
using Renderer = reader::Reader;

// What a test asks of an output: the reading's and the writing's options
// in one place, as the command's options give them.
struct RenderOptions {
    std::string encoding = "CP437";
    bool showCommands = false;
    bool pageBreaks = true;
    unsigned width = 0;
};
}  // namespace totalword::writers

namespace totalword::writers::test_support {

using totalword::host::Listener;

// A named code page; a failure (and CP437 instead) when it cannot be loaded.
inline CodePage codePage(const char* name) {
    std::string error;
    std::optional<CodePage> page = CodePage::load(name, error);
    if (!page) ADD_FAILURE() << error;
    return page ? *page : *CodePage::load("CP437", error);
}

inline CodePage cp437() { return codePage("CP437"); }

inline TabRecord tab(std::uint16_t type, std::int32_t position, char alignChar = 0) {
    TabRecord record{};
    record.tabType = type;
    record.alignChar = static_cast<std::uint16_t>(alignChar);
    record.tabPosition = position;
    return record;
}

// The settings of a layout, as the filter announces them at a chunk start.
struct Layout {
    std::int32_t left = 0;
    std::int32_t right = 2880;
    std::int32_t firstLine = 0;
    std::uint16_t alignment = SO_ALIGN_LEFT;
    std::uint32_t lineHeight = 240;
    std::uint16_t fontSize = 12;
    std::vector<TabRecord> tabs;
};

// Stands in for the filter: makes its calls to a listener, in the words of
// a document.
struct ScriptedFilter {
    Listener& listener;

    // The settings the filter announces at the start of a chunk.
    void chunkStart(const Layout& layout = {}) {
        listener.paraMargins(0, SO_PAGE_WIDTH);
        listener.paraIndents(layout.left, layout.right, layout.firstLine);
        listener.fontSize(layout.fontSize);
        listener.paraSpacing(SO_SPACING_MODE, layout.lineHeight, 0, 0);
        listener.tabsBegin();
        for (const TabRecord& record : layout.tabs) listener.tabStop(record);
        listener.tabsEnd();
        listener.paraAlign(layout.alignment);
    }
    // Body text: a '\t' is a tab, every other byte a character.
    void text(std::string_view bytes) {
        for (unsigned char c : bytes) {
            if (c == '\t')
                listener.emitSpecial(SO_SPECIAL_TAB, SO_SPECIAL_TAB_SUBCODE);
            else
                listener.emitChar(c);
        }
    }
    // Text with the given attribute codes on.
    void styled(const std::vector<std::uint32_t>& codes, std::string_view bytes) {
        for (std::uint32_t code : codes) listener.charAttr(code, 1);
        text(bytes);
        for (std::uint32_t code : codes) listener.charAttr(code, 0);
    }
    // Command text, echoed as typed.
    void typed(std::string_view bytes) {
        for (unsigned char c : bytes) listener.emitCharTyped(c, SO_CHAR_TYPE_COMMAND);
    }
    // A line whose command text sets its own paragraph's alignment, then text.
    void commandLine(std::string_view command, std::uint16_t alignment, std::string_view bytes) {
        typed(command);
        listener.paraAlign(alignment);
        line(bytes);
    }
    // The dot command `..PAGE`: its echo and the page break.
    void pageCommand() {
        typed("..PAGE");
        listener.emitSpecial(SO_SPECIAL_PAGE_BREAK, SO_SPECIAL_PAGE_BREAK_SUBCODE);
    }
    // A whole `..PAGE` line: the command and the carriage return after it.
    void pageLine() {
        pageCommand();
        typed("\r");
    }
    // Body text and the end of its paragraph.
    void line(std::string_view bytes) {
        text(bytes);
        paragraphEnd();
    }
    void paragraphEnd() { listener.breakAt(SO_BREAK_PARAGRAPH, 0); }
    void end() { listener.breakAt(SO_BREAK_END_OF_DOCUMENT, 0); }
};

using Calls = std::function<void(ScriptedFilter&)>;

// After the chunk start: a paragraph, a page break line of its own, and a
// paragraph the command line cuts in two, then the end of the document.
inline void pageBreakDocument(ScriptedFilter& f) {
    f.line("One");
    f.pageCommand();
    f.paragraphEnd();
    f.text("Two ");
    f.pageCommand();
    f.line(" three");
    f.end();
}

// Documents with page headers and footers: each has two pages, "Page one"
// and "Page two", and the header and footer texts each page shows, one
// string per page (lines joined by '\n', "" for none).
struct FurnitureDocument {
    const char* name;
    Calls calls;
    std::vector<std::string> headers;  // page 1, page 2
    std::vector<std::string> footers;
};

inline std::vector<FurnitureDocument> furnitureDocuments() {
    return {
        {"one-line header and footer on every page",
         [](ScriptedFilter& f) {
             f.chunkStart();
             f.commandLine("..HEAD1XC", SO_ALIGN_CENTRE, " Annual report ");  // X: every page; blanks around go
             f.chunkStart();
             f.commandLine("..FOOT1AR", SO_ALIGN_LEFT, "Acme & <Co>");
             f.chunkStart();
             f.line("Page one");
             f.pageLine();
             f.paragraphEnd();
             f.chunkStart();
             f.line("Page two");
             f.end();
         },
         {"Annual report", "Annual report"},
         {"Acme & <Co>", "Acme & <Co>"}},
        {"two-line header",
         [](ScriptedFilter& f) {
             f.chunkStart();
             f.commandLine("..HEAD1XL", SO_ALIGN_LEFT, "Line one");
             f.chunkStart();
             f.commandLine("..HEAD2XR", SO_ALIGN_RIGHT, "Line two");
             f.chunkStart();
             f.line("Page one");
             f.pageLine();
             f.paragraphEnd();
             f.chunkStart();
             f.line("Page two");
             f.end();
         },
         {"Line one\nLine two", "Line one\nLine two"},
         {"", ""}},
        {"odd and even pages",
         [](ScriptedFilter& f) {
             f.chunkStart();
             f.commandLine("..HEAD1OR", SO_ALIGN_RIGHT, "Odd");
             f.chunkStart();
             f.commandLine("..HEAD1EL", SO_ALIGN_LEFT, "Even");
             f.chunkStart();
             f.commandLine("..FOOT1EC", SO_ALIGN_CENTRE, "Even foot");
             f.chunkStart();
             f.line("Page one");
             f.pageLine();
             f.paragraphEnd();
             f.chunkStart();
             f.line("Page two");
             f.end();
         },
         {"Odd", "Even"},
         {"", "Even foot"}},
        {"a header that changes after a page break",
         [](ScriptedFilter& f) {
             f.chunkStart();
             f.commandLine("..HEAD1XC", SO_ALIGN_CENTRE, "First");
             f.chunkStart();
             f.line("Page one");
             f.pageLine();
             f.paragraphEnd();
             f.chunkStart();
             f.commandLine("..HEAD1XC", SO_ALIGN_CENTRE, "Second");
             f.chunkStart();
             f.line("Page two");
             f.end();
         },
         {"First", "Second"},
         {"", ""}},
    };
}

// What is fed around the calls of a test.
struct Framing {
    bool chunkStart = false;  // the default layout's settings before them
    bool end = false;         // the end of the document after them
};

// Feeds the calls to a renderer and finishes it, which must succeed.
inline void feed(Renderer& renderer, const Calls& calls, Framing framing = {}) {
    ScriptedFilter filter{renderer};
    if (framing.chunkStart) filter.chunkStart();
    calls(filter);
    if (framing.end) filter.end();
    EXPECT_TRUE(renderer.finish()) << renderer.error();
}

// A renderer of the named format writing to out, made through the format
// table; null, with a failure, when it cannot be made.
inline std::unique_ptr<Renderer> makeRenderer(std::string_view format, std::ostream& out, RenderOptions options = {},
                                              std::string title = {}) {
    const OutputFormat* found = FindOutputFormat(format);
    if (found == nullptr) {
        ADD_FAILURE() << "no format " << format;
        return nullptr;
    }
    OutputSettings settings;
    settings.reading.codePage = std::make_shared<const CodePage>(codePage(options.encoding.c_str()));
    settings.reading.showCommands = options.showCommands;
    settings.writing.pageBreaks = options.pageBreaks;
    settings.writing.width = options.width;
    settings.writing.title = std::move(title);
    std::unique_ptr<totalword::host::Output> output = MakeOutput(*found, out, settings);
    auto* renderer = dynamic_cast<Renderer*>(output.get());
    if (output && renderer == nullptr) ADD_FAILURE() << format << " does not render text";
    if (renderer != nullptr) output.release();
    return std::unique_ptr<Renderer>(renderer);
}

// What a renderer of the named format makes of the calls.
inline std::string renderToString(std::string_view format, const Calls& calls, Framing framing,
                                  RenderOptions options = {}, std::string title = {}) {
    std::ostringstream out;
    std::unique_ptr<Renderer> renderer = makeRenderer(format, out, std::move(options), std::move(title));
    if (renderer) feed(*renderer, calls, framing);
    return out.str();
}

// Writes `bytes` to a new temporary file made from `pattern` (ending in
// XXXXXX) and gives its path; empty, with a failure, when that fails.
inline std::string writeTemporary(std::string pattern, const std::string& bytes) {
    const int fd = mkstemp(pattern.data());
    if (fd < 0) {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    close(fd);
    if (!written) {
        ADD_FAILURE() << "could not write " << pattern;
        unlink(pattern.c_str());
        return {};
    }
    return pattern;
}

// The standard output of a shell command and, when it could be started,
// its status as pclose gives it.
struct CommandOutput {
    std::string out;
    std::optional<int> status;
};

inline CommandOutput runCommand(const std::string& command) {
    CommandOutput result;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[65536];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
        result.status = pclose(pipe);
    }
    return result;
}

}  // namespace totalword::writers::test_support
