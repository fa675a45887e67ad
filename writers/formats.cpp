#include "writers/formats.h"

#ifndef TOTALWORD_TEXT_FORMATS_ONLY
#include "writers/plugins.h"
#endif

namespace totalword::writers {

// The factories, each in its writer's file.
WriterMaker MakeTextWriter, MakeHtmlWriter, MakeMarkdownWriter;
#ifndef TOTALWORD_TEXT_FORMATS_ONLY
CallsMaker MakeTraceOutput;
#endif

namespace {

#ifndef TOTALWORD_TEXT_FORMATS_ONLY
// The writers in plugins (writers/plugins.h): each loads its plugin the
// first time a document is written in its format.
std::unique_ptr<reader::DocumentSink> LoadOdtWriter(std::ostream& out, const WritingOptions& options) {
    return MakePluginWriter(WriterPlugin::Odf, "odt", out, options);
}
std::unique_ptr<reader::DocumentSink> LoadFodtWriter(std::ostream& out, const WritingOptions& options) {
    return MakePluginWriter(WriterPlugin::Odf, "fodt", out, options);
}
std::unique_ptr<reader::DocumentSink> LoadPdfWriter(std::ostream& out, const WritingOptions& options) {
    return MakePluginWriter(WriterPlugin::Pages, "pdf", out, options);
}
std::unique_ptr<reader::DocumentSink> LoadPngWriter(std::ostream& out, const WritingOptions& options) {
    return MakePluginWriter(WriterPlugin::Pages, "png", out, options);
}
#endif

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
     {}, kRendered, false, &MakeTextWriter, nullptr},
    {"html", ".html", "One standalone HTML5 page with the layout's indents, alignment, spacing and tab stops", false,
     {}, kRendered, false, &MakeHtmlWriter, nullptr},
    {"md", ".md", "CommonMark: a block per paragraph, emphasis, thematic breaks at page breaks, lists, tabbed lines as tables",
     false, {}, kRendered, false, &MakeMarkdownWriter, nullptr},
#ifndef TOTALWORD_TEXT_FORMATS_ONLY
    {"odt", ".odt", "An OpenDocument text package (needs -o FILE or --out-dir)", true, {}, kRendered, false,
     &LoadOdtWriter, nullptr},
    {"fodt", ".fodt", "A flat OpenDocument text (one XML file)", false, {}, kRendered, false, &LoadFodtWriter, nullptr},
    {"pdf", ".pdf", "PDF: every page placed as the layout says, the face embedded, the text searchable", true, {},
     kRendered, false, &LoadPdfWriter, nullptr},
    {"png", ".png", "One page as a PNG image (--page N, --dpi D or --size PIXELS)", true, {}, kRendered, false,
     &LoadPngWriter, nullptr},
    // The trace shows the calls as the filter makes them: one chunk unless
    // the user asks for a chunk per paragraph.
    {"trace", ".trace", "Every host routine call of the filter, one per line, with its arguments", false,
     ".jsonl", host::ChunkPolicy::WholeDocument, true, nullptr, &MakeTraceOutput},
#endif
};

}  // namespace

std::span<const OutputFormat> OutputFormats() {
    return kFormats;
}

bool PrepareWriter(const OutputFormat& format, std::string& error) {
#ifndef TOTALWORD_TEXT_FORMATS_ONLY
    if (format.makeWriter == &LoadOdtWriter || format.makeWriter == &LoadFodtWriter)
        return LoadWriterPlugin(WriterPlugin::Odf, error);
    if (format.makeWriter == &LoadPdfWriter || format.makeWriter == &LoadPngWriter)
        return LoadWriterPlugin(WriterPlugin::Pages, error);
#endif
    (void)format;
    (void)error;
    return true;
}

bool WrittenByPlugin(const OutputFormat& format) {
#ifndef TOTALWORD_TEXT_FORMATS_ONLY
    return format.makeWriter == &LoadOdtWriter || format.makeWriter == &LoadFodtWriter ||
           format.makeWriter == &LoadPdfWriter || format.makeWriter == &LoadPngWriter;
#else
    (void)format;
    return false;
#endif
}

const OutputFormat* FindOutputFormat(std::string_view name) {
    for (const OutputFormat& format : kFormats) {
        if (format.name == name) return &format;
    }
    return nullptr;
}

namespace {

// Hands a writer the paragraphs longer than the writing options allow in
// pieces, every other event as it is.
class SplittingSink final : public reader::DocumentSink {
public:
    SplittingSink(std::unique_ptr<reader::DocumentSink> writer, std::size_t longest)
        : writer_(std::move(writer)), longest_(longest) {}

    void documentStart(const reader::DocumentStart& start) override { writer_->documentStart(start); }
    void paragraph(const reader::Paragraph& paragraph) override {
        std::size_t size = paragraph.segments.size() - 1;
        for (const reader::Segment& segment : paragraph.segments)
            for (const reader::Run& run : segment.runs) size += run.text.size();
        if (size <= longest_) {
            writer_->paragraph(paragraph);
            return;
        }
        for (const reader::Paragraph& piece : reader::splitParagraph(paragraph, longest_)) writer_->paragraph(piece);
    }
    void pageBreak() override { writer_->pageBreak(); }
    void furnitureLine(const reader::FurnitureCommand& command, const reader::Paragraph& line,
                       const reader::PageFurniture& inForce) override {
        writer_->furnitureLine(command, line, inForce);
    }
    void layoutSwitch(unsigned layout) override { writer_->layoutSwitch(layout); }
    bool documentEnd(const reader::DocumentEnd& end, std::string& error) override {
        return writer_->documentEnd(end, error);
    }
    bool wantsPause() const override { return writer_->wantsPause(); }

private:
    std::unique_ptr<reader::DocumentSink> writer_;
    std::size_t longest_;
};

}  // namespace

std::unique_ptr<host::Output> MakeOutput(const OutputFormat& format, std::ostream& out, const OutputSettings& settings) {
    if (!format.rendersText()) return format.makeCalls(out, settings);
    std::unique_ptr<reader::DocumentSink> writer = format.makeWriter(out, settings.writing);
    if (settings.writing.longestParagraph != 0)
        writer = std::make_unique<SplittingSink>(std::move(writer), settings.writing.longestParagraph);
    return std::make_unique<reader::Reader>(settings.reading, std::move(writer));
}

}  // namespace totalword::writers
