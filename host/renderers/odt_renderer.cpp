// The OpenDocument text, made through librevenge's text interface on
// libodfgen's generator. Our part is the XML writer the generator writes
// through and the package around its parts.
#include <libodfgen/libodfgen.hxx>
#include <librevenge/librevenge.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "host/renderers/formats.h"
#include "host/renderers/renderer.h"
#include "host/renderers/odf_package.h"

namespace totalword::renderers {

namespace {

enum class OdtPackage { Zipped, Flat };

// An OpenDocument text made through libodfgen. The whole document is built
// in memory; finish() produces its bytes and writes them to the stream.
class OdtRenderer final : public Renderer {
public:
    OdtRenderer(std::ostream& out, CodePage codePage, RenderOptions options, OdtPackage package,
                const std::string& title);
    ~OdtRenderer() override;

private:
    struct Document;

    void writeParagraph(const Paragraph& paragraph) override;
    void writePageBreak() override;
    bool writeEnd(std::string& error) override;
    void openPage();
    void writeFurniture();
    void writeBodyParagraph(const Paragraph& paragraph, bool breakBefore);

    std::ostream& out_;
    OdtPackage package_;
    std::unique_ptr<Document> document_;
};

}  // namespace

namespace {

using librevenge::RVNGPropertyList;
using librevenge::RVNGPropertyListVector;

// A face whose name needs no escaping: libodfgen copies some values into
// its own declarations unescaped.
constexpr const char* kFontName = "Liberation Mono";
constexpr const char* kCommandColour = "#707070";

void escapeXml(std::string& out, const char* text, bool attribute) {
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"':
                if (attribute)
                    out += "&quot;";
                else
                    out += '"';
                break;
            case '\t': out += attribute ? "&#9;" : "\t"; break;
            case '\n': out += attribute ? "&#10;" : "\n"; break;
            case '\r': out += "&#13;"; break;
            default: out += *p; break;
        }
    }
}

// Writes one XML document into a string. libodfgen hands over attribute
// values and text unescaped; escaping is the writer's.
class XmlWriter final : public OdfDocumentHandler {
public:
    void startDocument() override { xml_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"; }
    void endDocument() override {
        closeStartTag();
        xml_ += '\n';
    }
    void startElement(const char* name, const RVNGPropertyList& attributes) override {
        closeStartTag();
        xml_ += '<';
        xml_ += name;
        RVNGPropertyList::Iter it(attributes);
        for (it.rewind(); it.next();) {
            if (it.child() != nullptr) continue;  // a nested list is no attribute
            xml_ += ' ';
            xml_ += it.key();
            xml_ += "=\"";
            escapeXml(xml_, it()->getStr().cstr(), true);
            xml_ += '"';
        }
        startTagOpen_ = true;
    }
    void endElement(const char* name) override {
        if (startTagOpen_) {
            xml_ += "/>";
            startTagOpen_ = false;
            return;
        }
        xml_ += "</";
        xml_ += name;
        xml_ += '>';
    }
    void characters(const librevenge::RVNGString& text) override {
        if (text.empty()) return;
        closeStartTag();
        escapeXml(xml_, text.cstr(), false);
    }

    const std::string& xml() const { return xml_; }

private:
    void closeStartTag() {
        if (!startTagOpen_) return;
        xml_ += '>';
        startTagOpen_ = false;
    }

    std::string xml_;
    bool startTagOpen_ = false;
};

double toPoints(std::int32_t twips) { return twips / 20.0; }

const char* alignmentValue(Alignment alignment) {
    switch (alignment) {
        case Alignment::Right: return "end";
        case Alignment::Centre: return "center";
        case Alignment::Justified: return "justify";
        case Alignment::Left: break;
    }
    return "left";
}

const char* tabTypeValue(TabKind kind) {
    switch (kind) {
        case TabKind::Right: return "right";
        case TabKind::Centre: return "center";
        case TabKind::Decimal: return "char";
        case TabKind::Left: break;
    }
    return "left";
}

RVNGPropertyList spanProperties(const CharStyle& style) {
    RVNGPropertyList span;
    span.insert("style:font-name", kFontName);
    span.insert("fo:font-size", static_cast<double>(style.fontSize), librevenge::RVNG_POINT);
    if (style.attributes & kBold) span.insert("fo:font-weight", "bold");
    if (style.attributes & kItalic) span.insert("fo:font-style", "italic");
    if (style.attributes & kUnderline) {
        span.insert("style:text-underline-type", "single");
        span.insert("style:text-underline-style", "solid");
    }
    if (style.attributes & kStrike) {
        span.insert("style:text-line-through-type", "single");
        span.insert("style:text-line-through-style", "solid");
    }
    if (style.attributes & kSuperscript) span.insert("style:text-position", "super 58%");
    if (style.attributes & kSubscript) span.insert("style:text-position", "sub 58%");
    if (style.command) span.insert("fo:color", kCommandColour);
    return span;
}

}  // namespace

