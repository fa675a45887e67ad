// The C conversion API (include/totalword/convert.h) over the conversion
// layer: every entry point catches whatever is thrown and answers a status.
#include "totalword/convert.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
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
#include "writers/plugins.h"
#include "convert/paragraph_queue.h"
#include "reader/outline.h"
#include "reader/reader.h"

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
    // dladdr answers 0 when it cannot place the address in a loaded object. The empty string then
    // tells LoadedModule to do without this folder; a file name with no folder in it ends the same
    // way.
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
    // The writer plugins are installed below the same folders (every
    // conversion loads a module first, so they are known in time).
    static bool pluginFoldersSet = false;
    if (!pluginFoldersSet) writers::SetPluginFolders([folders] { return folders; });
    pluginFoldersSet = true;
    std::string error;
    std::unique_ptr<host::Module> module =
        convert::LoadFilterModule(key, [&folders] { return folders; },
                                  "next to libtotalword-convert.so or in " + std::string(TOTALWORD_INSTALL_LIBDIR) +
                                      "; name it with module_path or TOTALWORD_MODULE",
                                  error);
    if (!module) throw Failure{TW_ERROR_MODULE, error};
    return *modules.emplace(key, std::move(module)).first->second;
}

}  // namespace

struct tw_options {
    const writers::OutputFormat* format = &writers::OutputFormats().front();
    // The code page's table is made once when it is chosen, not per
    // document: making it costs more than converting a small document.
    reader::ReadingOptions reading;
    writers::WritingOptions writing;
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
    reader::DocumentOutline outline;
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
        options->reading.codePage = reader::DefaultCodePage();
        if (!options->reading.codePage) throw Failure{TW_ERROR_ENCODING, "the default code page cannot be made"};
        return options;
    }();
    return *defaults;
}

const tw_options& OptionsOr(const tw_options* options) { return options != nullptr ? *options : Defaults(); }

convert::Settings SettingsOf(const tw_options& options) {
    convert::Settings settings;
    settings.format = options.format;
    settings.reading = options.reading;
    settings.writing = options.writing;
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
    // Declared last so that it is destroyed first, while the file or memory it refers to still
    // exists.
    std::optional<convert::Source> source_;
};

// A failed reading's status: the output's when writing failed, else the read's.
tw_status ReadFailure(const std::string& error, bool writeFailed) {
    return Fail(writeFailed ? TW_ERROR_WRITE : TW_ERROR_READ, error);
}

// Turns the facts into their C form, with 0 or 1 for each bool. A NULL out is allowed because the
// conversion calls take facts as optional.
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

tw_role RoleOf(reader::FurnitureKind kind) {
    return kind == reader::FurnitureKind::Header ? TW_ROLE_HEADER : TW_ROLE_FOOTER;
}

tw_pages PagesOf(reader::FurniturePages pages) {
    return pages == reader::FurniturePages::Odd    ? TW_PAGES_ODD
           : pages == reader::FurniturePages::Even ? TW_PAGES_EVEN
                                                   : TW_PAGES_ALL;
}

using convert::ParagraphQueue;

static_assert(TW_ALIGN_LEFT == static_cast<int>(reader::Alignment::Left) &&
              TW_ALIGN_RIGHT == static_cast<int>(reader::Alignment::Right) &&
              TW_ALIGN_CENTRE == static_cast<int>(reader::Alignment::Centre) &&
              TW_ALIGN_JUSTIFIED == static_cast<int>(reader::Alignment::Justified));
static_assert(TW_TAB_LEFT == static_cast<int>(reader::TabKind::Left) &&
              TW_TAB_RIGHT == static_cast<int>(reader::TabKind::Right) &&
              TW_TAB_CENTRE == static_cast<int>(reader::TabKind::Centre) &&
              TW_TAB_DECIMAL == static_cast<int>(reader::TabKind::Decimal));
constexpr unsigned Bits(unsigned bits) { return bits; }
static_assert(Bits(TW_BOLD) == reader::kBold && Bits(TW_ITALIC) == reader::kItalic &&
              Bits(TW_UNDERLINE) == reader::kUnderline && Bits(TW_STRIKE) == reader::kStrike &&
              Bits(TW_SUPERSCRIPT) == reader::kSuperscript && Bits(TW_SUBSCRIPT) == reader::kSubscript);

}  // namespace

