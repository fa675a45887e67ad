// libFuzzer targets over the writers: every input is read once through the
// reader, the way the conversion path reads it (convert::ReadDocument with
// the formats' own chunk policy), and its events go to the writers of the
// target's formats at once; each output is then checked against the rules
// its readers rely on; a broken rule aborts the run.
//
// Built twice: fuzz_render takes the formats of the format table that
// render text but the OpenDocument ones (text, HTML, Markdown, and any
// format added later) and checks the reading against a read with a chunk
// per paragraph; fuzz_render_odf (TOTALWORD_FUZZ_OPEN_DOCUMENT) takes ODT
// and FODT. The OpenDocument writer costs ten times what the others cost
// together per input; apart, it does not slow the fuzzing of the rest.
//
// The input is laid out as fuzz_read's (read_harness.h), so the two share
// their seed corpus: the document is what follows the host script; the
// script itself is not played (the command reads straight through), and the
// flags byte picks the options instead: bit 0 shows command text, bit 1
// leaves page breaks out, bit 2 reads characters 128-255 as CP1252 instead
// of CP437, bits 3-7 the text output's wrap width (0: none, else 8 + 3 v
// columns).
//
// The rules:
//   text, HTML, Markdown, FODT: valid UTF-8;
//   HTML: only the elements and attributes the HTML writer writes, every
//         element closed in order, entities well formed, no stray < or > in
//         text (so no document text ever becomes markup);
//   ODT (every .xml member of the package) and FODT: well-formed XML with
//         well-formed namespaces (libxml2);
//   Markdown: read back by cmark, only the nodes the Markdown writer
//         writes, raw HTML only as its inline elements;
//   the reader's events (and so every output, which the writers make from
//   them alone) the same as a read with a chunk per paragraph gives: the
//   converters read plain paragraphs on. The events are compared by a
//   digest, so that one read per policy proves it for every output.
#include <cmark.h>
#include <libxml/parser.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "fuzz/linked_entries.h"
#include "fuzz/read_harness.h"
#include "host/host_file.h"
#include "reader/code_page.h"
#include "reader/reader.h"
#include "reader/sink.h"
#include "writers/formats.h"

namespace {

using namespace std::string_view_literals;

[[noreturn]] void Broken(std::string_view format, const std::string& rule) {
    std::fprintf(stderr, "%.*s output broken: %s\n", static_cast<int>(format.size()), format.data(), rule.c_str());
    __builtin_trap();
}

// The offset of the first byte that does not belong to a valid UTF-8
// sequence (overlong forms, surrogates and code points past U+10FFFF
// included), or nullopt. Written out here rather than taken from the
// renderers, whose repair of text is what is under test.
std::optional<std::size_t> InvalidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1Fu;
        else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0Fu;
        else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07u;
        if (length == 0 || i + length > text.size()) return i;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return i;
            code = code << 6 | (next & 0x3Fu);
        }
        const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return i;
        i += length;
    }
    return std::nullopt;
}

void CheckUtf8(std::string_view format, std::string_view text) {
    if (const auto at = InvalidUtf8(text)) Broken(format, "invalid UTF-8 at byte " + std::to_string(*at));
}

// The HTML renderer's vocabulary (host/renderers/html_renderer.cpp).
constexpr std::array kHtmlElements = {"html"sv, "head"sv, "meta"sv, "title"sv, "style"sv, "body"sv, "div"sv, "hr"sv,
                                      "p"sv,    "br"sv,   "span"sv, "b"sv,     "i"sv,     "u"sv,    "s"sv,   "sup"sv,
                                      "sub"sv};
constexpr std::array kHtmlVoidElements = {"meta"sv, "hr"sv, "br"sv};
constexpr std::array kHtmlAttributes = {"lang"sv, "charset"sv, "name"sv, "content"sv, "class"sv, "style"sv};
constexpr std::array kHtmlClasses = {"cmd"sv,  "tab"sv,        "tab-flow"sv,  "seg"sv,   "right"sv, "centre"sv,
                                     "page"sv, "page-break"sv, "furniture"sv, "header"sv, "footer"sv};

template <std::size_t N>
bool OneOf(const std::array<std::string_view, N>& set, std::string_view word) {
    return std::find(set.begin(), set.end(), word) != set.end();
}

