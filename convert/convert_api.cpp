// The C conversion API (include/totalword/convert.h) over the conversion
// layer: every entry point catches whatever is thrown and answers a status.
#include "totalword/convert.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/module_locator.h"
#include "host/renderers/outline.h"
#include "host/renderers/renderer.h"

using namespace totalword;

namespace {

// The thread's last failure: errno's way, so documents on other threads
// never see each other's messages.
thread_local std::string tLastError;
thread_local int tLastErrno = 0;

struct Failure {
    tw_status status;
    std::string message;
    int errorNumber = 0;  // errno, when the system said why
};

tw_status Fail(tw_status status, std::string message, int errorNumber = 0) {
    tLastError = std::move(message);
    tLastErrno = errorNumber;
    return status;
}

// A failure about a document begins with what names it (label), as the
// command's messages do. The module's failures name the module instead.
tw_status Named(const std::string& label, tw_status status) {
    if (status != TW_OK && status != TW_ERROR_MODULE && !label.empty()) tLastError = label + ": " + tLastError;
    return status;
}

// Runs body, turning a Failure or any exception into a status.
template <class Body>
tw_status Guard(Body&& body) noexcept {
    try {
        tLastError.clear();
        tLastErrno = 0;
        return body();
    } catch (const Failure& failure) {
        return Fail(failure.status, failure.message, failure.errorNumber);
    } catch (const std::bad_alloc&) {
        return Fail(TW_ERROR_INTERNAL, "out of memory");
    } catch (const std::exception& e) {
        return Fail(TW_ERROR_INTERNAL, std::string("internal error: ") + e.what());
    } catch (...) {
        return Fail(TW_ERROR_INTERNAL, "internal error");
    }
}

void Require(const void* pointer, const char* what) {
    if (pointer == nullptr) throw Failure{TW_ERROR_ARGUMENT, std::string(what) + " is NULL"};
}

// The library's own folder: the module is installed beside it (and linked
// beside it in the build tree).
std::string LibraryFolder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&tw_version), &info) == 0 || info.dli_fname == nullptr) return {};
    return std::filesystem::path(info.dli_fname).parent_path().string();
}

// Modules are loaded once per process and path asked for, and stay loaded:
// documents on every thread share them (the filter keeps no global state).
const host::Module& LoadedModule(const char* modulePath) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<host::Module>> modules;
    const std::string key = modulePath != nullptr ? modulePath : "";
    std::lock_guard lock(mutex);
    auto found = modules.find(key);
    if (found != modules.end()) return *found->second;
    std::vector<std::string> folders;
    if (const std::string here = LibraryFolder(); !here.empty()) folders.push_back(here);
    folders.emplace_back(TOTALWORD_INSTALL_LIBDIR);
    std::string error;
    std::unique_ptr<host::Module> module =
        convert::LoadFilterModule(key, folders,
                                  "next to libtotalword-convert.so or in " + std::string(TOTALWORD_INSTALL_LIBDIR) +
                                      "; name it with module_path or TOTALWORD_MODULE",
                                  error);
    if (!module) throw Failure{TW_ERROR_MODULE, error};
    return *modules.emplace(key, std::move(module)).first->second;
}

}  // namespace

struct tw_options {
    const renderers::OutputFormat* format = &renderers::OutputFormats().front();
    renderers::RenderOptions render;
    // Made once when the code page is chosen, not per document: making it
    // costs more than converting a small document.
    std::optional<renderers::CodePage> codePage;
    bool json = false;
    bool strict = false;
};

struct tw_document {
    const host::Module* module = nullptr;
    // The file as opened by tw_open_path, for the first reading: a pipe
    // can be read only once, and a regular file is not opened twice.
    std::unique_ptr<host::InputFile> opened;
    std::string path;                  // empty for a document in memory
    std::string bytes;                 // the document in memory
    std::string title;                 // names it in its outputs
    std::string label;                 // names it in messages: the path, or the name given; may be empty
};

struct tw_outline {
    renderers::DocumentOutline outline;
    std::vector<tw_header_footer_line> lines;  // the C views of outline.furniture
};