struct tw_paragraphs {
    std::unique_ptr<OpenSource> source;
    ParagraphQueue queue;
    std::unique_ptr<reader::Reader> reader;
    std::unique_ptr<host::Document> document;
    std::uint64_t reads = 0;  // chunks read, against a filter that runs away
    bool ended = false;       // the reader has been completed
    // The paragraph given last and its C views.
    std::optional<ParagraphQueue::Kept> current;
    std::vector<tw_tab_stop> tabs;
    std::vector<tw_run> runs;
    tw_paragraph view{};
    std::string text;  // made when asked for
    bool textMade = false;
    bool pastEnd = false;  // NULL was given
};

extern "C" {

// The pointer goes to the calling thread's own string; it is not to be freed.
const char* tw_last_error(void) { return tLastError.c_str(); }

int tw_last_errno(void) { return tLastErrno; }

const char* tw_version(void) { return TOTALWORD_VERSION; }

const char* tw_format_name(size_t index) {
    const auto formats = writers::OutputFormats();
    return index < formats.size() ? formats[index].name.data() : nullptr;
}

const char* tw_format_extension(size_t index) {
    const auto formats = writers::OutputFormats();
    return index < formats.size() ? formats[index].extension.data() : nullptr;
}

tw_status tw_options_new(tw_options** options) {
    // The new options start as a copy of the defaults, code page table included, so a default
    // encoding that cannot be loaded shows up here as TW_ERROR_ENCODING.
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
        const writers::OutputFormat* format = writers::FindOutputFormat(name);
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
        std::optional<reader::CodePage> codePage = reader::CodePage::load(encoding, error);
        if (!codePage) return Fail(TW_ERROR_ENCODING, std::string("code page ") + name + ": " + error);
        options->reading.codePage = std::make_shared<const reader::CodePage>(std::move(*codePage));
        return TW_OK;
    });
}

tw_status tw_options_set_show_commands(tw_options* options, int on) {
    return Guard([&] {
        Require(options, "options");
        options->reading.showCommands = on != 0;
        return TW_OK;
    });
}

tw_status tw_options_set_page_breaks(tw_options* options, int on) {
    return Guard([&] {
        Require(options, "options");
        options->writing.pageBreaks = on != 0;
        return TW_OK;
    });
}