bool NameChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// The length of the character reference at text[0] ('&'), or 0 when it is
// not one the renderer writes: &amp; &lt; &gt; &quot; or a numeric one.
std::size_t EntityLength(std::string_view text) {
    for (std::string_view named : {"&amp;"sv, "&lt;"sv, "&gt;"sv, "&quot;"sv})
        if (text.starts_with(named)) return named.size();
    if (!text.starts_with("&#")) return 0;
    std::size_t i = 2;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    const std::size_t first = i;
    auto digit = [hex](char c) { return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : c >= '0' && c <= '9'; };
    while (i < text.size() && digit(text[i])) ++i;
    return i > first && i < text.size() && text[i] == ';' ? i + 1 : 0;
}

// A strict scanner of the page the HTML renderer writes: not an HTML
// parser, but a check that the page is made of the renderer's own markup
// and of escaped text only.
void CheckHtml(std::string_view html) {
    constexpr std::string_view kDoctype = "<!DOCTYPE html>\n";
    if (!html.starts_with(kDoctype)) Broken("html", "no doctype at the start");
    std::vector<std::string_view> open;
    std::size_t i = kDoctype.size();
    auto fail = [&](const std::string& what) { Broken("html", what + " at byte " + std::to_string(i)); };
    while (i < html.size()) {
        const char c = html[i];
        if (c == '&') {
            const std::size_t length = EntityLength(html.substr(i));
            if (length == 0) fail("a bare &");
            i += length;
            continue;
        }
        if (c == '>') fail("a stray >");
        if (c != '<') {
            ++i;
            continue;
        }
        ++i;
        const bool closing = i < html.size() && html[i] == '/';
        if (closing) ++i;
        const std::size_t nameStart = i;
        while (i < html.size() && NameChar(html[i])) ++i;
        const std::string_view name = html.substr(nameStart, i - nameStart);
        if (!OneOf(kHtmlElements, name)) fail("an element <" + std::string(name) + "> the renderer does not write");
        if (closing) {
            if (i >= html.size() || html[i] != '>') fail("a malformed end tag");
            if (open.empty() || open.back() != name) fail("</" + std::string(name) + "> closes nothing open");
            open.pop_back();
            ++i;
            continue;
        }
        while (i < html.size() && html[i] == ' ') {
            ++i;
            const std::size_t attributeStart = i;
            while (i < html.size() && NameChar(html[i])) ++i;
            const std::string_view attribute = html.substr(attributeStart, i - attributeStart);
            if (!OneOf(kHtmlAttributes, attribute))
                fail("an attribute " + std::string(attribute) + " the renderer does not write");
            if (html.substr(i, 2) != "=\"") fail("an unquoted attribute value");
            i += 2;
            const std::size_t valueStart = i;
            while (i < html.size() && html[i] != '"') {
                if (html[i] == '<' || html[i] == '>') fail("markup inside an attribute value");
                if (html[i] == '&') {
                    const std::size_t length = EntityLength(html.substr(i));
                    if (length == 0) fail("a bare & in an attribute value");
                    i += length;
                } else {
                    ++i;
                }
            }
            if (i >= html.size()) fail("an attribute value left open");
            if (attribute == "class") {
                std::string_view classes = html.substr(valueStart, i - valueStart);
                while (!classes.empty()) {
                    const std::size_t space = std::min(classes.find(' '), classes.size());
                    if (!OneOf(kHtmlClasses, classes.substr(0, space))) fail("a class the renderer does not write");
                    classes.remove_prefix(std::min(space + 1, classes.size()));
                }
            }
            ++i;
        }
        if (i >= html.size() || html[i] != '>') fail("a malformed start tag");
        ++i;
        if (OneOf(kHtmlVoidElements, name)) continue;
        if (name == "style") {
            // Raw text: CSS, in which the renderer escapes every < of the document.
            const std::size_t end = html.find('<', i);
            if (end == std::string_view::npos || html.substr(end, 8) != "</style>") fail("a < inside a style sheet");
            i = end;
        }
        open.push_back(name);
    }
    if (!open.empty()) Broken("html", "<" + std::string(open.back()) + "> never closed");
}

// libxml2 reports well-formedness errors to stderr unless told otherwise:
// the fuzzer's output stays for the fuzzer.
void Quiet(void*, const char*, ...) {}

