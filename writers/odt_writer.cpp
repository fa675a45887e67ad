// The OpenDocument text, made through librevenge's text interface on
// libodfgen's generator. Our part is the XML writer the generator writes
// through and the package around its parts.
#include <libodfgen/libodfgen.hxx>
#include <librevenge/librevenge.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "writers/formats.h"
#include "reader/sink.h"
#include "writers/support.h"
#include "writers/odf_package.h"
#include "writers/spilling_text.h"

namespace totalword::writers {

using namespace totalword::reader;

namespace {

enum class OdtPackage { Zipped, Flat };

// An OpenDocument text made through libodfgen, a batch of paragraphs at a
// time: each batch's text goes to a temporary file as it ends, its styles
// and master pages into the document's tables; writeEnd() puts the parts
// together around the text and writes them to the stream.
class OdtWriter final : public DocumentSink {
public:
    OdtWriter(std::ostream& out, WritingOptions options, OdtPackage package);
    ~OdtWriter() override;

private:
    struct Document;

    void paragraph(const Paragraph& paragraph) override;
    void pageBreak() override;
    bool documentEnd(const DocumentEnd& end, std::string& error) override;
    void furnitureLine(const FurnitureCommand&, const Paragraph&, const PageFurniture& inForce) override {
        furniture_.take(inForce);
    }
    void openPage();
    void writeFurniture();
    void writeBodyParagraph(const Paragraph& paragraph, bool breakBefore);

    std::ostream& out_;
    WritingOptions options_;
    OdtPackage package_;
    std::unique_ptr<Document> document_;
    FurnitureInForce furniture_;
};

}  // namespace

namespace {

using librevenge::RVNGPropertyList;
using librevenge::RVNGPropertyListVector;

// A face whose name needs no escaping: libodfgen copies some values into
// its own declarations unescaped.
constexpr const char* kFontName = "Liberation Mono";
constexpr const char* kCommandColour = "#707070";

// Text keeps its tabs and line ends; in an attribute value they are
// written as references, which a parser keeps (it would make blanks of
// them), and so is a double quote, the value's own delimiter.
constexpr ByteSet kTextMarked = ByteSetOf("&<>\r");
constexpr ByteSet kAttributeMarked = ByteSetOf("&<>\"\t\n\r");

void escapeXml(std::string& out, const char* text, bool attribute) {
    AppendMarking(out, text, attribute ? kAttributeMarked : kTextMarked, [](std::string& to, char c) {
        switch (c) {
            case '&': to += "&amp;"; break;
            case '<': to += "&lt;"; break;
            case '>': to += "&gt;"; break;
            case '"': to += "&quot;"; break;
            case '\t': to += "&#9;"; break;
            case '\n': to += "&#10;"; break;
            default: to += "&#13;"; break;  // a carriage return
        }
    });
}

// One call of the generator on a document handler.
struct XmlEvent {
    enum class Kind : std::uint8_t { Start, End, Text };
    Kind kind;
    std::string name;  // of the element, or the text
    std::vector<std::pair<std::string, std::string>> attributes;
};
using XmlEvents = std::vector<XmlEvent>;

// Keeps what the generator writes to one part, to be taken apart when the
// batch ends. libodfgen hands over attribute values and text unescaped.
// With `bodyStarts` set (the part with the text), the events are recorded
// up to the body's first paragraph, which comes after the styles it names:
// bodyStarts() takes what is recorded so far, the paragraph's start last,
// and from then on to the body's end every event goes to bodyEvent() as it
// comes, not kept (the body is most of a batch's events).
class XmlRecorder final : public OdfDocumentHandler {
public:
    void startDocument() override {}
    void endDocument() override {}
    void startElement(const char* name, const RVNGPropertyList& attributes) override {
        XmlEvent& event = streaming_ ? scratch_ : events.emplace_back();
        event.kind = XmlEvent::Kind::Start;
        event.name.assign(name);
        std::size_t count = 0;
        RVNGPropertyList::Iter it(attributes);
        for (it.rewind(); it.next();) {
            if (it.child() != nullptr) continue;  // a nested list is no attribute
            if (count == event.attributes.size()) event.attributes.emplace_back();
            auto& [key, value] = event.attributes[count++];
            key.assign(it.key());
            value.assign(it()->getStr().cstr());
        }
        event.attributes.resize(count);
        if (streaming_) {
            bodyEvent(event);
        } else if (bodyStarts && inText_ && depth_ == 3 && (event.name == "text:p" || event.name == "text:h")) {
            streaming_ = bodyStarts(events);
        } else if (depth_ == 2 && event.name == "office:text") {
            inText_ = true;
        }
        ++depth_;
    }
    void endElement(const char* name) override {
        --depth_;
        if (depth_ == 2) {
            inText_ = false;
            streaming_ = false;
        }
        XmlEvent& event = streaming_ ? scratch_ : events.emplace_back();
        event.kind = XmlEvent::Kind::End;
        event.name.assign(name);
        event.attributes.clear();
        if (streaming_) bodyEvent(event);
    }
    void characters(const librevenge::RVNGString& text) override {
        if (text.empty()) return;
        XmlEvent& event = streaming_ ? scratch_ : events.emplace_back();
        event.kind = XmlEvent::Kind::Text;
        event.name.assign(text.cstr());
        event.attributes.clear();
        if (streaming_) bodyEvent(event);
    }

