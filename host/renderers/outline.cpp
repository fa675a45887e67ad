#include "host/renderers/outline.h"

#include <optional>
#include <utility>

#include "host/document.h"
#include "host/renderers/renderer.h"

namespace totalword::renderers {

namespace {

// A renderer that writes nothing and notes the furniture lines and pages.
class OutlineReader final : public Renderer {
public:
    OutlineReader(DocumentOutline& outline, CodePage codePage)
        : Renderer(std::move(codePage), RenderOptions{}), outline_(outline) {}

private:
    void writeParagraph(const Paragraph&) override {}
    void writePageBreak() override { ++outline_.pages; }
    bool writeEnd(std::string&) override { return true; }
    void furnitureLineRead(const FurnitureCommand& command, const Paragraph& line) override {
        outline_.furniture.push_back(FurnitureLine{command, line.settings.alignment, plainText(line), outline_.pages});
    }

    DocumentOutline& outline_;
};

}  // namespace

bool ReadOutline(const host::Entries& entries, host::InputFile& input, DocumentOutline& outline, std::string& error) {
    // The code page only decides how the texts read; info shows them in the default one.
    std::optional<CodePage> codePage = CodePage::load(RenderOptions{}.encoding, error);
    if (!codePage) return false;
    outline = DocumentOutline{};
    OutlineReader reader(outline, *codePage);
    std::unique_ptr<host::Document> document =
        host::Document::open(entries, host::DocumentFile(input), reader, &error, host::ChunkPolicy::PerParagraph);
    if (!document) return false;
    document->readToEnd();
    reader.finish();
    return document->close();
}

const char* furnitureKindName(FurnitureKind kind) { return kind == FurnitureKind::Header ? "header" : "footer"; }

const char* furniturePagesName(FurniturePages pages) {
    switch (pages) {
        case FurniturePages::Odd: return "odd";
        case FurniturePages::Even: return "even";
        case FurniturePages::All: break;
    }
    return "all";
}

const char* alignmentName(Alignment alignment) {
    switch (alignment) {
        case Alignment::Right: return "right";
        case Alignment::Centre: return "centre";
        case Alignment::Justified: return "justified";
        case Alignment::Left: break;
    }
    return "left";
}

}  // namespace totalword::renderers