void CheckXml(std::string_view format, std::string_view member, std::string_view xml) {
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (context == nullptr) Broken(format, "libxml2 has no parser context");
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_HUGE;
    xmlDocPtr document =
        xmlCtxtReadMemory(context, xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, options);
    const bool wellFormed = document != nullptr && context->wellFormed != 0 && context->nsWellFormed != 0;
    std::string message;
    if (!wellFormed) {
        const xmlError* error = xmlCtxtGetLastError(context);
        message = std::string(member) + " is not well-formed XML";
        if (error != nullptr && error->message != nullptr) {
            message += " (line " + std::to_string(error->line) + ": " + error->message;
            while (!message.empty() && message.back() == '\n') message.pop_back();
            message += ')';
        }
    }
    xmlFreeDoc(document);
    xmlFreeParserCtxt(context);
    if (!wellFormed) Broken(format, message);
}

// Every XML member of the package, read from memory.
void CheckOdt(std::string_view package) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(package.data(), package.size(), 0, &error);
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (archive == nullptr) {
        const std::string reason = zip_error_strerror(&error);
        if (source != nullptr) zip_source_free(source);
        zip_error_fini(&error);
        Broken("odt", "the package does not open: " + reason);
    }
    zip_error_fini(&error);
    bool content = false, styles = false;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t index = 0; index < entries; ++index) {
        const std::string name = zip_get_name(archive, static_cast<zip_uint64_t>(index), 0);
        if (!name.ends_with(".xml")) continue;
        content = content || name == "content.xml";
        styles = styles || name == "styles.xml";
        zip_stat_t stat;
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
        if (file == nullptr || zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
            Broken("odt", name + " does not read");
        }
        std::string xml(static_cast<std::size_t>(stat.size), '\0');
        const zip_int64_t got = zip_fread(file, xml.data(), xml.size());
        zip_fclose(file);
        if (got != static_cast<zip_int64_t>(xml.size())) Broken("odt", name + " reads short");
        CheckXml("odt", name, xml);
    }
    zip_discard(archive);
    if (!content || !styles) Broken("odt", "the package lacks content.xml or styles.xml");
}

// The raw inline HTML the Markdown writer writes (writers/markdown_writer.cpp):
// emphasis and strike-through where their delimiters would not read back.
constexpr std::array kMarkdownTags = {"<strong>"sv, "</strong>"sv, "<em>"sv, "</em>"sv, "<del>"sv, "</del>"sv};

const char* NodeName(cmark_node_type type) {
    switch (type) {
        case CMARK_NODE_BLOCK_QUOTE: return "block quote";
        case CMARK_NODE_HTML_BLOCK: return "HTML block";
        case CMARK_NODE_CUSTOM_BLOCK: return "custom block";
        case CMARK_NODE_HEADING: return "heading";
        case CMARK_NODE_CUSTOM_INLINE: return "custom inline";
        case CMARK_NODE_LINK: return "link";
        case CMARK_NODE_IMAGE: return "image";
        default: return "node";
    }
}