struct OdtRenderer::Document {
    OdtGenerator generator;
    XmlWriter flat, content, styles, meta, manifest;
    bool pageOpen = false;
    bool breakPending = false;
    unsigned furnitureVersion = 0;  // of the headers and footers of the open page span

    // Text with its blanks kept: OpenDocument collapses runs of blanks and
    // drops leading ones, so every blank that follows a blank, a tab or the
    // start of the paragraph becomes a space element.
    void insertText(std::string_view text, bool& afterBlank) {
        std::string pending;
        auto flush = [&] {
            if (pending.empty()) return;
            generator.insertText(librevenge::RVNGString(pending.c_str()));
            pending.clear();
        };
        for (char c : text) {
            if (c == ' ' && afterBlank) {
                flush();
                generator.insertSpace();
                continue;
            }
            pending += c;
            afterBlank = c == ' ';
        }
        flush();
    }
};

OdtRenderer::OdtRenderer(std::ostream& out, CodePage codePage, RenderOptions options, OdtPackage package,
                         const std::string& title)
    : Renderer(std::move(codePage), std::move(options)),
      out_(out),
      package_(package),
      document_(std::make_unique<Document>()) {
    Document& d = *document_;
    if (package_ == OdtPackage::Flat) {
        d.generator.addDocumentHandler(&d.flat, ODF_FLAT_XML);
    } else {
        d.generator.addDocumentHandler(&d.content, ODF_CONTENT_XML);
        d.generator.addDocumentHandler(&d.styles, ODF_STYLES_XML);
        d.generator.addDocumentHandler(&d.meta, ODF_META_XML);
        d.generator.addDocumentHandler(&d.manifest, ODF_MANIFEST_XML);
    }
    d.generator.startDocument(RVNGPropertyList());
    // The title is the one the outputs share (the document's file name).
    RVNGPropertyList meta;
    meta.insert("meta:generator", "totalword");
    if (!title.empty()) meta.insert("dc:title", validUtf8(title).c_str());
    d.generator.setDocumentMetaData(meta);
}

OdtRenderer::~OdtRenderer() = default;

// The pages every position is measured on; their side margins are the page
// edges, as the filter announces them. A page span is a run of pages with
// the same headers and footers (one master page): a new one starts at the
// first paragraph after a page break once they have changed, so that a
// page's headers and footers are those in force at its first paragraph.
void OdtRenderer::openPage() {
    Document& d = *document_;
    if (d.pageOpen) {
        if (!d.breakPending || d.furnitureVersion == furnitureVersion()) return;
        d.generator.closePageSpan();
        d.breakPending = false;  // the new master page starts a page itself
    }
    RVNGPropertyList page;
    page.insert("fo:page-width", kPageWidth / 1440.0, librevenge::RVNG_INCH);
    page.insert("fo:page-height", kPageHeight / 1440.0, librevenge::RVNG_INCH);
    page.insert("fo:margin-left", 0.0, librevenge::RVNG_INCH);
    page.insert("fo:margin-right", 0.0, librevenge::RVNG_INCH);
    page.insert("fo:margin-top", kPageTopBottom / 1440.0, librevenge::RVNG_INCH);
    page.insert("fo:margin-bottom", kPageTopBottom / 1440.0, librevenge::RVNG_INCH);
    d.generator.openPageSpan(page);
    d.pageOpen = true;
    d.furnitureVersion = furnitureVersion();
    writeFurniture();
}

// The headers and footers of the page span: one for every page, or where
// odd and even pages differ, one for odd (right) pages and one for even
// (left) pages, each an empty one where the document has none.
void OdtRenderer::writeFurniture() {
    Document& d = *document_;
    const PageFurniture& furniture = this->furniture();
    if (furniture.empty()) return;
    const bool same = furniture.sameOnEveryPage();
    for (FurnitureKind kind : {FurnitureKind::Header, FurnitureKind::Footer}) {
        if (furniture.of(kind, false).empty() && furniture.of(kind, true).empty()) continue;
        for (bool even : {false, true}) {
            if (even && same) break;
            RVNGPropertyList occurrence;
            occurrence.insert("librevenge:occurrence", same ? "all" : even ? "even" : "odd");
            if (kind == FurnitureKind::Header)
                d.generator.openHeader(occurrence);
            else
                d.generator.openFooter(occurrence);
            const std::vector<Paragraph>& lines = furniture.of(kind, even);
            if (lines.empty()) writeBodyParagraph(Paragraph{}, false);
            for (const Paragraph& line : lines) writeBodyParagraph(line, false);
            if (kind == FurnitureKind::Header)
                d.generator.closeHeader();
            else
                d.generator.closeFooter();
        }
    }
}