    XmlEvents events;
    std::function<bool(XmlEvents&)> bodyStarts;
    std::function<void(XmlEvent&)> bodyEvent;

private:
    int depth_ = 0;          // elements open
    bool inText_ = false;    // in office:text
    bool streaming_ = false;
    XmlEvent scratch_{};     // the event handed on, its strings' room kept
};

// Writes XML from events into a string; escaping is the writer's. With a
// flush, the string is handed on whenever it has grown past a block.
class XmlText {
public:
    using Flush = std::function<bool(std::string_view)>;
    explicit XmlText(std::string& out, Flush flush = {}) : out_(out), flush_(std::move(flush)) {}

    void declaration() { out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"; }
    void write(const XmlEvent& event) {
        switch (event.kind) {
            case XmlEvent::Kind::Start:
                closeStartTag();
                out_ += '<';
                out_ += event.name;
                for (const auto& [key, value] : event.attributes) {
                    out_ += ' ';
                    out_ += key;
                    out_ += "=\"";
                    escapeXml(out_, value.c_str(), true);
                    out_ += '"';
                }
                startTagOpen_ = true;
                break;
            case XmlEvent::Kind::End:
                if (startTagOpen_) {
                    out_ += "/>";
                    startTagOpen_ = false;
                } else {
                    out_ += "</";
                    out_ += event.name;
                    out_ += '>';
                }
                break;
            case XmlEvent::Kind::Text:
                closeStartTag();
                escapeXml(out_, event.name.c_str(), false);
                break;
        }
        if (flush_ && out_.size() >= kBlock) flush();
    }
    // Writes bytes already XML (a closed start tag before them).
    void raw(std::string_view bytes) {
        out_ += bytes;
        if (flush_ && out_.size() >= kBlock) flush();
    }
    void closeStartTag() {
        if (!startTagOpen_) return;
        out_ += '>';
        startTagOpen_ = false;
    }
    // Hands on what is written; false once a flush has failed.
    bool flush() {
        if (flush_ && !out_.empty()) {
            ok_ = flush_(out_) && ok_;
            out_.clear();
        }
        return ok_;
    }
    bool ok() const { return ok_; }

private:
    static constexpr std::size_t kBlock = 1 << 16;
    std::string& out_;
    Flush flush_;
    bool startTagOpen_ = false;
    bool ok_ = true;
};

std::string serialized(const XmlEvents& events) {
    std::string text;
    XmlText xml(text);
    for (const XmlEvent& event : events) xml.write(event);
    return text;
}

std::string* attribute(XmlEvent& event, std::string_view key) {
    for (auto& [name, value] : event.attributes)
        if (name == key) return &value;
    return nullptr;
}

// The names a batch's generator gave its styles and master pages, and the
// names they have in the whole document.
using Renames = std::unordered_map<std::string, std::string>;

// Points an element's references to styles, page layouts and master pages
// at their names in the whole document (a definition's own name is not a
// reference).
void rename(XmlEvent& event, const Renames& renames, bool definition) {
    for (auto& [key, value] : event.attributes) {
        if (definition && key == "style:name") continue;
        if (!key.ends_with("-name")) continue;
        const auto found = renames.find(value);
        if (found != renames.end()) value = found->second;
    }
}

// The automatic styles (or master pages) of one part of the whole
// document: each definition once, under the name the first batch that made
// it gave it, or a new one of the same kind where another batch has taken
// that name.
class StyleTable {
public:
    // Adds a definition (its references already renamed) named `local` in
    // its batch, or finds the same definition; its name in the document.
    // A unique definition is never merged with another.
    std::string add(XmlEvents definition, const std::string& local, bool unique) {
        const std::string kind = local.substr(0, local.find_last_not_of("0123456789") + 1);
        // Styles of different kinds (the body's and the master pages') are
        // kept apart, as libodfgen keeps them.
        std::string key = kind + ' ';
        if (!unique) {
            XmlEvent root = definition.front();
            std::erase_if(root.attributes, [](const auto& a) { return a.first == "style:name"; });
            XmlEvents keyed = definition;
            keyed.front() = std::move(root);
            key += serialized(keyed);
            const auto found = byDefinition_.find(key);
            if (found != byDefinition_.end()) return found->second;
        }
        std::string name = local;
        if (names_.count(name) != 0) {
            unsigned& next = next_[kind];
            do name = kind + std::to_string(next++);
            while (names_.count(name) != 0);
        }
        names_.insert(name);
        if (std::string* own = attribute(definition.front(), "style:name")) *own = name;
        if (!unique) byDefinition_.emplace(std::move(key), name);
        definitions_.push_back(std::move(definition));
        return name;
    }
    std::vector<XmlEvents>& definitions() { return definitions_; }
    const std::vector<XmlEvents>& definitions() const { return definitions_; }

private:
    std::vector<XmlEvents> definitions_;
    std::unordered_map<std::string, std::string> byDefinition_;
    std::unordered_set<std::string> names_;
    std::unordered_map<std::string, unsigned> next_;
};

// Styles told the generator by number. For a paragraph or span whose
// properties carry a number it has been told (`idKey`), libodfgen finds the
// style's name by the number; given the properties alone, it makes a key of
// every property, numbers formatted, and looks that up, for every paragraph
// and span. Each distinct set of properties has one number, so the
// generator makes the same styles under the same names as from the
// properties. It keeps the styles of headers and footers apart from the
// body's, and a number names one style, so each has numbers of its own.
class NumberedStyles {
public:
    explicit NumberedStyles(const char* idKey) : idKey_(idKey) {}