void CheckMarkdown(std::string_view markdown) {
    cmark_node* document = cmark_parse_document(markdown.data(), markdown.size(), CMARK_OPT_DEFAULT);
    if (document == nullptr) Broken("md", "cmark did not parse it");
    cmark_iter* iter = cmark_iter_new(document);
    std::string broken;
    for (cmark_event_type event; broken.empty() && (event = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        if (event != CMARK_EVENT_ENTER) continue;
        cmark_node* node = cmark_iter_get_node(iter);
        const cmark_node_type type = cmark_node_get_type(node);
        switch (type) {
            case CMARK_NODE_DOCUMENT:
            case CMARK_NODE_PARAGRAPH:
            case CMARK_NODE_LIST:
            case CMARK_NODE_ITEM:
            case CMARK_NODE_CODE_BLOCK:
            case CMARK_NODE_THEMATIC_BREAK:
            case CMARK_NODE_TEXT:
            case CMARK_NODE_SOFTBREAK:
            case CMARK_NODE_LINEBREAK:
            case CMARK_NODE_CODE:
            case CMARK_NODE_EMPH:
            case CMARK_NODE_STRONG: break;
            case CMARK_NODE_HTML_INLINE: {
                const char* literal = cmark_node_get_literal(node);
                if (literal == nullptr || !OneOf(kMarkdownTags, literal))
                    broken = std::string("raw HTML ") + (literal != nullptr ? literal : "") +
                             " the renderer does not write";
                break;
            }
            default: broken = std::string("a ") + NodeName(type) + " the renderer does not write"; break;
        }
        if (!broken.empty()) {
            broken += " (line " + std::to_string(cmark_node_get_start_line(node)) + ")";
        }
    }
    cmark_iter_free(iter);
    cmark_node_free(document);
    if (!broken.empty()) Broken("md", broken);
}

// A digest of the reader's events: everything a writer is told, folded
// into 64 bits (FNV-1a), so that two reads can be compared without keeping
// either.
class EventDigest final : public totalword::reader::DocumentSink {
public:
    std::uint64_t value() const { return hash_; }

    void documentStart(const totalword::reader::DocumentStart& start) override {
        mix('S');
        mix(start.layoutArea.scanned, start.layoutArea.found, start.layoutArea.offset, start.layoutArea.records);
    }
    void paragraph(const totalword::reader::Paragraph& paragraph) override {
        mix('P');
        add(paragraph);
    }
    void pageBreak() override { mix('B'); }
    void furnitureLine(const totalword::reader::FurnitureCommand& command, const totalword::reader::Paragraph& line,
                       const totalword::reader::PageFurniture&) override {
        mix('F');
        mix(static_cast<unsigned>(command.kind), command.line, static_cast<unsigned>(command.pages), command.endsLine);
        add(line);
    }
    void layoutSwitch(unsigned layout) override { mix('L', layout); }
    bool documentEnd(const totalword::reader::DocumentEnd& end, std::string&) override {
        mix('E', end.endedByFilter);
        return true;
    }

private:
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t k = 0; k < size; ++k) hash_ = (hash_ ^ p[k]) * 0x100000001b3ull;
    }
    template <typename... Values>
    void mix(Values... values) {
        (bytes(&values, sizeof values), ...);
    }
    void add(const totalword::reader::Paragraph& paragraph) {
        const totalword::reader::ParagraphSettings& s = paragraph.settings;
        mix(s.left, s.right, s.firstLine, s.tabOrigin, static_cast<unsigned>(s.alignment), s.lineHeight, s.fontSize,
            paragraph.continuation, s.tabs.size());
        for (const totalword::reader::TabStop& tab : s.tabs) mix(static_cast<unsigned>(tab.kind), tab.position, tab.alignChar);
        mix(paragraph.segments.size());
        for (const totalword::reader::Segment& segment : paragraph.segments) {
            mix(segment.runs.size());
            for (const totalword::reader::Run& run : segment.runs) {
                mix(run.style.attributes, run.style.fontSize, run.style.command, run.text.size());
                bytes(run.text.data(), run.text.size());
            }
        }
    }

    std::uint64_t hash_ = 0xcbf29ce484222325ull;
};

// Hands every event to each of its sinks in turn: one reading, every writer.
class EverySink final : public totalword::reader::DocumentSink {
public:
    void add(totalword::reader::DocumentSink& sink) { sinks_.push_back(&sink); }

    void documentStart(const totalword::reader::DocumentStart& start) override {
        for (auto* sink : sinks_) sink->documentStart(start);
    }
    void paragraph(const totalword::reader::Paragraph& paragraph) override {
        for (auto* sink : sinks_) sink->paragraph(paragraph);
    }
    void pageBreak() override {
        for (auto* sink : sinks_) sink->pageBreak();
    }
    void furnitureLine(const totalword::reader::FurnitureCommand& command, const totalword::reader::Paragraph& line,
                       const totalword::reader::PageFurniture& inForce) override {
        for (auto* sink : sinks_) sink->furnitureLine(command, line, inForce);
    }
    void layoutSwitch(unsigned layout) override {
        for (auto* sink : sinks_) sink->layoutSwitch(layout);
    }
    bool documentEnd(const totalword::reader::DocumentEnd& end, std::string& error) override {
        bool ended = true;
        for (auto* sink : sinks_) ended = sink->documentEnd(end, error) && ended;
        return ended;
    }

private:
    std::vector<totalword::reader::DocumentSink*> sinks_;
};

// Which formats this target takes (see the top of the file).
#ifdef TOTALWORD_FUZZ_OPEN_DOCUMENT
constexpr bool kOpenDocumentTarget = true;
#else
constexpr bool kOpenDocumentTarget = false;
#endif

bool OpenDocument(const totalword::writers::OutputFormat& format) {
    return format.name == "odt" || format.name == "fodt";
}

// What every run shares, made once for the process: the code pages, the
// formats that render text, the XML parser's set-up.
struct RunState {
    std::shared_ptr<const totalword::reader::CodePage> cp437, cp1252;
    std::vector<const totalword::writers::OutputFormat*> formats;
};