void OdtRenderer::writeParagraph(const Paragraph& paragraph) {
    openPage();
    writeBodyParagraph(paragraph, std::exchange(document_->breakPending, false));
}

void OdtRenderer::writeBodyParagraph(const Paragraph& paragraph, bool breakBefore) {
    Document& d = *document_;

    const ParagraphSettings& settings = paragraph.settings;
    RVNGPropertyList properties;
    properties.insert("fo:margin-left", toPoints(settings.left), librevenge::RVNG_POINT);
    properties.insert("fo:margin-right", toPoints(settings.right), librevenge::RVNG_POINT);
    const std::int32_t indent = paragraph.continuation ? 0 : settings.firstLine - settings.left;
    properties.insert("fo:text-indent", toPoints(indent), librevenge::RVNG_POINT);
    properties.insert("fo:text-align", alignmentValue(settings.alignment));
    // Single spacing, 240 twips, is 100 %: the face's own line height.
    if (settings.lineHeight != 0)
        properties.insert("fo:line-height", settings.lineHeight / static_cast<double>(kSingleLineHeight),
                          librevenge::RVNG_PERCENT);
    if (breakBefore) properties.insert("fo:break-before", "page");
    // OpenDocument places stops from the paragraph's left indent, which a
    // hanging indent moves away from the layout's; libodfgen drops any stop
    // before the indent.
    RVNGPropertyListVector stops;
    for (const TabStop& stop : settings.tabs) {
        const std::int32_t position = settings.tabOrigin + stop.position - settings.left;
        if (position < 0) continue;
        RVNGPropertyList entry;
        entry.insert("style:position", toPoints(position), librevenge::RVNG_POINT);
        entry.insert("style:type", tabTypeValue(stop.kind));
        if (stop.kind == TabKind::Decimal) entry.insert("style:char", std::string(1, stop.alignChar).c_str());
        stops.append(entry);
    }
    if (stops.count() != 0) properties.insert("style:tab-stops", stops);
    d.generator.openParagraph(properties);

    bool afterBlank = true;
    bool firstSegment = true;
    for (const Segment& segment : paragraph.segments) {
        if (!firstSegment) {
            d.generator.insertTab();
            afterBlank = true;
        }
        firstSegment = false;
        for (const Run& run : segment.runs) {
            d.generator.openSpan(spanProperties(run.style));
            d.insertText(run.text, afterBlank);
            d.generator.closeSpan();
        }
    }
    d.generator.closeParagraph();
}

// A break goes on the paragraph after it; one at the very end has none.
void OdtRenderer::writePageBreak() {
    if (options().pageBreaks) document_->breakPending = true;
}

bool OdtRenderer::writeEnd(std::string& error) {
    Document& d = *document_;
    if (!d.pageOpen) openPage();
    d.generator.closePageSpan();
    d.generator.endDocument();

    std::string bytes;
    if (package_ == OdtPackage::Flat) {
        bytes = d.flat.xml();
    } else {
        std::optional<std::string> package =
            zipOdfPackage(d.manifest.xml(), d.content.xml(), d.styles.xml(), d.meta.xml(), error);
        if (!package) return false;
        bytes = std::move(*package);
    }
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out_.flush();
    if (!out_) {
        error = "writing the OpenDocument text failed";
        return false;
    }
    return true;
}

std::unique_ptr<host::Output> MakeOdtOutput(std::ostream& out, const CodePage* codePage,
                                            const OutputSettings& settings) {
    return std::make_unique<OdtRenderer>(out, *codePage, settings.render, OdtPackage::Zipped, settings.title);
}

std::unique_ptr<host::Output> MakeFodtOutput(std::ostream& out, const CodePage* codePage,
                                             const OutputSettings& settings) {
    return std::make_unique<OdtRenderer>(out, *codePage, settings.render, OdtPackage::Flat, settings.title);
}

}  // namespace totalword::renderers