    // Numbers are told each batch's generator anew.
    void startBatch() {
        for (Definition& definition : definitions_) definition.told = false;
    }
    // The list naming the style for `look` (the bytes of what the
    // properties are made from): makeProperties() makes them the first
    // time, define() tells the generator the first time in a batch.
    template <typename Make, typename Define>
    const RVNGPropertyList& reference(std::string_view look, bool furniture, Make makeProperties, Define define) {
        key_.assign(look);
        key_ += furniture ? 'f' : 'b';
        // Most paragraphs and spans look like the one before.
        if (key_ == lastKey_) return named(lastNumber_, define);
        auto found = byLook_.find(key_);
        if (found == byLook_.end()) {
            RVNGPropertyList properties = makeProperties();
            std::string propertyKey = properties.getPropString().cstr();
            propertyKey += furniture ? 'f' : 'b';
            auto [same, fresh] = byProperties_.try_emplace(std::move(propertyKey), static_cast<int>(definitions_.size()));
            if (fresh) {
                properties.insert(idKey_, same->second);
                RVNGPropertyList byNumber;
                byNumber.insert(idKey_, same->second);
                definitions_.push_back({std::move(properties), std::move(byNumber), false});
            }
            found = byLook_.emplace(key_, same->second).first;
        }
        lastKey_ = key_;
        lastNumber_ = found->second;
        return named(lastNumber_, define);
    }

private:
    template <typename Define>
    const RVNGPropertyList& named(int number, Define define) {
        Definition& definition = definitions_[static_cast<std::size_t>(number)];
        if (!definition.told) {
            define(definition.properties);
            definition.told = true;
        }
        return definition.named;
    }

    struct Definition {
        RVNGPropertyList properties;  // with the number
        RVNGPropertyList named;       // the number alone
        bool told;                    // to the batch's generator
    };
    const char* idKey_;
    std::vector<Definition> definitions_;                // by number
    std::unordered_map<std::string, int> byLook_;        // look and place: number
    std::unordered_map<std::string, int> byProperties_;  // properties and place: number
    std::string key_, lastKey_;                          // look and place, their room kept
    int lastNumber_ = 0;
};

double toPoints(std::int32_t twips) { return twips / 20.0; }

// The narrowest line a paragraph is given (half an inch). Indents that
// leave less, or nothing (a damaged layout record can say anything), make an
// office suite set each character on a line of its own, or none, for
// minutes: the right indent gives way first, then the left ones.
constexpr std::int32_t kNarrowestLine = 720;

struct Indents {
    std::int32_t left, right, firstLine;  // from the left and the right page edge; first line relative to left
};

Indents roomyIndents(std::int32_t left, std::int32_t right, std::int32_t firstLine) {
    constexpr std::int32_t widestStart = kPageWidth - kNarrowestLine;
    left = std::min(left, widestStart);
    firstLine = std::min(firstLine, widestStart - left);
    const std::int32_t start = std::max(left, left + firstLine);
    right = std::min(right, std::max(0, kPageWidth - kNarrowestLine - start));
    return {left, right, firstLine};
}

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

// The pitch of a paragraph's lines, in twips: the layout's line height,
// exact also where the type is taller, for the paragraph's own type size.
// Type larger than the paragraph's own widens it in proportion, so that
// its lines hold it (OpenDocument sets one pitch a paragraph).
std::int32_t lineHeightFor(const Paragraph& paragraph) {
    const unsigned own = std::max(paragraph.settings.fontSize, 1u);
    unsigned tallest = own;
    for (const Segment& segment : paragraph.segments)
        for (const Run& run : segment.runs) tallest = std::max(tallest, run.style.fontSize);
    return static_cast<std::int32_t>(std::uint64_t{paragraph.settings.lineHeight} * tallest / own);
}

// What a paragraph's properties are made from: its indents, alignment,
// pitch (0 for none), a page break before it and its stops, placed from
// its left indent.
struct ParagraphLook {
    Indents indents{};
    Alignment alignment = Alignment::Left;
    std::int32_t lineHeight = 0;
    bool breakBefore = false;
    std::vector<TabStop> stops;