const RunState& Shared() {
    static const RunState state = [] {
        using namespace totalword;
        RunState made;
        std::string error;
        auto cp437 = reader::CodePage::load("CP437", error);
        auto cp1252 = reader::CodePage::load("CP1252", error);
        if (!cp437 || !cp1252) {
            std::fprintf(stderr, "a code page does not load: %s\n", error.c_str());
            __builtin_trap();
        }
        made.cp437 = std::make_shared<const reader::CodePage>(std::move(*cp437));
        made.cp1252 = std::make_shared<const reader::CodePage>(std::move(*cp1252));
        for (const writers::OutputFormat& format : writers::OutputFormats()) {
            if (!format.rendersText()) continue;  // the trace shows calls, not the document
            if (OpenDocument(format) != kOpenDocumentTarget) continue;
            // One reading stands for every format's conversion only while
            // they all read as the conversion path reads them.
            if (format.chunks != host::ChunkPolicy::PerParagraphMerged) {
                std::fprintf(stderr, "%.*s does not read plain paragraphs on: one reading cannot stand for it\n",
                             static_cast<int>(format.name.size()), format.name.data());
                __builtin_trap();
            }
            made.formats.push_back(&format);
        }
        xmlInitParser();
        xmlSetGenericErrorFunc(nullptr, Quiet);
        return made;
    }();
    return state;
}

// Reads the document into sink with the given chunk policy, as the
// conversion path does.
void Read(const totalword::reader::ReadingOptions& reading, std::span<const std::uint8_t> document,
          totalword::reader::DocumentSink& sink, totalword::host::ChunkPolicy chunks, std::string_view what) {
    using namespace totalword;
    reader::Reader reader(reading, sink);
    host::MemoryHostFile file(document);
    convert::Source source(file);
    host::DocumentFacts facts;
    std::string error;
    // Memory never fails a read, and every output goes to memory.
    if (!convert::ReadDocument(robustness::LinkedEntries(), source, reader, chunks, nullptr, facts, error))
        Broken(what, "the read failed: " + error);
}

}  // namespace

// The sanitizer's defaults for this target: freed blocks are kept back
// (the quarantine that finds a use after free) up to 32 MB instead of 256,
// and allocations remember 8 frames instead of 30. With the defaults the
// resident size is mostly the quarantine, and the stack store grows with
// every new path to an allocation; these keep it flat and low, and the
// writers' many small allocations cheaper. ASAN_OPTIONS still overrides.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32:malloc_context_size=8"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace totalword;
    const RunState& shared = Shared();
    std::span<const std::uint8_t> document;
    robustness::ParseScript(std::span<const std::uint8_t>(data, size), &document);
    const std::uint8_t flags = size > 0 ? data[0] : 0;

    reader::ReadingOptions reading;
    reading.showCommands = (flags & 1u) != 0;
    reading.codePage = (flags & 4u) != 0 ? shared.cp1252 : shared.cp437;
    writers::WritingOptions writing;
    writing.pageBreaks = (flags & 2u) == 0;
    writing.width = (flags >> 3) == 0 ? 0 : 8 + 3 * (flags >> 3);
    writing.title = "fuzz <&\"> input";

    // One reading of the converters' policy into every writer and a digest.
    std::vector<std::ostringstream> outs(shared.formats.size());
    std::vector<std::unique_ptr<reader::DocumentSink>> writers;
    EverySink every;
    for (std::size_t k = 0; k < shared.formats.size(); ++k) {
        writers.push_back(shared.formats[k]->makeWriter(outs[k], writing));
        every.add(*writers.back());
    }
    EventDigest merged;
    every.add(merged);
    Read(reading, document, every, host::ChunkPolicy::PerParagraphMerged, "every format");

    // The reading is the same for every format: one target compares it.
    if (!kOpenDocumentTarget) {
        EventDigest perParagraph;
        Read(reading, document, perParagraph, host::ChunkPolicy::PerParagraph, "the read with a chunk per paragraph");
        if (merged.value() != perParagraph.value())
            Broken("every format", "the reader's events differ from those of a read with a chunk per paragraph");
    }

    for (std::size_t k = 0; k < shared.formats.size(); ++k) {
        const std::string_view name = shared.formats[k]->name;
        const std::string output = std::move(outs[k]).str();
        if (name == "text") {
            CheckUtf8(name, output);
        } else if (name == "html") {
            CheckUtf8(name, output);
            CheckHtml(output);
        } else if (name == "md") {
            CheckUtf8(name, output);
            CheckMarkdown(output);
        } else if (name == "fodt") {
            CheckUtf8(name, output);
            CheckXml(name, "the flat document", output);
        } else if (name == "odt") {
            CheckOdt(output);
        } else {
            Broken(name, "a format this target has no rules for: add them");
        }
    }
    return 0;
}
