// Pages drawn as the layout places them: PDF through cairo's PDF surface (the
// face embedded and subset, the text selectable in reading order, the title
// and an outline entry per page that a page break starts), and one page as a
// PNG image through cairo's image surface. Text is shaped with pango in the
// monospaced face every other output names; where each piece goes is
// page_layout.h's.
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "reader/code_page.h"
#include "reader/sink.h"
#include "writers/formats.h"
#include "writers/page_layout.h"
#include "writers/support.h"

namespace totalword::writers {

using namespace totalword::reader;

namespace {

// The face, as fontconfig names it (fonts-liberation).
constexpr const char* kFace = "Liberation Mono";

enum class PageKind { Pdf, Png };

// cairo's writes. A failed write is the stream's to tell at the end: cairo
// 1.16 crashes finishing a PDF whose first writes it was told had failed.
cairo_status_t WriteTo(void* closure, const unsigned char* data, unsigned int length) {
    auto& out = *static_cast<std::ostream*>(closure);
    if (out) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length));
    return CAIRO_STATUS_SUCCESS;
}

class PageWriter final : public DocumentSink {
public:
    PageWriter(std::ostream& out, WritingOptions options, PageKind kind);
    ~PageWriter() override;
    PageWriter(const PageWriter&) = delete;
    PageWriter& operator=(const PageWriter&) = delete;

private:
    void paragraph(const Paragraph& paragraph) override;
    void pageBreak() override;
    void furnitureLine(const FurnitureCommand&, const Paragraph&, const PageFurniture& inForce) override {
        furniture_.take(inForce);
    }
    bool documentEnd(const DocumentEnd& end, std::string& error) override;

    void openPage();
    void closePage();
    void drawFurniture();
    void drawLine(const pages::Line& line, double top);
    bool drawing() const { return kind_ == PageKind::Pdf || page_ == options_.page; }

    std::ostream& out_;
    WritingOptions options_;
    PageKind kind_;
    double scale_ = 1;  // device units per point (PNG)
    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    PangoLayout* layout_ = nullptr;
    PangoFontDescription* font_ = nullptr;
    FurnitureInForce furniture_;
    unsigned page_ = 0;     // the page open or closed last, from 1
    bool pageOpen_ = false;
    bool breakBefore_ = true;  // the next page starts the document or follows a page break
    double y_ = 0;             // points from the paper's top: where the next line goes
};

PageWriter::PageWriter(std::ostream& out, WritingOptions options, PageKind kind)
    : out_(out), options_(std::move(options)), kind_(kind) {
    if (kind_ == PageKind::Pdf) {
        surface_ = cairo_pdf_surface_create_for_stream(&WriteTo, &out_, pages::kPageWidth, pages::kPageHeight);
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_TITLE,
                                       options_.title.empty() ? "TotalWord document" : validUtf8(options_.title).c_str());
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "totalword");
    } else {
        // The longest side in pixels when it is asked for, else the resolution.
        scale_ = options_.pixels != 0 ? options_.pixels / pages::kPageHeight : options_.dpi / 72.0;
        surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::lround(pages::kPageWidth * scale_)),
                                              static_cast<int>(std::lround(pages::kPageHeight * scale_)));
    }
    cr_ = cairo_create(surface_);
    cairo_scale(cr_, scale_, scale_);
    layout_ = pango_cairo_create_layout(cr_);
    // A point is a unit of the drawing, whatever the surface's resolution;
    // advances are the face's own, never rounded to whole units, so that a
    // column is 7.2 points wherever it stands.
    PangoContext* context = pango_layout_get_context(layout_);
    pango_cairo_context_set_resolution(context, 72);
    cairo_font_options_t* fontOptions = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(fontOptions, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(fontOptions, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, fontOptions);
    cairo_font_options_destroy(fontOptions);
    pango_layout_context_changed(layout_);
    font_ = pango_font_description_new();
    pango_font_description_set_family_static(font_, kFace);
}

