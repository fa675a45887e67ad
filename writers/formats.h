// The output formats: one table, one row per format. The command builds its
// subcommands from it; adding a format is one file (its Output and a
// factory) and one row in formats.cpp.
#pragma once

#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/dispatch.h"
#include "host/output.h"
#include "host/renderers/code_page.h"
#include "host/renderers/renderer.h"

namespace totalword::renderers {

// What an output is made with.
struct OutputSettings {
    RenderOptions render;
    const CodePage* codePage = nullptr;  // render.encoding's table when the caller made it already
    std::string title;  // names the document (the HTML page's title)
    bool json = false;  // write the JSON form, for a format that has one
    // How the driver answers paragraph breaks: the format's policy, or the
    // user's choice where the format lets them choose.
    host::ChunkPolicy chunks = host::ChunkPolicy::PerParagraph;
};

// Makes one output writing to out; codePage is null for a format that does
// not render text.
using OutputMaker = std::unique_ptr<host::Output>(std::ostream& out, const CodePage* codePage,
                                                  const OutputSettings& settings);
using OutputFactory = OutputMaker*;

struct OutputFormat {
    std::string_view name;         // the subcommand
    std::string_view extension;    // of the outputs of a batch
    std::string_view description;  // one line of help
    bool needsFile;                // a binary package: never written to standard output
    bool rendersText;              // takes a code page and the render options
    std::string_view jsonExtension;  // not empty: the format has a JSON form (--json) with this extension
    host::ChunkPolicy chunks;        // how the driver answers paragraph breaks
    bool choosesChunks;              // the user may ask for a chunk per paragraph (--stop-at-breaks)
    OutputFactory make;

    std::string_view extensionFor(bool json) const {
        return json && !jsonExtension.empty() ? jsonExtension : extension;
    }
};

// Every format, in the order the help lists them.
std::span<const OutputFormat> OutputFormats();
// The format named name, or null.
const OutputFormat* FindOutputFormat(std::string_view name);

// An output of format writing to out, or null with error set when the
// settings cannot be met (an unknown code page).
std::unique_ptr<host::Output> MakeOutput(const OutputFormat& format, std::ostream& out, const OutputSettings& settings,
                                         std::string& error);

}  // namespace totalword::renderers
