#include "host/renderers/outline.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "host/renderers/renderer.h"

namespace totalword::renderers {

namespace {

// A renderer that writes nothing and notes the furniture lines and pages.
class OutlineReader final : public Renderer {
public:
    OutlineReader(DocumentOutline& outline, CodePage codePage)
        : Renderer(std::move(codePage), RenderOptions{}), outline_(outline) {}

    // A layout switch line's echo is the switch marker and three digits.
    void emitCharTyped(std::uint16_t character, std::uint32_t type) override {
        Renderer::emitCharTyped(character, type);
        echo_ += static_cast<char>(character & 0xFF);
        if (echo_.size() > kSwitch.size() + 3) echo_.erase(0, echo_.size() - kSwitch.size() - 3);
        if (echo_.size() != kSwitch.size() + 3 || echo_.compare(0, kSwitch.size(), kSwitch) != 0) return;
        unsigned number = 0;
        for (char c : echo_.substr(kSwitch.size())) {
            if (c < '0' || c > '9') return;
            number = number * 10 + static_cast<unsigned>(c - '0');
        }
        std::vector<unsigned>& layouts = outline_.layouts;
        if (std::find(layouts.begin(), layouts.end(), number) == layouts.end()) layouts.push_back(number);
    }

private:
    static constexpr std::string_view kSwitch = "..LAYOUT";

    void writeParagraph(const Paragraph&) override {}
    void writePageBreak() override { ++outline_.pages; }
    bool writeEnd(std::string&) override { return true; }
    void furnitureLineRead(const FurnitureCommand& command, const Paragraph& line) override {
        outline_.furniture.push_back(FurnitureLine{command, line.settings.alignment, plainText(line), outline_.pages});
    }

    DocumentOutline& outline_;
    std::string echo_;  // the last typed characters, as many as a switch line echoes
};

}  // namespace

std::unique_ptr<Renderer> MakeOutlineReader(DocumentOutline& outline, std::string& error) {
    // The code page only decides how the texts read; info shows them in the default one.
    std::optional<CodePage> codePage = CodePage::load(RenderOptions{}.encoding, error);
    if (!codePage) return nullptr;
    outline = DocumentOutline{};
    return std::make_unique<OutlineReader>(outline, std::move(*codePage));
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