PageWriter::~PageWriter() {
    if (font_ != nullptr) pango_font_description_free(font_);
    if (layout_ != nullptr) g_object_unref(layout_);
    if (cr_ != nullptr) cairo_destroy(cr_);
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

void PageWriter::openPage() {
    if (pageOpen_) return;
    pageOpen_ = true;
    ++page_;
    y_ = pages::kTopBottom;
    if (kind_ == PageKind::Pdf && breakBefore_) {
        const std::string name = "Page " + std::to_string(page_);
        const std::string link = "page=" + std::to_string(page_);
        cairo_pdf_surface_add_outline(surface_, CAIRO_PDF_OUTLINE_ROOT, name.c_str(), link.c_str(),
                                      static_cast<cairo_pdf_outline_flags_t>(0));
    }
    breakBefore_ = false;
    if (!drawing()) return;
    cairo_save(cr_);
    cairo_set_source_rgb(cr_, 1, 1, 1);
    cairo_paint(cr_);
    cairo_restore(cr_);
    drawFurniture();
}

void PageWriter::closePage() {
    if (!pageOpen_) return;
    pageOpen_ = false;
    if (kind_ == PageKind::Pdf) cairo_show_page(cr_);
}

// The header lines stacked in the top margin, the last one just above the
// text; the footer lines from just below it. Odd pages are the first, third...
void PageWriter::drawFurniture() {
    const bool even = page_ % 2 == 0;
    std::vector<pages::Line> header;
    for (const Paragraph& line : furniture_.lines->of(FurnitureKind::Header, even)) header.push_back(pages::SetFurnitureLine(line));
    double height = 0;
    for (const pages::Line& line : header) height += line.height;
    double top = pages::kTopBottom - height;
    for (const pages::Line& line : header) {
        drawLine(line, top);
        top += line.height;
    }
    top = pages::kPageHeight - pages::kTopBottom;
    for (const Paragraph& line : furniture_.lines->of(FurnitureKind::Footer, even)) {
        const pages::Line set = pages::SetFurnitureLine(line);
        drawLine(set, top);
        top += set.height;
    }
}

void PageWriter::drawLine(const pages::Line& line, double top) {
    const double baseline = top + line.baseline;
    for (const pages::Piece& piece : line.pieces) {
        const CharStyle& style = piece.style;
        const bool raised = (style.attributes & kSuperscript) != 0;
        const bool lowered = (style.attributes & kSubscript) != 0;
        const double size = raised || lowered ? style.fontSize * pages::kShiftedSize : style.fontSize;
        const double shift = raised ? -pages::kRaise * line.size : lowered ? pages::kLower * line.size : 0;
        pango_font_description_set_size(font_, static_cast<gint>(std::lround(size * PANGO_SCALE)));
        pango_font_description_set_weight(font_, (style.attributes & kBold) != 0 ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
        pango_font_description_set_style(font_, (style.attributes & kItalic) != 0 ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
        pango_layout_set_font_description(layout_, font_);
        // A blank after a word goes with it, so that the text reads with its blanks.
        const std::string text = piece.spaceAfter ? piece.text + " " : piece.text;
        pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
        const double ascent = pango_layout_get_baseline(layout_) / static_cast<double>(PANGO_SCALE);
        cairo_set_source_rgb(cr_, style.command ? 0.44 : 0, style.command ? 0.44 : 0, style.command ? 0.44 : 0);
        cairo_move_to(cr_, piece.x, baseline + shift - ascent);
        pango_cairo_show_layout(cr_, layout_);
        const double thickness = std::max(0.5, size * 0.05);
        if ((style.attributes & kUnderline) != 0) {
            cairo_rectangle(cr_, piece.x, baseline + shift + size * 0.12, piece.width, thickness);
            cairo_fill(cr_);
        }
        if ((style.attributes & kStrike) != 0) {
            cairo_rectangle(cr_, piece.x, baseline + shift - size * 0.3, piece.width, thickness);
            cairo_fill(cr_);
        }
    }
}

void PageWriter::paragraph(const Paragraph& paragraph) {
    openPage();
    for (const pages::Line& line : pages::SetParagraph(paragraph)) {
        // A full page goes on on the next; a page holds one line at least.
        if (y_ + line.height > pages::kPageHeight - pages::kTopBottom + 1e-6 && y_ > pages::kTopBottom) {
            closePage();
            openPage();
        }
        if (drawing()) drawLine(line, y_);
        y_ += line.height;
    }
}

// A page ends at the break; a page with nothing on it still is one.
void PageWriter::pageBreak() {
    if (!options_.pageBreaks) return;
    openPage();
    closePage();
    breakBefore_ = true;
}

bool PageWriter::documentEnd(const DocumentEnd&, std::string& error) {
    if (page_ == 0) openPage();
    closePage();
    if (kind_ == PageKind::Png) {
        if (options_.page > page_) {
            error = "there is no page " + std::to_string(options_.page) + ": the document has " + std::to_string(page_) +
                    (page_ == 1 ? " page" : " pages");
            return false;
        }
        cairo_surface_flush(surface_);
        if (cairo_surface_write_to_png_stream(surface_, &WriteTo, &out_) != CAIRO_STATUS_SUCCESS) {
            error = "writing the PNG image failed";
            return false;
        }
        return FlushOutput(out_, "the PNG image", error);
    }
    cairo_surface_finish(surface_);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        error = std::string("writing the PDF failed: ") + cairo_status_to_string(cairo_surface_status(surface_));
        return false;
    }
    return FlushOutput(out_, "the PDF", error);
}

}  // namespace

std::unique_ptr<DocumentSink> MakePdfWriter(std::ostream& out, const WritingOptions& options) {
    return std::make_unique<PageWriter>(out, options, PageKind::Pdf);
}

std::unique_ptr<DocumentSink> MakePngWriter(std::ostream& out, const WritingOptions& options) {
    return std::make_unique<PageWriter>(out, options, PageKind::Png);
}

}  // namespace totalword::writers
