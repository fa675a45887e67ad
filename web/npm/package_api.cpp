// The npm package's calls into the filter, compiled to WebAssembly with the
// filter linked in (web/npm/index.cjs wraps them). A document is the bytes
// handed over; each output is one run of the conversion path the command
// and the C library share, so the package's text, HTML and Markdown are
// the command's, byte for byte; its paragraphs are the C library's.
#include <emscripten/emscripten.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "convert/conversion.h"
#include "convert/paragraph_queue.h"
#include "host/module.h"
#include "reader/outline.h"
#include "reader/reader.h"

namespace {

using namespace totalword;

// Appends value as a JSON string.
void AppendJsonString(std::string& out, std::string_view value) {
    out += '"';
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

const char* RoleName(tw_role role) {
    return role == TW_ROLE_HEADER ? "header" : role == TW_ROLE_FOOTER ? "footer" : "body";
}
const char* PagesName(tw_pages pages) { return pages == TW_PAGES_ODD ? "odd" : pages == TW_PAGES_EVEN ? "even" : "all"; }
const char* AlignmentName(reader::Alignment alignment) {
    switch (alignment) {
        case reader::Alignment::Right: return "right";
        case reader::Alignment::Centre: return "centre";
        case reader::Alignment::Justified: return "justified";
        case reader::Alignment::Left: break;
    }
    return "left";
}

class PackageDocument {
public:
    // False with message() set when the code page is unknown or the bytes
    // cannot be read as a document at all.
    bool open(std::string bytes, std::string title, const std::string& encoding) {
        bytes_ = std::move(bytes);
        title_ = std::move(title);
        if (!host::LinkedEntries(entries_, &message_)) return false;
        std::optional<reader::CodePage> codePage = reader::CodePage::load(convert::CodePageName(encoding), message_);
        if (!codePage) {
            message_ = "code page " + encoding + ": " + message_;
            return false;
        }
        settings_.reading.codePage = std::make_shared<const reader::CodePage>(std::move(*codePage));
        host::MemoryHostFile memory(std::string_view{bytes_});
        convert::Source source(memory);
        reader::DocumentOutline outline;
        return convert::InspectDocument(entries_, source, settings_.reading, facts_, outline, message_);
    }

    // The whole document in format (text, html, markdown); null on failure.
    const std::string* convert(const std::string& format) {
        const writers::OutputFormat* found = writers::FindOutputFormat(format);
        if (found == nullptr) {
            message_ = "no output format named " + format;
            return nullptr;
        }
        convert::Settings settings = settings_;
        settings.format = found;
        host::MemoryHostFile memory(std::string_view{bytes_});
        convert::Source source(memory);
        std::ostringstream out;
        host::DocumentFacts facts;
        if (!convert::ConvertDocument(entries_, source, settings, title_, out, facts, message_)) return nullptr;
        answer_ = std::move(out).str();
        return &answer_;
    }

    // Every paragraph as a JSON array, in document order (see index.d.ts).
    const std::string* paragraphs() {
        // The whole document is read at once; the queue's pauses only end
        // chunks there.
        convert::ParagraphQueue queue;
        reader::Reader reading(settings_.reading, queue);
        host::MemoryHostFile memory(std::string_view{bytes_});
        convert::Source source(memory);
        host::DocumentFacts facts;
        if (!convert::ReadDocument(entries_, source, reading, host::ChunkPolicy::PerParagraphMerged, nullptr, facts,
                                   message_))
            return nullptr;
        answer_ = "[";
        std::string buffer;
        for (const convert::ParagraphQueue::Kept& kept : queue.waiting) {
            if (answer_.size() > 1) answer_ += ',';
            const reader::ParagraphSettings& layout = kept.paragraph.settings;
            answer_ += "{\"text\":";
            AppendJsonString(answer_, reader::shownText(kept.paragraph));
            answer_ += ",\"role\":\"" + std::string(RoleName(kept.role.role)) + "\"";
            answer_ += ",\"line\":" + std::to_string(kept.role.line);
            answer_ += ",\"pages\":\"" + std::string(PagesName(kept.role.pages)) + "\"";
            answer_ += ",\"page\":" + std::to_string(kept.role.page);
            answer_ += ",\"pageBreakBefore\":" + std::string(kept.pageBreakBefore ? "true" : "false");
            answer_ += ",\"continuation\":" + std::string(kept.paragraph.continuation ? "true" : "false");
            answer_ += ",\"alignment\":\"" + std::string(AlignmentName(layout.alignment)) + "\"";
            answer_ += ",\"leftIndent\":" + std::to_string(layout.left);
            answer_ += ",\"rightIndent\":" + std::to_string(layout.right);
            answer_ += ",\"firstLineIndent\":" + std::to_string(layout.firstLine);
            answer_ += ",\"lineHeight\":" + std::to_string(layout.lineHeight);
            answer_ += ",\"fontSize\":" + std::to_string(layout.fontSize);
            answer_ += ",\"runs\":[";
            bool firstRun = true;
            for (std::size_t segment = 0; segment < kept.paragraph.segments.size(); ++segment) {
                for (const reader::Run& run : kept.paragraph.segments[segment].runs) {
                    if (!firstRun) answer_ += ',';
                    firstRun = false;
                    const std::string* shown = reader::shownText(run, buffer);
                    answer_ += "{\"text\":";
                    AppendJsonString(answer_, shown != nullptr ? std::string_view(*shown) : run.text);
                    answer_ += ",\"attributes\":" + std::to_string(run.style.attributes);
                    answer_ += ",\"fontSize\":" + std::to_string(run.style.fontSize);
                    answer_ += ",\"command\":" + std::string(run.style.command ? "true" : "false");
                    answer_ += ",\"segment\":" + std::to_string(segment) + "}";
                }
            }
            answer_ += "]}";
        }
        answer_ += "]";
        return &answer_;
    }

    const host::DocumentFacts& facts() const { return facts_; }
    const std::string& message() const { return message_; }
    const std::string& answer() const { return answer_; }
    std::string& scratch() { return scratch_; }

private:
    std::string bytes_;
    std::string title_;
    host::Entries entries_;
    convert::Settings settings_;
    host::DocumentFacts facts_;
    std::string message_;
    std::string answer_;
    std::string scratch_;
};

// Why the last twjs_open failed (the package runs on one thread).
std::string gOpenError;

}  // namespace

// index.cjs's calls. A string handed back stays valid until the next call
// on the same document; its length is twjs_answer_size.
extern "C" {

// The document made from size bytes at bytes (copied), or null with
// twjs_open_error telling why.
EMSCRIPTEN_KEEPALIVE PackageDocument* twjs_open(const char* bytes, std::size_t size, const char* title,
                                                const char* encoding) {
    auto document = std::make_unique<PackageDocument>();
    if (!document->open(std::string(bytes, size), title, encoding)) {
        gOpenError = document->message();
        return nullptr;
    }
    return document.release();
}
EMSCRIPTEN_KEEPALIVE const char* twjs_open_error() { return gOpenError.c_str(); }
EMSCRIPTEN_KEEPALIVE void twjs_close(PackageDocument* document) { delete document; }
EMSCRIPTEN_KEEPALIVE const char* twjs_message(PackageDocument* document) { return document->message().c_str(); }
EMSCRIPTEN_KEEPALIVE const char* twjs_convert(PackageDocument* document, const char* format) {
    const std::string* answer = document->convert(format);
    return answer != nullptr ? answer->c_str() : nullptr;
}
EMSCRIPTEN_KEEPALIVE const char* twjs_paragraphs(PackageDocument* document) {
    const std::string* answer = document->paragraphs();
    return answer != nullptr ? answer->c_str() : nullptr;
}
EMSCRIPTEN_KEEPALIVE std::size_t twjs_answer_size(PackageDocument* document) { return document->answer().size(); }
// 1 when the document shows the format's signs (its layout area, its end).
EMSCRIPTEN_KEEPALIVE int twjs_looks_like_totalword(PackageDocument* document) {
    return document->facts().looksLikeTotalWord() ? 1 : 0;
}
// What a document that does not look like one lacks; empty when it does.
EMSCRIPTEN_KEEPALIVE const char* twjs_missing_signs(PackageDocument* document) {
    document->scratch() = document->facts().missingSigns();
    return document->scratch().c_str();
}

}  // extern "C"