tw_status tw_options_set_json(tw_options* options, int on) {
    return Guard([&] {
        Require(options, "options");
        options->writing.json = on != 0;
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
        options->writing.width = width;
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

// The module is left loaded for other documents; closing NULL does nothing.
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
        std::string error;
        // The job's own check, as the command makes it: never over the input.
        if (!convert::OutputIsNotInput(source.get(), path, error)) return Fail(TW_ERROR_ARGUMENT, error);
        io::StreamedOutput output;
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
    // Cleared here too, since a failed opening returns before tw_convert_to_file could do it.
    if (facts != nullptr) *facts = {};
    tw_document* document = nullptr;
    const tw_status opened = tw_open_path(path, module_path, &document);
    if (opened != TW_OK) return opened;
    // Not wrapped in Guard: the two calls guard themselves, and tw_close leaves the message alone,
    // so tw_last_error still explains converted afterwards.
    const tw_status converted = tw_convert_to_file(document, options, output, facts);
    tw_close(document);
    return converted;
}

tw_status tw_sync_outputs(void) {
    return Guard([&] {
        std::string error;
        if (!io::SyncCommittedOutputs(error)) return Fail(TW_ERROR_WRITE, error);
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
        reader::DocumentOutline outline;
        std::string error;
        if (!convert::InspectDocument(document->module->entries(), source.get(), Defaults().reading, read, outline,
                                      error))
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
        if (chosen.strict) {
            // Whether it looks like one is known only at its end: a reading
            // of the facts first, then the paragraphs.
            OpenSource source(*document);
            host::DocumentFacts read;
            reader::DocumentOutline outline;
            std::string error;
            if (!convert::InspectDocument(document->module->entries(), source.get(), chosen.reading, read, outline,
                                          error))
                return ReadFailure(error, false);
            if (!read.looksLikeTotalWord()) return NotTotalWord();
        }
        auto made = std::make_unique<tw_paragraphs>();
        made->source = std::make_unique<OpenSource>(*document);
        made->reader = std::make_unique<reader::Reader>(chosen.reading, made->queue);
        std::string error;
        made->document = host::Document::open(document->module->entries(), made->source->get().file(), *made->reader,
                                              &error, host::ChunkPolicy::PerParagraphMerged);
        if (!made->document) return ReadFailure(error, false);
        *paragraphs = made.release();
        return TW_OK;
    }));
}

namespace {

// Reads on until a paragraph waits or the document has ended; false, with
// the reason as the thread's last error, when the reading failed.
bool ReadAhead(tw_paragraphs& paragraphs) {
    host::Document& document = *paragraphs.document;
    // Every chunk reads at least one byte; more reads than this would be a
    // filter that runs away.
    const std::uint64_t limit = 2 * paragraphs.source->get().size() + 16;
    while (paragraphs.queue.waiting.empty() && !paragraphs.ended) {
        if (document.ended() || paragraphs.reads >= limit) {
            paragraphs.reader->finish();
            paragraphs.ended = true;
            if (paragraphs.reads >= limit && !document.ended()) {
                tLastError = "the filter did not reach the end of the document";
                return false;
            }
            if (document.end() == host::ReadEnd::ReadFailure) {
                tLastError = paragraphs.source->get().readFailure();
                return false;
            }
            break;
        }
        document.readChunk();
        ++paragraphs.reads;
    }
    return true;
}

}  // namespace

const tw_paragraph* tw_paragraphs_next(tw_paragraphs* paragraphs) {
    if (paragraphs == nullptr) return nullptr;
    tLastError.clear();
    try {
        paragraphs->current.reset();
        paragraphs->textMade = false;
        if (!ReadAhead(*paragraphs) || paragraphs->queue.waiting.empty()) {
            paragraphs->pastEnd = true;
            return nullptr;
        }
        paragraphs->current = std::move(paragraphs->queue.waiting.front());
        paragraphs->queue.waiting.pop_front();
        const ParagraphQueue::Kept& kept = *paragraphs->current;
        const reader::ParagraphSettings& settings = kept.paragraph.settings;
        std::vector<tw_tab_stop>& tabs = paragraphs->tabs;
        std::vector<tw_run>& runs = paragraphs->runs;
        tabs.clear();
        runs.clear();
        for (const reader::TabStop& tab : settings.tabs)
            tabs.push_back({static_cast<tw_tab_kind>(tab.kind), tab.position, tab.alignChar});
        for (std::size_t segment = 0; segment < kept.paragraph.segments.size(); ++segment)
            for (const reader::Run& run : kept.paragraph.segments[segment].runs)
                // Never a null pointer, even for no text: callers may hand it to memcpy.
                runs.push_back({run.text.empty() ? "" : run.text.data(), run.text.size(), run.style.attributes,
                                run.style.fontSize, run.style.command ? 1 : 0, segment});
        tw_paragraph& view = paragraphs->view;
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
    } catch (...) {
        tLastError = "out of memory";
        paragraphs->current.reset();
        return nullptr;
    }
}

tw_status tw_paragraphs_role(const tw_paragraphs* paragraphs, tw_paragraph_role* role) {
    return Guard([&] {
        Require(paragraphs, "paragraphs");
        Require(role, "role");
        if (!paragraphs->current) return Fail(TW_ERROR_ARGUMENT, "no paragraph has been given yet");
        *role = paragraphs->current->role;
        return TW_OK;
    });
}

tw_status tw_paragraphs_text(tw_paragraphs* paragraphs, const char** text, size_t* length) {
    return Guard([&] {
        Require(paragraphs, "paragraphs");
        Require(text, "text");
        Require(length, "length");
        if (!paragraphs->current) return Fail(TW_ERROR_ARGUMENT, "no paragraph has been given yet");
        if (!paragraphs->textMade) {
            paragraphs->text = reader::shownText(paragraphs->current->paragraph);
            paragraphs->textMade = true;
        }
        *text = paragraphs->text.data();
        *length = paragraphs->text.size();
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
        // The reading the command's info makes: one reading gives the facts and the outline
        // (its texts in the default code page, as info shows them).
        OpenSource source(*document);
        host::DocumentFacts read;
        const bool done = convert::InspectDocument(document->module->entries(), source.get(), Defaults().reading,
                                                   read, made->outline, error);
        FillFacts(read, 0, facts);
        if (!done) return ReadFailure(error, false);
        if (chosen.strict && !read.looksLikeTotalWord()) return NotTotalWord();
        made->lines.reserve(made->outline.furniture.size());
        for (const reader::FurnitureLine& line : made->outline.furniture)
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