namespace {

const std::string& LabelOf(const tw_document* document) {
    static const std::string none;
    return document != nullptr ? document->label : none;
}

// The default options, for a NULL argument; made once and kept to the end
// of the process (never destroyed, so no conversion at exit outlives them).
const tw_options& Defaults() {
    static const tw_options* defaults = [] {
        auto* options = new tw_options;
        std::string error;
        options->codePage = renderers::CodePage::load(options->render.encoding, error);
        if (!options->codePage) throw Failure{TW_ERROR_ENCODING, options->render.encoding + ": " + error};
        return options;
    }();
    return *defaults;
}

const tw_options& OptionsOr(const tw_options* options) { return options != nullptr ? *options : Defaults(); }

convert::Settings SettingsOf(const tw_options& options) {
    convert::Settings settings;
    settings.format = options.format;
    settings.render = options.render;
    settings.codePage = options.codePage ? &*options.codePage : nullptr;
    settings.json = options.json;
    return settings;
}

// The document's bytes as a source for one reading: a file is opened anew
// for each, so readings never share a position.
class OpenSource {
public:
    explicit OpenSource(tw_document& document) {
        if (document.path.empty()) {
            memory_.emplace(std::string_view(document.bytes));
            source_.emplace(*memory_);
            return;
        }
        file_ = std::move(document.opened);
        std::string error;
        errno = 0;  // a failure the system gave no reason for answers 0
        if (!file_) file_ = host::InputFile::open(document.path, error);
        if (!file_) throw Failure{TW_ERROR_OPEN, error, errno};
        source_.emplace(*file_);
    }
    convert::Source& get() { return *source_; }

private:
    std::unique_ptr<host::InputFile> file_;
    std::optional<host::MemoryHostFile> memory_;
    std::optional<convert::Source> source_;
};

// A failed reading's status: the output's when writing failed, else the read's.
tw_status ReadFailure(const std::string& error, bool writeFailed) {
    return Fail(writeFailed ? TW_ERROR_WRITE : TW_ERROR_READ, error);
}

void FillFacts(const host::DocumentFacts& facts, std::uint64_t outputBytes, tw_facts* out) {
    if (out == nullptr) return;
    out->bytes = facts.bytes;
    out->looks_like_totalword = facts.looksLikeTotalWord() ? 1 : 0;
    out->layout_area_found = facts.layoutAreaFound ? 1 : 0;
    out->layout_area_offset = facts.layoutAreaOffset;
    out->layout_records = facts.layoutRecords;
    out->end_marker_seen = facts.endMarkerSeen ? 1 : 0;
    out->paragraphs = facts.paragraphs;
    out->characters = facts.characters;
    out->page_breaks = facts.pageBreaks;
    out->output_bytes = outputBytes;
}

tw_status NotTotalWord() { return Fail(TW_ERROR_NOT_TOTALWORD, std::string(convert::kNotTotalWord)); }

tw_status OpenDocument(std::string path, std::string bytes, std::string title, std::string label,
                       const char* modulePath, tw_document** document) {
    auto made = std::make_unique<tw_document>();
    made->module = &LoadedModule(modulePath);
    made->path = std::move(path);
    made->bytes = std::move(bytes);
    made->title = std::move(title);
    made->label = std::move(label);
    if (!made->path.empty()) {
        // A missing file or a folder fails here.
        std::string error;
        errno = 0;  // a failure the system gave no reason for answers 0
        made->opened = host::InputFile::open(made->path, error);
        if (!made->opened) return Fail(TW_ERROR_OPEN, error, errno);
        // A regular file is opened again by each reading: an open document
        // holds no descriptor, and a program may hold thousands of them. A
        // pipe's copy is kept for the first reading (it can be read once).
        std::error_code ec;
        if (std::filesystem::is_regular_file(made->path, ec)) made->opened.reset();
    }
    *document = made.release();
    return TW_OK;
}

tw_role RoleOf(renderers::FurnitureKind kind) {
    return kind == renderers::FurnitureKind::Header ? TW_ROLE_HEADER : TW_ROLE_FOOTER;
}

tw_pages PagesOf(renderers::FurniturePages pages) {
    return pages == renderers::FurniturePages::Odd    ? TW_PAGES_ODD
           : pages == renderers::FurniturePages::Even ? TW_PAGES_EVEN
                                                      : TW_PAGES_ALL;
}

// The paragraphs as the renderers assemble them, kept for the iterator.
class ParagraphCollector final : public renderers::Renderer {
public:
    ParagraphCollector(renderers::CodePage codePage, renderers::RenderOptions options)
        : Renderer(std::move(codePage), std::move(options)) {}

