// Plain text: a line per paragraph, tabs as tabs, leading blanks as they came.
#include <memory>
#include <ostream>
#include <streambuf>
#include <utility>

#include "host/renderers/formats.h"
#include "host/renderers/renderer.h"

namespace totalword::renderers {

namespace {

// Plain UTF-8 text: a line per paragraph, tabs kept, a form feed per page break.
class TextRenderer final : public Renderer {
public:
    TextRenderer(std::ostream& out, CodePage codePage, RenderOptions options);

private:
    void writeParagraph(const Paragraph& paragraph) override;
    void writePageBreak() override;
    bool writeEnd(std::string& error) override;

    std::ostream& out_;
};

}  // namespace

TextRenderer::TextRenderer(std::ostream& out, CodePage codePage, RenderOptions options)
    : Renderer(std::move(codePage), std::move(options)), out_(out) {}

// Straight into the stream's buffer; a short write marks the stream bad,
// and a stream that is not good takes nothing more, as with its own output
// operations.
void TextRenderer::writeParagraph(const Paragraph& paragraph) {
    std::streambuf* buffer = out_.rdbuf();
    if (buffer == nullptr || !out_.good()) {
        out_.setstate(std::ios::failbit);
        return;
    }
    using Traits = std::streambuf::traits_type;
    bool written = true;
    bool first = true;
    for (const Segment& segment : paragraph.segments) {
        if (!first) written = written && !Traits::eq_int_type(buffer->sputc('\t'), Traits::eof());
        first = false;
        for (const Run& run : segment.runs) {
            const auto size = static_cast<std::streamsize>(run.text.size());
            written = written && buffer->sputn(run.text.data(), size) == size;
        }
    }
    written = written && !Traits::eq_int_type(buffer->sputc('\n'), Traits::eof());
    if (!written) out_.setstate(std::ios::badbit);
}

// Paragraphs end with their line feed, so the form feed starts a line.
void TextRenderer::writePageBreak() { out_.put(options().pageBreaks ? '\f' : '\n'); }

bool TextRenderer::writeEnd(std::string& error) {
    return FlushOutput(out_, "the text", error);
}

std::unique_ptr<host::Output> MakeTextOutput(std::ostream& out, const CodePage* codePage,
                                             const OutputSettings& settings) {
    return std::make_unique<TextRenderer>(out, *codePage, settings.render);
}

}  // namespace totalword::renderers
