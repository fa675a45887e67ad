// The output formats: one table, one row per format. The command, the
// conversion library and the viewer build on it; adding a format is one file
// (its writer and a factory) and one row in formats.cpp.
#pragma once

#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/dispatch.h"
#include "host/output.h"
#include "reader/reader.h"
#include "reader/sink.h"

namespace totalword::writers {

// How an output looks: the writers' options, apart from the reading's.
struct WritingOptions {
    // Page breaks written; when off, text output shows a blank line instead
    // of a form feed and the other outputs leave the break out.
    bool pageBreaks = true;
    // Text: wrap paragraphs at this many columns, keeping their indents and
    // alignment; 0 writes a line per paragraph.
    unsigned width = 0;
    std::string title;  // names the document (the HTML page's title, the ODT's dc:title)
    bool json = false;  // the JSON form, for a format that has one
    // A paragraph longer than this many bytes of text goes to the writer as
    // several, cut at blanks (an office suite's layout of one huge paragraph
    // takes time that grows faster than the paragraph); 0 keeps paragraphs whole.
    std::size_t longestParagraph = 0;
    // A page image: which page (from 1), and its resolution in dots per
    // inch, or the length of its longer side in pixels when that is not 0.
    unsigned page = 1;
    double dpi = 96;
    unsigned pixels = 0;
};

// What an output is made with.
struct OutputSettings {
    reader::ReadingOptions reading;
    WritingOptions writing;
    // How the driver answers paragraph breaks: the format's policy, or the
    // user's choice where the format lets them choose.
    host::ChunkPolicy chunks = host::ChunkPolicy::PerParagraph;
};

// A writer of the reader's events, writing to out.
using WriterMaker = std::unique_ptr<reader::DocumentSink>(std::ostream& out, const WritingOptions& options);
// An output of the filter's calls as they come (the trace), writing to out.
using CallsMaker = std::unique_ptr<host::Output>(std::ostream& out, const OutputSettings& settings);

struct OutputFormat {
    std::string_view name;         // the subcommand
    std::string_view extension;    // of the outputs of a batch
    std::string_view description;  // one line of help
    bool needsFile;                // a binary package: never written to standard output
    std::string_view jsonExtension;  // not empty: the format has a JSON form (--json) with this extension
    host::ChunkPolicy chunks;        // how the driver answers paragraph breaks
    bool choosesChunks;              // the user may ask for a chunk per paragraph (--stop-at-breaks)
    WriterMaker* makeWriter;         // a writer of the document's events, or
    CallsMaker* makeCalls;           // an output of the filter's calls

    // Takes a code page and the reading options: the document is read.
    bool rendersText() const { return makeWriter != nullptr; }
    std::string_view extensionFor(bool json) const {
        return json && !jsonExtension.empty() ? jsonExtension : extension;
    }
};

// Every format, in the order the help lists them.
std::span<const OutputFormat> OutputFormats();
// The format named name, or null.
const OutputFormat* FindOutputFormat(std::string_view name);

// Makes sure format's writer can be made now (a writer in a plugin: the
// plugin loads), so that a run can refuse before it reads any document.
// False with a one-line reason.
bool PrepareWriter(const OutputFormat& format, std::string& error);

// Whether format's writer is in a plugin (writers/plugins.h).
bool WrittenByPlugin(const OutputFormat& format);

// An output of format writing to out: a reader telling the format's writer,
// or the format's output of the calls.
std::unique_ptr<host::Output> MakeOutput(const OutputFormat& format, std::ostream& out, const OutputSettings& settings);

}  // namespace totalword::writers