    struct Kept {
        renderers::Paragraph paragraph;
        bool pageBreakBefore = false;
        tw_paragraph_role role{};
    };
    std::vector<Kept> paragraphs;

private:
    void writeParagraph(const renderers::Paragraph& paragraph) override {
        paragraphs.push_back({paragraph, pageBreak_, {TW_ROLE_BODY, 0, TW_PAGES_ALL, page_}});
        pageBreak_ = false;
    }
    void writePageBreak() override {
        pageBreak_ = true;
        ++page_;
    }
    bool writeEnd(std::string&) override { return true; }
    // A header or footer line is yielded where it stands; the page break
    // before it stays with the next body paragraph, so the body alone reads
    // as the text output.
    void furnitureLineRead(const renderers::FurnitureCommand& command, const renderers::Paragraph& line) override {
        paragraphs.push_back({line, false, {RoleOf(command.kind), command.line, PagesOf(command.pages), page_}});
    }

    bool pageBreak_ = false;
    std::size_t page_ = 1;
};

static_assert(TW_ALIGN_LEFT == static_cast<int>(renderers::Alignment::Left) &&
              TW_ALIGN_RIGHT == static_cast<int>(renderers::Alignment::Right) &&
              TW_ALIGN_CENTRE == static_cast<int>(renderers::Alignment::Centre) &&
              TW_ALIGN_JUSTIFIED == static_cast<int>(renderers::Alignment::Justified));
static_assert(TW_TAB_LEFT == static_cast<int>(renderers::TabKind::Left) &&
              TW_TAB_RIGHT == static_cast<int>(renderers::TabKind::Right) &&
              TW_TAB_CENTRE == static_cast<int>(renderers::TabKind::Centre) &&
              TW_TAB_DECIMAL == static_cast<int>(renderers::TabKind::Decimal));
constexpr unsigned Bits(unsigned bits) { return bits; }
static_assert(Bits(TW_BOLD) == renderers::kBold && Bits(TW_ITALIC) == renderers::kItalic &&
              Bits(TW_UNDERLINE) == renderers::kUnderline && Bits(TW_STRIKE) == renderers::kStrike &&
              Bits(TW_SUPERSCRIPT) == renderers::kSuperscript && Bits(TW_SUBSCRIPT) == renderers::kSubscript);

}  // namespace

struct tw_paragraphs {
    std::vector<ParagraphCollector::Kept> kept;
    // The C views of kept, made as the iterator reaches them.
    std::vector<std::vector<tw_tab_stop>> tabs;
    std::vector<std::vector<tw_run>> runs;
    std::vector<tw_paragraph> views;
    std::vector<std::string> texts;  // made when asked for
    std::size_t next = 0;  // the paragraphs given so far; one past kept.size() once NULL was given
};

