#include "host/renderers/formats.h"

#include <optional>

namespace totalword::renderers {

// The factories, each in its output's file.
OutputMaker MakeTextOutput, MakeHtmlOutput, MakeMarkdownOutput;
#ifndef TOTALWORD_TEXT_FORMATS_ONLY
OutputMaker MakeOdtOutput, MakeFodtOutput, MakeTraceOutput;
#endif

namespace {

// The calls of a chunk per paragraph for every output that renders text:
// the filter then announces the layout, the attributes and the alignment
// again at every paragraph, so the alignment of a HEAD or FOOT line stays
// with that line, and a line after an empty line or a layout switch gets its
// full line-start treatment (its leading blanks go through the indentation
// rule). Plain paragraphs read on (PerParagraphMerged): the same calls less
// the repeats, without re-reading the layout record at every paragraph.
constexpr host::ChunkPolicy kRendered = host::ChunkPolicy::PerParagraphMerged;

const OutputFormat kFormats[] = {
    {"text", ".txt", "The document as UTF-8 text: a line per paragraph, tabs kept, form feeds at page breaks", false,
     true, {}, kRendered, false, &MakeTextOutput},
    {"html", ".html", "One standalone HTML5 page with the layout's indents, alignment, spacing and tab stops", false,
     true, {}, kRendered, false, &MakeHtmlOutput},
    {"md", ".md", "CommonMark: a block per paragraph, emphasis, thematic breaks at page breaks, lists, tabbed lines as tables",
     false, true, {}, kRendered, false, &MakeMarkdownOutput},
#ifndef TOTALWORD_TEXT_FORMATS_ONLY
    {"odt", ".odt", "An OpenDocument text package (needs -o FILE or --out-dir)", true, true, {}, kRendered, false,
     &MakeOdtOutput},
    {"fodt", ".fodt", "A flat OpenDocument text (one XML file)", false, true, {}, kRendered, false, &MakeFodtOutput},
    // The trace shows the calls as the filter makes them: one chunk unless
    // the user asks for a chunk per paragraph.
    {"trace", ".trace", "Every host routine call of the filter, one per line, with its arguments", false, false,
     ".jsonl", host::ChunkPolicy::WholeDocument, true, &MakeTraceOutput},
#endif
};

}  // namespace

std::span<const OutputFormat> OutputFormats() {
    return kFormats;
}

const OutputFormat* FindOutputFormat(std::string_view name) {
    for (const OutputFormat& format : kFormats) {
        if (format.name == name) return &format;
    }
    return nullptr;
}

std::unique_ptr<host::Output> MakeOutput(const OutputFormat& format, std::ostream& out, const OutputSettings& settings,
                                         std::string& error) {
    if (!format.rendersText) return format.make(out, nullptr, settings);
    if (settings.codePage != nullptr) return format.make(out, settings.codePage, settings);
    const std::optional<CodePage> codePage = CodePage::load(settings.render.encoding, error);
    if (!codePage) return nullptr;
    return format.make(out, &*codePage, settings);
}

}  // namespace totalword::renderers
