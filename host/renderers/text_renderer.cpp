// Plain text: a line per paragraph, tabs as tabs, leading blanks as they came.
#include <ostream>
#include <utility>

#include "host/renderers/renderers.h"

namespace totalword::renderers {

TextRenderer::TextRenderer(std::ostream& out, CodePage codePage, RenderOptions options)
    : Renderer(std::move(codePage), std::move(options)), out_(out) {}

void TextRenderer::writeParagraph(const Paragraph& paragraph) {
    bool first = true;
    for (const Segment& segment : paragraph.segments) {
        if (!first) out_.put('\t');
        first = false;
        for (const Run& run : segment.runs) out_ << run.text;
    }
    out_.put('\n');
}

// Paragraphs end with their line feed, so the form feed starts a line.
void TextRenderer::writePageBreak() { out_.put(options().pageBreaks ? '\f' : '\n'); }

bool TextRenderer::writeEnd(std::string& error) {
    out_.flush();
    if (!out_) {
        error = "writing the text failed";
        return false;
    }
    return true;
}

}  // namespace totalword::renderers