extern "C" {

const char* tw_last_error(void) { return tLastError.c_str(); }

int tw_last_errno(void) { return tLastErrno; }

const char* tw_version(void) { return TOTALWORD_VERSION; }

const char* tw_format_name(size_t index) {
    const auto formats = renderers::OutputFormats();
    return index < formats.size() ? formats[index].name.data() : nullptr;
}

const char* tw_format_extension(size_t index) {
    const auto formats = renderers::OutputFormats();
    return index < formats.size() ? formats[index].extension.data() : nullptr;
}

tw_status tw_options_new(tw_options** options) {
    return Guard([&] {
        Require(options, "options");
        *options = new tw_options(Defaults());
        return TW_OK;
    });
}

void tw_options_free(tw_options* options) { delete options; }

tw_status tw_options_set_format(tw_options* options, const char* name) {
    return Guard([&] {
        Require(options, "options");
        Require(name, "name");
        const renderers::OutputFormat* format = renderers::FindOutputFormat(name);
        if (format == nullptr) return Fail(TW_ERROR_FORMAT, std::string("no output format is named ") + name);
        options->format = format;
        return TW_OK;
    });
}

tw_status tw_options_set_encoding(tw_options* options, const char* name) {
    return Guard([&] {
        Require(options, "options");
        Require(name, "name");
        const std::string encoding = convert::CodePageName(name);
        std::string error;
        std::optional<renderers::CodePage> codePage = renderers::CodePage::load(encoding, error);
        if (!codePage) return Fail(TW_ERROR_ENCODING, std::string("code page ") + name + ": " + error);
        options->render.encoding = encoding;
        options->codePage = std::move(codePage);
        return TW_OK;
    });
}

tw_status tw_options_set_show_commands(tw_options* options, int on) {
    return Guard([&] {
        Require(options, "options");
        options->render.showCommands = on != 0;
        return TW_OK;
    });
}

tw_status tw_options_set_page_breaks(tw_options* options, int on) {
    return Guard([&] {
        Require(options, "options");
        options->render.pageBreaks = on != 0;
        return TW_OK;
    });
}

tw_status tw_options_set_json(tw_options* options, int on) {
    return Guard([&] {
        Require(options, "options");
        options->json = on != 0;
        return TW_OK;
    });
}

tw_status tw_options_set_strict(tw_options* options, int on) {
    return Guard([&] {
        Require(options, "options");
        options->strict = on != 0;
        return TW_OK;
    });
}

tw_status tw_options_set_width(tw_options* options, unsigned width) {
    return Guard([&] {
        Require(options, "options");
        if (width != 0 && (width < convert::kNarrowestWidth || width > convert::kWidestWidth))
            return Fail(TW_ERROR_ARGUMENT, "width: " + std::to_string(width) + " not in range " +
                                               std::to_string(convert::kNarrowestWidth) + " to " +
                                               std::to_string(convert::kWidestWidth) + " (0: no wrapping)");
        options->render.width = width;
        return TW_OK;
    });
}

tw_status tw_open_path(const char* path, const char* module_path, tw_document** document) {
    return Named(path != nullptr ? path : "", Guard([&] {
        Require(path, "path");
        Require(document, "document");
        *document = nullptr;
        if (*path == '\0') return Fail(TW_ERROR_OPEN, "the path is empty", ENOENT);
        return OpenDocument(path, {}, std::filesystem::path(path).filename().string(), path, module_path, document);
    }));
}

tw_status tw_open_memory(const void* bytes, size_t size, const char* name, const char* module_path,
                         tw_document** document) {
    return Guard([&] {
        Require(document, "document");
        *document = nullptr;
        if (size > 0) Require(bytes, "bytes");
        std::string copy(size > 0 ? static_cast<const char*>(bytes) : "", size);
        return OpenDocument({}, std::move(copy), name != nullptr ? name : "document", name != nullptr ? name : "",
                            module_path, document);
    });
}

void tw_close(tw_document* document) { delete document; }

tw_status tw_convert_to_memory(tw_document* document, const tw_options* options, char** data, size_t* size,
                               tw_facts* facts) {
    return Named(LabelOf(document), Guard([&] {
        Require(document, "document");
        Require(data, "data");
        Require(size, "size");
        *data = nullptr;
        *size = 0;
        if (facts != nullptr) *facts = {};
        const tw_options& chosen = OptionsOr(options);
        OpenSource source(*document);
        std::ostringstream out;
        host::DocumentFacts read;
        std::string error;
        const bool converted = convert::ConvertDocument(document->module->entries(), source.get(), SettingsOf(chosen),
                                                        document->title, out, read, error);
        FillFacts(read, 0, facts);
        if (!converted) return ReadFailure(error, out.fail());
        if (chosen.strict && !read.looksLikeTotalWord()) return NotTotalWord();
        const std::string bytes = std::move(out).str();
        char* copy = static_cast<char*>(std::malloc(bytes.size() + 1));
        if (copy == nullptr) return Fail(TW_ERROR_INTERNAL, "out of memory");
        std::memcpy(copy, bytes.data(), bytes.size());
        copy[bytes.size()] = '\0';
        *data = copy;
        *size = bytes.size();
        FillFacts(read, bytes.size(), facts);
        return TW_OK;
    }));
}

tw_status tw_convert_to_file(tw_document* document, const tw_options* options, const char* path, tw_facts* facts) {
    return Named(LabelOf(document), Guard([&] {
        Require(document, "document");
        Require(path, "path");
        if (facts != nullptr) *facts = {};
        const tw_options& chosen = OptionsOr(options);
        OpenSource source(*document);
        host::StreamedOutput output;
        std::string error;
        if (!output.openFile(path, error)) return Fail(TW_ERROR_WRITE, error);
        host::DocumentFacts read;
        std::uint64_t outputBytes = 0;
        const bool converted = convert::ConvertInto(document->module->entries(), source.get(), SettingsOf(chosen),
                                                    document->title, output, read, outputBytes, error, chosen.strict);
        FillFacts(read, converted ? outputBytes : 0, facts);
        if (!converted && chosen.strict && error == convert::kNotTotalWord) return NotTotalWord();
        if (!converted) return ReadFailure(error, output.failed());
        return TW_OK;
    }));
}

tw_status tw_convert_file(const char* path, const char* module_path, const tw_options* options, const char* output,
                          tw_facts* facts) {
    if (facts != nullptr) *facts = {};
    tw_document* document = nullptr;
    const tw_status opened = tw_open_path(path, module_path, &document);
    if (opened != TW_OK) return opened;
    const tw_status converted = tw_convert_to_file(document, options, output, facts);
    tw_close(document);
    return converted;
}

tw_status tw_sync_outputs(void) {
    return Guard([&] {
        std::string error;
        if (!host::SyncCommittedOutputs(error)) return Fail(TW_ERROR_WRITE, error);
        return TW_OK;
    });
}

void tw_free(void* data) { std::free(data); }

tw_status tw_document_facts(tw_document* document, tw_facts* facts) {
    return Named(LabelOf(document), Guard([&] {
        Require(document, "document");
        Require(facts, "facts");
        OpenSource source(*document);
        host::DocumentFacts read;
        std::string error;
        if (!convert::InspectDocument(document->module->entries(), source.get(), read, error))
            return ReadFailure(error, false);
        FillFacts(read, 0, facts);
        return TW_OK;
    }));
}

tw_status tw_paragraphs_open(tw_document* document, const tw_options* options, tw_paragraphs** paragraphs) {
    return Named(LabelOf(document), Guard([&] {
        Require(document, "document");
        Require(paragraphs, "paragraphs");
        *paragraphs = nullptr;
        const tw_options& chosen = OptionsOr(options);
        OpenSource source(*document);
        ParagraphCollector collector(*chosen.codePage, chosen.render);
        host::DocumentFacts read;
        std::string error;
        if (!convert::ReadDocument(document->module->entries(), source.get(), collector,
                                   host::ChunkPolicy::PerParagraph, nullptr, read, error))
            return ReadFailure(error, false);
        collector.finish();
        if (chosen.strict && !read.looksLikeTotalWord()) return NotTotalWord();
        auto made = std::make_unique<tw_paragraphs>();
        made->kept = std::move(collector.paragraphs);
        made->tabs.resize(made->kept.size());
        made->runs.resize(made->kept.size());
        made->views.resize(made->kept.size());
        *paragraphs = made.release();
        return TW_OK;
    }));
}

const tw_paragraph* tw_paragraphs_next(tw_paragraphs* paragraphs) {
    if (paragraphs == nullptr) return nullptr;
    if (paragraphs->next >= paragraphs->kept.size()) {
        // Past the last: no paragraph is the last one given any more.
        paragraphs->next = paragraphs->kept.size() + 1;
        return nullptr;
    }
    const std::size_t index = paragraphs->next++;
    const ParagraphCollector::Kept& kept = paragraphs->kept[index];
    const renderers::ParagraphSettings& settings = kept.paragraph.settings;
    std::vector<tw_tab_stop>& tabs = paragraphs->tabs[index];
    std::vector<tw_run>& runs = paragraphs->runs[index];
    try {
        for (const renderers::TabStop& tab : settings.tabs)
            tabs.push_back({static_cast<tw_tab_kind>(tab.kind), tab.position, tab.alignChar});
        for (std::size_t segment = 0; segment < kept.paragraph.segments.size(); ++segment)
            for (const renderers::Run& run : kept.paragraph.segments[segment].runs)
                runs.push_back({run.text.data(), run.text.size(), run.style.attributes, run.style.fontSize,
                                run.style.command ? 1 : 0, segment});
    } catch (...) {
        tLastError = "out of memory";
        return nullptr;
    }
    tw_paragraph& view = paragraphs->views[index];
    view.left_indent = settings.left;
    view.right_indent = settings.right;
    view.first_line_indent = settings.firstLine;
    view.tab_origin = settings.tabOrigin;
    view.alignment = static_cast<tw_alignment>(settings.alignment);
    view.line_height = settings.lineHeight;
    view.font_size = settings.fontSize;
    view.tab_count = tabs.size();
    view.tabs = tabs.data();
    view.segment_count = kept.paragraph.segments.size();
    view.run_count = runs.size();
    view.runs = runs.data();
    view.continuation = kept.paragraph.continuation ? 1 : 0;
    view.page_break_before = kept.pageBreakBefore ? 1 : 0;
    return &view;
}

tw_status tw_paragraphs_role(const tw_paragraphs* paragraphs, tw_paragraph_role* role) {
    return Guard([&] {
        Require(paragraphs, "paragraphs");
        Require(role, "role");
        // next counts the paragraphs given; the last one given is next - 1.
        if (paragraphs->next == 0 || paragraphs->next > paragraphs->kept.size())
            return Fail(TW_ERROR_ARGUMENT, "no paragraph has been given yet");
        *role = paragraphs->kept[paragraphs->next - 1].role;
        return TW_OK;
    });
}

tw_status tw_paragraphs_text(tw_paragraphs* paragraphs, const char** text, size_t* length) {
    return Guard([&] {
        Require(paragraphs, "paragraphs");
        Require(text, "text");
        Require(length, "length");
        if (paragraphs->next == 0 || paragraphs->next > paragraphs->kept.size())
            return Fail(TW_ERROR_ARGUMENT, "no paragraph has been given yet");
        const std::size_t index = paragraphs->next - 1;
        if (paragraphs->texts.size() <= index) paragraphs->texts.resize(paragraphs->kept.size());
        std::string& made = paragraphs->texts[index];
        if (made.empty()) made = renderers::shownText(paragraphs->kept[index].paragraph);
        *text = made.data();
        *length = made.size();
        return TW_OK;
    });
}

void tw_paragraphs_close(tw_paragraphs* paragraphs) { delete paragraphs; }

tw_status tw_outline_open(tw_document* document, const tw_options* options, tw_facts* facts, tw_outline** outline) {
    return Named(LabelOf(document), Guard([&] {
        Require(document, "document");
        Require(outline, "outline");
        *outline = nullptr;
        if (facts != nullptr) *facts = {};
        const tw_options& chosen = OptionsOr(options);
        auto made = std::make_unique<tw_outline>();
        std::string error;
        // The reader the command's info reads with: one reading gives the facts and the outline.
        std::unique_ptr<renderers::Renderer> reader = renderers::MakeOutlineReader(made->outline, error);
        if (!reader) return Fail(TW_ERROR_ENCODING, error);
        OpenSource source(*document);
        host::DocumentFacts read;
        const bool done = convert::ReadDocument(document->module->entries(), source.get(), *reader,
                                                host::ChunkPolicy::PerParagraph, nullptr, read, error) &&
                          reader->finish();
        FillFacts(read, 0, facts);
        if (!done) return ReadFailure(error.empty() ? reader->error() : error, false);
        if (chosen.strict && !read.looksLikeTotalWord()) return NotTotalWord();
        made->lines.reserve(made->outline.furniture.size());
        for (const renderers::FurnitureLine& line : made->outline.furniture)
            made->lines.push_back({RoleOf(line.command.kind), line.command.line, PagesOf(line.command.pages),
                                   static_cast<tw_alignment>(line.alignment), line.page, line.text.data(),
                                   line.text.size()});
        *outline = made.release();
        return TW_OK;
    }));
}

size_t tw_outline_pages(const tw_outline* outline) { return outline != nullptr ? outline->outline.pages : 0; }

size_t tw_outline_layouts(const tw_outline* outline, const unsigned** layouts) {
    if (layouts != nullptr) *layouts = outline != nullptr ? outline->outline.layouts.data() : nullptr;
    return outline != nullptr ? outline->outline.layouts.size() : 0;
}

size_t tw_outline_lines(const tw_outline* outline, const tw_header_footer_line** lines) {
    if (lines != nullptr) *lines = outline != nullptr ? outline->lines.data() : nullptr;
    return outline != nullptr ? outline->lines.size() : 0;
}

void tw_outline_close(tw_outline* outline) { delete outline; }

}  // extern "C"