    // The look as bytes, for a table of looks.
    void keyInto(std::string& bytes) const {
        bytes.clear();
        auto put = [&bytes](std::int32_t value) { bytes.append(reinterpret_cast<const char*>(&value), sizeof value); };
        put(indents.left);
        put(indents.right);
        put(indents.firstLine);
        put(static_cast<std::int32_t>(alignment));
        put(lineHeight);
        put(breakBefore);
        for (const TabStop& stop : stops) {
            put(static_cast<std::int32_t>(stop.kind));
            put(stop.position);
            put(stop.alignChar);
        }
    }

    bool operator==(const ParagraphLook& other) const {
        auto same = [](const TabStop& a, const TabStop& b) {
            return a.kind == b.kind && a.position == b.position && a.alignChar == b.alignChar;
        };
        return indents.left == other.indents.left && indents.right == other.indents.right &&
               indents.firstLine == other.indents.firstLine && alignment == other.alignment &&
               lineHeight == other.lineHeight && breakBefore == other.breakBefore &&
               std::equal(stops.begin(), stops.end(), other.stops.begin(), other.stops.end(), same);
    }
};

RVNGPropertyList paragraphProperties(const ParagraphLook& look) {
    RVNGPropertyList properties;
    properties.insert("fo:margin-left", toPoints(look.indents.left), librevenge::RVNG_POINT);
    properties.insert("fo:margin-right", toPoints(look.indents.right), librevenge::RVNG_POINT);
    properties.insert("fo:text-indent", toPoints(look.indents.firstLine), librevenge::RVNG_POINT);
    properties.insert("fo:text-align", alignmentValue(look.alignment));
    // The layout's line height is an exact pitch: a length (a percentage
    // would be of the face's own line, 13.6 pt for 12 pt type).
    if (look.lineHeight != 0) properties.insert("fo:line-height", toPoints(look.lineHeight), librevenge::RVNG_POINT);
    if (look.breakBefore) properties.insert("fo:break-before", "page");
    RVNGPropertyListVector stops;
    for (const TabStop& stop : look.stops) {
        RVNGPropertyList entry;
        entry.insert("style:position", toPoints(stop.position), librevenge::RVNG_POINT);
        entry.insert("style:type", tabTypeValue(stop.kind));
        if (stop.kind == TabKind::Decimal) entry.insert("style:char", std::string(1, stop.alignChar).c_str());
        stops.append(entry);
    }
    if (stops.count() != 0) properties.insert("style:tab-stops", stops);
    return properties;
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

namespace {

// A fresh generator is run for every this many body paragraphs: libodfgen
// keeps a document's whole body until its end, so a batch bounds what it
// holds (about 10 KB a paragraph) while the text goes to a temporary file.
constexpr std::size_t kBatchParagraphs = 2000;

// One part of the document as the batches make it: the first batch's frame
// (everything but the automatic styles, the master pages and the text),
// and the automatic styles and master pages of every batch.
struct Part {
    XmlEvents frame;
    StyleTable automatic, masters;
};

// A paragraph style that starts a page span names its master page, whose
// name in the document is known once the batch's master pages are in.
struct MasterReference {
    StyleTable* table;
    std::size_t definition;
    std::string local;
};

// Takes one batch's events of a part apart: the frame (the first batch's
// only), the automatic styles and master pages into the part's tables, the
// text to `body`. A batch that continues the previous one's page span
// drops its first span's master page (`continued`), and its first
// paragraph's style (`firstStyle`) names none.
void absorb(XmlEvents& events, bool first, const std::string& continued, const std::string& firstStyle,
            Renames& renames, Part& part, XmlText* body, std::vector<MasterReference>& references) {
    int depth = 0;
    std::string section;  // the open child of the root
    bool inText = false;
    for (std::size_t i = 0; i < events.size(); ++i) {
        XmlEvent& event = events[i];
        const bool styles = depth == 2 && section == "office:automatic-styles";
        const bool masters = depth == 2 && section == "office:master-styles";
        const bool text = depth == 3 && inText;
        if (event.kind == XmlEvent::Kind::Start && (styles || masters || text)) {
            std::size_t end = i;
            for (int open = 0;; ++end) {
                if (events[end].kind == XmlEvent::Kind::Start) ++open;
                if (events[end].kind == XmlEvent::Kind::End && --open == 0) break;
            }
            XmlEvents subtree(std::make_move_iterator(events.begin() + static_cast<std::ptrdiff_t>(i)),
                              std::make_move_iterator(events.begin() + static_cast<std::ptrdiff_t>(end) + 1));
            i = end;
            const std::string* own = attribute(subtree.front(), "style:name");
            const std::string local = own != nullptr ? *own : std::string();
            if (text) {
                if (!first && subtree.front().name.ends_with("-decls")) continue;
                for (XmlEvent& e : subtree) {
                    rename(e, renames, false);
                    body->write(e);
                }
            } else if (masters) {
                if (!continued.empty() && local == continued) continue;
                for (XmlEvent& e : subtree) rename(e, renames, &e == &subtree.front());
                renames[local] = part.masters.add(std::move(subtree), local, false);
            } else {
                std::string master;
                XmlEvent& root = subtree.front();
                if (const std::string* named = attribute(root, "style:master-page-name")) master = *named;
                if (!firstStyle.empty() && local == firstStyle) {
                    std::erase_if(root.attributes, [](const auto& a) { return a.first == "style:master-page-name"; });
                    master.clear();
                }
                for (XmlEvent& e : subtree) rename(e, renames, &e == &subtree.front());
                const bool startsSpan = !master.empty();
                renames[local] = part.automatic.add(std::move(subtree), local, startsSpan);
                if (startsSpan)
                    references.push_back({&part.automatic, part.automatic.definitions().size() - 1, master});
            }
            continue;
        }
        if (event.kind == XmlEvent::Kind::Start) {
            if (depth == 1) section = event.name;
            if (depth == 2 && section == "office:body" && event.name == "office:text") inText = true;
            ++depth;
        } else if (event.kind == XmlEvent::Kind::End) {
            --depth;
            if (depth == 1) section.clear();
            if (depth == 2) inText = false;
        } else if (styles || masters || text) {
            continue;
        }
        if (first) part.frame.push_back(std::move(event));
    }
}

// The style of the first paragraph of a batch's text, and the master page
// it names.
std::pair<std::string, std::string> firstParagraphStyle(XmlEvents& events) {
    std::string style;
    bool inText = false;
    for (XmlEvent& event : events) {
        if (event.kind != XmlEvent::Kind::Start) continue;
        if (event.name == "office:text") inText = true;
        if (!inText || (event.name != "text:p" && event.name != "text:h")) continue;
        if (const std::string* named = attribute(event, "text:style-name")) style = *named;
        break;
    }
    if (style.empty()) return {};
    for (XmlEvent& event : events) {
        if (event.kind != XmlEvent::Kind::Start || event.name != "style:style") continue;
        const std::string* name = attribute(event, "style:name");
        if (name == nullptr || *name != style) continue;
        const std::string* master = attribute(event, "style:master-page-name");
        return {style, master != nullptr ? *master : std::string()};
    }
    return {style, {}};
}

// Writes a part: its frame with the automatic styles, the master pages and
// the text (`body`, when there is one) put back in.
bool assemble(const Part& part, XmlText& xml, const SpillingText* body) {
    xml.declaration();
    int depth = 0;
    std::string section;
    for (const XmlEvent& event : part.frame) {
        xml.write(event);
        if (event.kind == XmlEvent::Kind::End) {
            --depth;
            if (depth == 1) section.clear();
            continue;
        }
        if (event.kind != XmlEvent::Kind::Start) continue;
        if (depth == 1) section = event.name;
        const StyleTable* table = nullptr;
        if (depth == 1 && event.name == "office:automatic-styles") table = &part.automatic;
        if (depth == 1 && event.name == "office:master-styles") table = &part.masters;
        if (table != nullptr)
            for (const XmlEvents& definition : table->definitions())
                for (const XmlEvent& e : definition) xml.write(e);
        if (depth == 2 && section == "office:body" && event.name == "office:text" && body != nullptr &&
            body->size() != 0) {
            xml.closeStartTag();
            if (!body->forEachBlock([&xml](std::string_view block) {
                    xml.raw(block);
                    return true;
                }))
                return false;
        }
        ++depth;
    }
    xml.closeStartTag();
    xml.raw("\n");
    return xml.flush();
}

std::string serializedPart(const XmlEvents& events) {
    std::string text;
    XmlText xml(text);
    xml.declaration();
    for (const XmlEvent& event : events) xml.write(event);
    xml.closeStartTag();
    text += '\n';
    return text;
}

// The generator of one batch and what it writes.
struct Batch {
    OdtGenerator generator;
    XmlRecorder flat, content, styles, meta, manifest;
};

}  // namespace

struct OdtWriter::Document {
    RVNGPropertyList metadata;
    std::unique_ptr<Batch> batch;
    bool firstBatch = true;      // the batch running is the document's first
    bool continuation = false;   // ... continues the previous one's page span
    std::size_t batchParagraphs = 0;
    Part main, styles;           // the flat document or content.xml; styles.xml
    XmlEvents meta, manifest;    // the first batch's
    SpillingText bodyText{"the OpenDocument text"};  // the text of every batch so far
    std::string bodyBuffer;
    XmlText body{bodyBuffer, [this](std::string_view data) { return bodyText.append(data); }};
    std::string failure;
    bool pageOpen = false;
    bool breakPending = false;
    unsigned furnitureVersion = 0;  // of the headers and footers of the open page span

    OdtGenerator& generator() { return batch->generator; }

    // The styles of the paragraphs and spans, each distinct set of
    // properties told the generator once a batch under a number, which the
    // paragraph or span then names alone (`NumberedStyles`).
    NumberedStyles paragraphStyles{"librevenge:paragraph-id"}, spanStyles{"librevenge:span-id"};
    bool inFurniture = false;     // writing a header or a footer
    bool firstInPageSpan = false;  // the next body paragraph starts a page span

    // The properties of the last paragraph that started a page span, made
    // again only when the next one's differ.
    ParagraphLook lastLook;
    RVNGPropertyList lastParagraphProperties;
    bool anyParagraph = false;
    const RVNGPropertyList& paragraphPropertiesOf(const ParagraphLook& look) {
        if (!anyParagraph || !(look == lastLook)) {
            lastParagraphProperties = paragraphProperties(look);
            lastLook = look;
            anyParagraph = true;
        }
        return lastParagraphProperties;
    }
    // The list a body or furniture paragraph opens with. The generator
    // adds its master page to the first paragraph of a page span, which it
    // would not do for a numbered style, so that one is given in full.
    ParagraphLook look;   // of the paragraph being opened, its room kept
    std::string lookKey;  // the same as bytes
    const RVNGPropertyList& paragraphOpening() {
        if (firstInPageSpan && !inFurniture) {
            firstInPageSpan = false;
            return paragraphPropertiesOf(look);
        }
        // A numbered style stands in for the properties the generator would
        // be given, its own parent style among them.
        auto properties = [&] {
            RVNGPropertyList made = paragraphProperties(look);
            made.insert("style:parent-style-name", "Standard");
            return made;
        };
        look.keyInto(lookKey);
        return paragraphStyles.reference(lookKey, inFurniture, properties,
                                         [this](const RVNGPropertyList& style) { generator().defineParagraphStyle(style); });
    }
    const RVNGPropertyList& spanOpening(const CharStyle& style) {
        // The key is every field of the style (two numbers and a flag, padded):
        // a field added must go into it.
        static_assert(sizeof(CharStyle) == 2 * sizeof(unsigned) + alignof(CharStyle), "a field of CharStyle is not keyed");
        const char key[] = {static_cast<char>(style.attributes), static_cast<char>(style.attributes >> 8),
                            static_cast<char>(style.attributes >> 16), static_cast<char>(style.attributes >> 24),
                            static_cast<char>(style.fontSize), static_cast<char>(style.fontSize >> 8),
                            static_cast<char>(style.fontSize >> 16), static_cast<char>(style.fontSize >> 24),
                            static_cast<char>(style.command)};
        return spanStyles.reference(std::string_view(key, sizeof key), inFurniture, [&] { return spanProperties(style); },
                                    [this](const RVNGPropertyList& properties) { generator().defineCharacterStyle(properties); });
    }

    // Text with its blanks kept: OpenDocument collapses runs of blanks and
    // drops leading ones, so every blank that follows a blank, a tab or the
    // start of the paragraph becomes a space element.
    void insertText(std::string_view text, bool& afterBlank) {
        while (!text.empty()) {
            if (text.front() == ' ' && afterBlank) {
                generator().insertSpace();
                text.remove_prefix(1);
                continue;
            }
            // Up to the next blank that follows a blank, as one piece.
            std::size_t end = text.find("  ");
            end = end == std::string_view::npos ? text.size() : end + 1;
            pendingText.assign(text.substr(0, end));
            generator().insertText(librevenge::RVNGString(pendingText.c_str()));
            afterBlank = text[end - 1] == ' ';
            text.remove_prefix(end);
        }
    }
    std::string pendingText;  // a piece of text, its room kept from piece to piece

    void startBatch(OdtPackage package, bool continues) {
        batch = std::make_unique<Batch>();
        Batch& b = *batch;
        if (package == OdtPackage::Flat) {
            b.generator.addDocumentHandler(&b.flat, ODF_FLAT_XML);
        } else {
            b.generator.addDocumentHandler(&b.content, ODF_CONTENT_XML);
            b.generator.addDocumentHandler(&b.styles, ODF_STYLES_XML);
            b.generator.addDocumentHandler(&b.meta, ODF_META_XML);
            b.generator.addDocumentHandler(&b.manifest, ODF_MANIFEST_XML);
        }
        flat = package == OdtPackage::Flat;
        XmlRecorder& text = flat ? b.flat : b.content;
        text.bodyStarts = [this](XmlEvents& recorded) { return takeBodyStart(recorded); };
        text.bodyEvent = [this](XmlEvent& event) { takeBodyEvent(event); };
        renames.clear();
        references.clear();
        continued = {};
        bodyStreamed = false;
        b.generator.startDocument(RVNGPropertyList());
        b.generator.setDocumentMetaData(metadata);
        continuation = continues;
        batchParagraphs = 0;
        paragraphStyles.startBatch();
        spanStyles.startBatch();
    }

    // What a batch's parts are taken apart with: the names its styles and
    // master pages have in the document, the paragraph styles that name a
    // master page, and the style of the first paragraph of a batch that
    // continues the previous one's page span, with the master page it named.
    Renames renames;
    std::vector<MasterReference> references;
    std::pair<std::string, std::string> continued;
    bool bodyStreamed = false;

    // The text part's events up to its first paragraph (`XmlRecorder`):
    // the frame, the automatic styles and master pages, what the text
    // starts with. Its body then goes to the text as it comes.
    bool takeBodyStart(XmlEvents& recorded) {
        if (continuation) continued = firstParagraphStyle(recorded);
        XmlEvent first = std::move(recorded.back());
        recorded.pop_back();
        const auto& [firstStyle, firstMaster] = continued;
        absorb(recorded, firstBatch, flat ? firstMaster : std::string(), firstStyle, renames, main, &body, references);
        recorded.clear();
        bodyStreamed = true;
        takeBodyEvent(first);
        return true;
    }
    void takeBodyEvent(XmlEvent& event) {
        rename(event, renames, false);
        body.write(event);
    }
    bool flat = false;  // the batch writes the flat document

    // Ends the batch running and takes its parts in.
    void finishBatch(OdtPackage package) {
        generator().closePageSpan();
        generator().endDocument();
        Batch& b = *batch;
        XmlEvents& text = package == OdtPackage::Flat ? b.flat.events : b.content.events;
        if (bodyStreamed) {
            // The rest closes the frame.
            if (firstBatch) std::move(text.begin(), text.end(), std::back_inserter(main.frame));
        } else {
            if (continuation) continued = firstParagraphStyle(text);
            absorb(text, firstBatch, flat ? continued.second : std::string(), continued.first, renames, main, &body,
                   references);
        }
        if (package == OdtPackage::Zipped) {
            // styles.xml names the master pages that content.xml's
            // paragraph styles name (`references`).
            absorb(b.styles.events, firstBatch, continued.second, {}, renames, styles, nullptr, references);
            if (firstBatch) {
                meta = std::move(b.meta.events);
                manifest = std::move(b.manifest.events);
            }
        }
        for (const MasterReference& reference : references) {
            const auto found = renames.find(reference.local);
            std::string* named =
                attribute(reference.table->definitions()[reference.definition].front(), "style:master-page-name");
            if (found != renames.end() && named != nullptr) *named = found->second;
        }
        batch.reset();
        firstBatch = false;
    }
};

OdtWriter::OdtWriter(std::ostream& out, WritingOptions options, OdtPackage package)
    : out_(out),
      options_(std::move(options)),
      package_(package),
      document_(std::make_unique<Document>()) {
    // The title is the one the outputs share (the document's file name).
    RVNGPropertyList& meta = document_->metadata;
    meta.insert("meta:generator", "totalword");
    if (!options_.title.empty()) meta.insert("dc:title", validUtf8(options_.title).c_str());
}

OdtWriter::~OdtWriter() = default;

// The pages every position is measured on; their side margins are the page
// edges, as the filter announces them. A page span is a run of pages with
// the same headers and footers (one master page): a new one starts at the
// first paragraph after a page break once they have changed, so that a
// page's headers and footers are those in force at its first paragraph.
void OdtWriter::openPage() {
    Document& d = *document_;
    bool continues = false;
    if (!d.pageOpen) {
        d.startBatch(package_, false);
    } else if (d.batchParagraphs >= kBatchParagraphs) {
        // A batch that ends at a page break starts the next on a page span
        // of its own, which starts a page itself; one that ends elsewhere
        // goes on in the same span.
        continues = !d.breakPending;
        d.finishBatch(package_);
        d.startBatch(package_, continues);
        d.breakPending = false;
    } else if (d.breakPending && d.furnitureVersion != furniture_.version) {
        d.generator().closePageSpan();
        d.breakPending = false;  // the new master page starts a page itself
    } else {
        return;
    }
    RVNGPropertyList page;
    page.insert("fo:page-width", kPageWidth / 1440.0, librevenge::RVNG_INCH);
    page.insert("fo:page-height", kPageHeight / 1440.0, librevenge::RVNG_INCH);
    page.insert("fo:margin-left", 0.0, librevenge::RVNG_INCH);
    page.insert("fo:margin-right", 0.0, librevenge::RVNG_INCH);
    page.insert("fo:margin-top", kPageTopBottom / 1440.0, librevenge::RVNG_INCH);
    page.insert("fo:margin-bottom", kPageTopBottom / 1440.0, librevenge::RVNG_INCH);
    d.generator().openPageSpan(page);
    d.pageOpen = true;
    d.firstInPageSpan = true;
    // A continuing batch's page span is dropped for the one it continues
    // (its headers and footers are those in force at the span's start).
    if (!continues) d.furnitureVersion = furniture_.version;
    writeFurniture();
}

// The headers and footers of the page span: one for every page, or where
// odd and even pages differ, one for odd (right) pages and one for even
// (left) pages, each an empty one where the document has none.
void OdtWriter::writeFurniture() {
    Document& d = *document_;
    const PageFurniture& furniture = *furniture_.lines;
    if (furniture.empty()) return;
    const bool same = furniture.sameOnEveryPage();
    d.inFurniture = true;
    for (FurnitureKind kind : {FurnitureKind::Header, FurnitureKind::Footer}) {
        if (furniture.of(kind, false).empty() && furniture.of(kind, true).empty()) continue;
        for (bool even : {false, true}) {
            if (even && same) break;
            RVNGPropertyList occurrence;
            occurrence.insert("librevenge:occurrence", same ? "all" : even ? "even" : "odd");
            if (kind == FurnitureKind::Header)
                d.generator().openHeader(occurrence);
            else
                d.generator().openFooter(occurrence);
            const std::vector<Paragraph>& lines = furniture.of(kind, even);
            if (lines.empty()) writeBodyParagraph(Paragraph{}, false);
            for (const Paragraph& line : lines) writeBodyParagraph(line, false);
            if (kind == FurnitureKind::Header)
                d.generator().closeHeader();
            else
                d.generator().closeFooter();
        }
    }
    d.inFurniture = false;
}

void OdtWriter::paragraph(const Paragraph& paragraph) {
    openPage();
    ++document_->batchParagraphs;
    writeBodyParagraph(paragraph, std::exchange(document_->breakPending, false));
}

void OdtWriter::writeBodyParagraph(const Paragraph& paragraph, bool breakBefore) {
    Document& d = *document_;

    const ParagraphSettings& settings = paragraph.settings;
    ParagraphLook& look = d.look;
    look.stops.clear();
    look.indents =
        roomyIndents(settings.left, settings.right, paragraph.continuation ? 0 : settings.firstLine - settings.left);
    look.alignment = settings.alignment;
    look.lineHeight = settings.lineHeight != 0 ? lineHeightFor(paragraph) : 0;
    look.breakBefore = breakBefore;
    // OpenDocument places stops from the paragraph's left indent, which a
    // hanging indent moves away from the layout's; libodfgen drops any stop
    // before the indent.
    for (const TabStop& stop : settings.tabs) {
        const std::int32_t position = settings.tabOrigin + stop.position - look.indents.left;
        if (position >= 0) look.stops.push_back({stop.kind, position, stop.alignChar});
    }
    d.generator().openParagraph(d.paragraphOpening());

    bool afterBlank = true;
    bool firstSegment = true;
    for (const Segment& segment : paragraph.segments) {
        if (!firstSegment) {
            d.generator().insertTab();
            afterBlank = true;
        }
        firstSegment = false;
        for (const Run& run : segment.runs) {
            d.generator().openSpan(d.spanOpening(run.style));
            d.insertText(run.text, afterBlank);
            d.generator().closeSpan();
        }
    }
    d.generator().closeParagraph();
}

// A break goes on the paragraph after it; one at the very end has none.
void OdtWriter::pageBreak() {
    if (options_.pageBreaks) document_->breakPending = true;
}

bool OdtWriter::documentEnd(const DocumentEnd&, std::string& error) {
    Document& d = *document_;
    if (!d.pageOpen) openPage();
    d.finishBatch(package_);
    if (!d.body.flush() && d.failure.empty())
        d.failure = d.bodyText.error().empty() ? "cannot keep the OpenDocument text" : d.bodyText.error();
    if (!d.failure.empty()) {
        error = d.failure;
        return false;
    }

    bool written = false;
    if (package_ == OdtPackage::Flat) {
        std::string buffer;
        XmlText xml(buffer, [this](std::string_view data) {
            out_.write(data.data(), static_cast<std::streamsize>(data.size()));
            return static_cast<bool>(out_);
        });
        written = assemble(d.main, xml, &d.bodyText);
    } else {
        SpillingText content("the OpenDocument content");
        std::string buffer;
        XmlText xml(buffer, [&content](std::string_view data) { return content.append(data); });
        std::string styles;
        XmlText stylesXml(styles);
        const bool parts = assemble(d.main, xml, &d.bodyText) && assemble(d.styles, stylesXml, nullptr);
        if (!parts) {
            error = content.error().empty() ? "cannot keep the OpenDocument content" : content.error();
            return false;
        }
        // The text is in the content now.
        d.bodyText.clear();
        written = writeOdfPackage(serializedPart(d.manifest), content, styles, serializedPart(d.meta), out_, error);
        if (!written) return false;
    }
    out_.flush();
    if (!written || !out_) {
        error = "writing the OpenDocument text failed";
        return false;
    }
    return true;
}

std::unique_ptr<DocumentSink> MakeOdtWriter(std::ostream& out, const WritingOptions& options) {
    return std::make_unique<OdtWriter>(out, options, OdtPackage::Zipped);
}

std::unique_ptr<DocumentSink> MakeFodtWriter(std::ostream& out, const WritingOptions& options) {
    return std::make_unique<OdtWriter>(out, options, OdtPackage::Flat);
}

}  // namespace totalword::writers
