// totalword: converts TotalWord documents to text, HTML, Markdown,
// OpenDocument and call traces through the filter module, and tells whether a file looks
// like a TotalWord document.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "io/atomic_output.h"
#include "cli/batch.h"
#include "cli/batch_plan.h"
#include "cli/common.h"
#include "cli/convert.h"
#include "cli/help_text.h"
#include "cli/inputs.h"
#include "cli/module_locator.h"
#include "cli/plugin_command.h"
#include "convert/conversion.h"
#include "host/input_file.h"
#include "writers/formats.h"
#include "writers/plugins.h"
#include "reader/outline.h"
#include "writers/support.h"

namespace totalword::cli {
namespace {

namespace fs = std::filesystem;

// The same statuses for every subcommand: told once, by totalword --help
// (and the man page), not again by each subcommand's help.
std::string ExitStatusText() {
    return "Exit status, the same for every subcommand:\n" +
           HelpTable({
               {"0", "success (the converters convert a file that does not look like a TotalWord document, "
                     "with a warning)"},
               {"1", "unreadable input, I/O error or module not loadable; a single document that fails (also "
                     "with --out-dir); a failed final sync of the outputs; info: a file that does not look like "
                     "a TotalWord document"},
               {"2", "usage error; an output that would overwrite an input of the run, or two inputs that would "
                     "make the same output (refused before anything is written)"},
               {"3", "some documents of a batch failed; info: some of the files named could not be read or do "
                     "not look like TotalWord documents"},
           }) +
           "\n" +
           WrapText("Run 'totalword SUBCOMMAND --help' for a subcommand's options; totalword(1) tells the details.", 0);
}
constexpr const char* kSubcommandFooter =
    "Run 'totalword --help' for the exit status; totalword(1) tells the details.";

// Code page 437 unless --encoding names another: the one most documents were typed in.
constexpr const char* kDefaultCodePage = "CP437";

// What the options of one converting subcommand hold.
struct ConvertOptions {
    std::vector<std::string> inputs;
    std::string output;
    std::string outDir;
    std::string filesFrom;
    std::string report;
    std::string relativeTo;
    std::vector<std::string> include;
    std::vector<std::string> exclude;
    std::string encoding{kDefaultCodePage};
    std::optional<std::string> width;  // text: --width; checked by RunConvert, as jobs
    std::optional<std::string> page, dpi, size;  // png: --page, --dpi, --size; checked alike
    std::optional<std::string> splitParagraphs;  // --split-paragraphs; checked by RunConvert
    std::string title;
    std::string module;
    std::optional<std::string> jobs;  // checked by RunConvert, so that a bad value gets a plain message
    bool update = false;
    bool nulSeparated = false;
    bool quiet = false;
    bool showCommands = false;
    bool noPageBreaks = false;
    bool json = false;
    bool stopAtBreaks = false;
    bool noSync = false;
    bool streamPackage = false;  // -o - asked for a binary package on standard output
};

struct InfoOptions {
    std::vector<std::string> inputs;
    std::string module;
    bool json = false;
};

// The code page names are the conversion layer's, shared with the library.
using convert::CodePageName;

// Returns the status as well as printing, so that a check can end its caller with a single return
// statement.
int Usage(const std::string& message) {
    std::fprintf(stderr, "totalword: %s\nRun 'totalword --help' for more information.\n", message.c_str());
    return kExitUsage;
}

// Prints the reason for a failure itself. Callers that get null only have to return kExitFailure
// and add no message of their own.
std::unique_ptr<host::Module> LoadModule(const std::string& option) {
    std::string error;
    std::unique_ptr<host::Module> module = LoadFilterModule(option, error);
    if (!module) PrintProblem("", error);
    return module;
}

// A number given as an option's value: digits only (no sign, no spaces),
// and few enough of them to fit; else nothing.
std::optional<unsigned> WholeNumber(const std::string& text) {
    constexpr std::size_t kMostDigits = 6;
    if (text.empty() || text.size() > kMostDigits || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return static_cast<unsigned>(std::stoul(text));
}

int RunConvert(const writers::OutputFormat& format, const ConvertOptions& given) {
    ConvertOptions o = given;
    ConvertSettings settings;
    settings.conversion.format = &format;
    settings.conversion.reading.showCommands = o.showCommands;
    settings.conversion.writing.pageBreaks = !o.noPageBreaks;
    settings.conversion.writing.json = o.json;
    settings.title = o.title;
    settings.conversion.chunkPerParagraph = o.stopAtBreaks;
    settings.warnNotTotalWord = !o.quiet;
    settings.writeBackEarly = !o.noSync;

    // 0 (the default) is one worker per core.
    unsigned jobs = 0;
    if (o.jobs) {
        const std::optional<unsigned> given = WholeNumber(*o.jobs);
        if (!given) return Usage("-j takes a number of jobs (0 = one per core), not '" + *o.jobs + "'");
        jobs = *given;
    }
    if (o.width) {
        // Out of range in the library's words (tw_options_set_width), so that both refuse alike.
        const std::string range =
            std::to_string(convert::kNarrowestWidth) + " to " + std::to_string(convert::kWidestWidth);
        const std::optional<unsigned> width = WholeNumber(*o.width);
        if (!width) return Usage("--width takes a number of columns (" + range + "), not '" + *o.width + "'");
        if (*width < convert::kNarrowestWidth || *width > convert::kWidestWidth)
            return Usage("--width: " + *o.width + " not in range " + range);
        settings.conversion.writing.width = *width;
    }
    if (o.splitParagraphs) {
        // Shorter pieces would cut words that fit on any line.
        constexpr std::size_t kShortestPiece = 64;
        const std::optional<unsigned> longest = WholeNumber(*o.splitParagraphs);
        if (!longest || *longest < kShortestPiece)
            return Usage("--split-paragraphs takes a number of bytes (64 or more), not '" + *o.splitParagraphs + "'");
        settings.conversion.writing.longestParagraph = *longest;
    }
    // A page image: which page, at what resolution or size. The bounds keep
    // an image within what a viewer opens (a letter page at 1200 dpi).
    constexpr unsigned kMostDpi = 1200, kMostPixels = 13200;
    if (o.page) {
        const std::optional<unsigned> page = WholeNumber(*o.page);
        if (!page || *page == 0) return Usage("--page takes a page number (from 1), not '" + *o.page + "'");
        settings.conversion.writing.page = *page;
    }
    if (o.dpi) {
        const std::optional<unsigned> dpi = WholeNumber(*o.dpi);
        if (!dpi || *dpi == 0 || *dpi > kMostDpi)
            return Usage("--dpi takes a resolution of 1 to " + std::to_string(kMostDpi) + " dots per inch, not '" + *o.dpi + "'");
        settings.conversion.writing.dpi = *dpi;
    }
    if (o.size) {
        const std::optional<unsigned> pixels = WholeNumber(*o.size);
        if (!pixels || *pixels < 16 || *pixels > kMostPixels)
            return Usage("--size takes the image's longer side in pixels (16 to " + std::to_string(kMostPixels) +
                         "), not '" + *o.size + "'");
        settings.conversion.writing.pixels = *pixels;
    }

    const bool batch = !o.outDir.empty();
    // With no document named, a filter reads its standard input, unless
    // that is the terminal, where nobody would be typing a document.
    if (o.inputs.empty() && o.filesFrom.empty() && !batch && ::isatty(STDIN_FILENO) == 0) o.inputs.push_back("-");
    if (o.inputs.empty() && o.filesFrom.empty()) return Usage("no document named; give FILE, a folder or --files-from");
    if (batch && !o.output.empty()) return Usage("-o and --out-dir exclude each other");
    if (batch && !o.title.empty()) return Usage("--title names one document; a batch's outputs are named by their files");
    if (o.output == "-") {
        // A binary package goes where it is asked to (a pipe, a file), but
        // never onto a terminal, where it would show as garbage.
        if (format.needsFile && ::isatty(STDOUT_FILENO) != 0)
            return Usage(std::string(format.name) +
                         " writes a binary package, not to a terminal (-o -): give -o FILE or redirect standard output");
        o.output.clear();
        o.streamPackage = format.needsFile;
    }
    if (!o.relativeTo.empty() && !batch) return Usage("--relative-to names where a batch's outputs keep their paths; it needs --out-dir DIR");
    if ((!o.include.empty() || !o.exclude.empty()) && !batch)
        return Usage("--include and --exclude choose the documents in folders; they need --out-dir DIR");
    if (o.nulSeparated && o.filesFrom.empty()) return Usage("-0 tells how --files-from separates its paths; give --files-from");
    if (!batch) {
        if (!o.filesFrom.empty()) return Usage("--files-from needs --out-dir DIR for the outputs");
        if (o.inputs.size() > 1) return Usage("several documents need --out-dir DIR for the outputs");
        if (IsDirectory(o.inputs.front()))
            return Usage(o.inputs.front() + ": is a directory; give --out-dir DIR to convert the documents in it");
        if (format.needsFile && o.output.empty() && !o.streamPackage)
            return Usage(std::string(format.name) +
                         " writes a binary package: give -o FILE (or -o - for standard output that is not a terminal)");
        if (o.report == "-" && o.output.empty())
            return Usage("--report - and the document would both go to standard output; give -o FILE");
    }
    int stdinUses = (o.filesFrom == "-" ? 1 : 0);
    for (const std::string& input : o.inputs) stdinUses += input == "-" ? 1 : 0;
    if (stdinUses > 1) return Usage("standard input can be read only once");
    if (batch && stdinUses > 0 && o.filesFrom != "-") return Usage("a batch reads no document from standard input");

    // The code page table is made once per run (making it costs 256 iconv
    // calls, more than converting a small document) and lives as long as it.
    if (format.rendersText()) {
        std::string error;
        std::optional<reader::CodePage> codePage = reader::CodePage::load(CodePageName(o.encoding), error);
        if (!codePage) return Usage("--encoding " + o.encoding + ": " + error);
        settings.conversion.reading.codePage = std::make_shared<const reader::CodePage>(std::move(*codePage));
    }

    // A writer in a plugin that cannot be loaded fails the run before any
    // document is read (not every document of a batch with the same reason).
    if (std::string error; !writers::PrepareWriter(format, error)) {
        PrintProblem("", error);
        return kExitFailure;
    }
    std::unique_ptr<host::Module> module = LoadModule(o.module);
    if (!module) return kExitFailure;

    // Each worker holds one document's open files and buffers; 256 at once
    // is more than any disk keeps busy.
    constexpr unsigned kMostWorkers = 256;
    const unsigned workers =
        !batch ? 1u : std::min(kMostWorkers, jobs == 0 ? std::max(1u, std::thread::hardware_concurrency()) : jobs);
    PlanRequest request;
    request.named = o.inputs;
    request.lanes = workers;  // the check walks the folders as the run will
    PathList list;
    if (!o.filesFrom.empty()) {
        std::string error;
        if (!list.open(o.filesFrom, o.nulSeparated, error)) {
            PrintProblem(o.filesFrom == "-" ? "standard input" : o.filesFrom, error);
            return kExitFailure;
        }
        request.list = &list;
    }
    request.outDir = o.outDir;
    request.output = o.output;
    request.extension = std::string(format.extensionFor(settings.conversion.writing.json));
    request.relativeTo = o.relativeTo;
    request.selection.include = o.include;
    request.selection.exclude = o.exclude;
    request.update = o.update;
    request.report = o.report;
    request.sizes = !o.quiet && ::isatty(STDERR_FILENO) != 0;  // as options.progress below
    Plan plan(std::move(request));
    {
        std::string error;
        if (!plan.check(error)) {
            PrintProblem(o.filesFrom == "-" ? "standard input" : o.filesFrom, error);
            return kExitFailure;
        }
    }
    if (!plan.refusals().empty()) {
        for (const std::string& refusal : plan.refusals()) PrintProblem("", refusal);
        PrintProblem("", "nothing was converted");
        return kExitUsage;
    }

    std::FILE* report = nullptr;
    bool closeReport = false;
    if (!o.report.empty()) {
        if (o.report == "-") {
            report = stdout;
        } else {
            report = std::fopen(o.report.c_str(), "w");
            if (report == nullptr) {
                PrintProblem(o.report, std::string("cannot write the report: ") + std::strerror(errno));
                return kExitFailure;
            }
            closeReport = true;
        }
    }
    struct ReportCloser {
        std::FILE* file;
        bool close;
        ~ReportCloser() {
            if (close) std::fclose(file);
        }
    } closer{report, closeReport};

    if (batch) {
        std::error_code ec;
        fs::create_directories(o.outDir, ec);
        if (ec || !IsDirectory(o.outDir)) {
            PrintProblem(o.outDir, "cannot make the output folder" + (ec ? ": " + ec.message() : std::string()));
            return kExitFailure;
        }
    }

    BatchOptions options;
    options.workers = workers;
    options.report = report;
    options.progress = !o.quiet && ::isatty(STDERR_FILENO) != 0;
    options.summary = batch && !o.quiet;
    options.sync = !o.noSync;
    const BatchCounts counts = RunBatch(module->entries(), plan.jobs(), settings, options);
    // Outputs that may not be on stable storage are an I/O error of the run.
    if (!counts.synced) return kExitFailure;
    if (counts.failed == 0) return kExitOk;
    // A run of one document fails as that document does.
    return counts.converted + counts.failed == 1 ? kExitFailure : kExitPartial;
}

int RunInfo(const InfoOptions& given) {
    InfoOptions o = given;
    // With no file named, info reads standard input as the converters do.
    if (o.inputs.empty() && ::isatty(STDIN_FILENO) == 0) o.inputs.push_back("-");
    if (o.inputs.empty()) return Usage("no file named; give FILE, or - for standard input");
    if (std::count(o.inputs.begin(), o.inputs.end(), "-") > 1) return Usage("standard input can be read only once");
    std::unique_ptr<host::Module> module = LoadModule(o.module);
    if (!module) return kExitFailure;
    int status = kExitOk;
    for (const std::string& path : o.inputs) {
        const std::string shown = path == "-" ? "standard input" : path;
        std::string error;
        DocumentFacts facts;
        // One read gives the facts (the driver's) and the outline (the reader's).
        reader::DocumentOutline outline;
        std::unique_ptr<host::InputFile> input = host::InputFile::open(path, error);
        std::optional<convert::Source> source;
        if (input) source.emplace(*input);
        // The code page only decides how the texts read; info shows them in the default one.
        if (!input || !convert::InspectDocument(module->entries(), *source, reader::ReadingOptions{}, facts, outline,
                                                error)) {
            PrintProblem(shown, error);
            // Several files are a batch: the others are still looked at.
            status = o.inputs.size() > 1 ? kExitPartial : kExitFailure;
            // Every file named has its record, as in a batch's report; the
            // verdict is null: nothing was read to give one.
            if (o.json)
                std::cout << "{\"path\":" << JsonPathString(path) << ",\"totalword\":null,\"error\":"
                          << JsonPathString(error) << "}\n";
            continue;
        }
        const bool looks = facts.looksLikeTotalWord();
        // info answers the question in its status too: scripts ask it whether a file is one.
        if (!looks) status = o.inputs.size() > 1 ? kExitPartial : kExitFailure;
        if (o.json) {
            // The path is written as the batch report writes it, so it names
            // its file exactly whatever its bytes.
            nlohmann::ordered_json line{
                {"totalword", looks},
                {"layout_area", facts.layoutAreaFound},
                {"layout_area_offset", facts.layoutAreaFound ? nlohmann::ordered_json(facts.layoutAreaOffset) : nlohmann::ordered_json()},
                {"end_marker", facts.endMarkerSeen},
                {"layout_records", facts.layoutRecords},
                {"bytes", facts.bytes},
                {"paragraphs", facts.paragraphs},
                {"characters", facts.characters},
                {"page_breaks", facts.pageBreaks},
                {"pages", outline.pages},
                {"layouts", outline.layouts},
            };
            for (reader::FurnitureKind kind : {reader::FurnitureKind::Header, reader::FurnitureKind::Footer}) {
                nlohmann::ordered_json lines = nlohmann::ordered_json::array();
                for (const reader::FurnitureLine& f : outline.furniture) {
                    if (f.command.kind != kind) continue;
                    lines.push_back({{"line", f.command.line}, {"pages", writers::furniturePagesName(f.command.pages)},
                                     {"alignment", writers::alignmentName(f.alignment)}, {"page", f.page},
                                     {"text", f.text}});
                }
                line[kind == reader::FurnitureKind::Header ? "headers" : "footers"] = lines;
            }
            std::cout << "{\"path\":" << JsonPathString(path) << ','
                      << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).substr(1) << '\n';
            continue;
        }
        std::string verdict = looks ? "a TotalWord document" : "does not look like a TotalWord document";
        if (!looks) verdict += " (" + facts.missingSigns() + ")";
        std::cout << shown << ": " << verdict << '\n';
        std::cout << "  layout area marker: "
                  << (facts.layoutAreaFound ? "found at byte " + std::to_string(facts.layoutAreaOffset)
                                            : std::string("not found"))
                  << '\n'
                  << "  end marker line: " << (facts.endMarkerSeen ? "seen" : "not seen") << '\n'
                  << "  layout records: " << facts.layoutRecords << '\n'
                  << "  size: " << facts.bytes << " bytes\n"
                  << "  paragraphs: " << facts.paragraphs << '\n'
                  << "  characters: " << facts.characters << '\n'
                  << "  page breaks: " << facts.pageBreaks << '\n'
                  << "  pages: " << outline.pages << '\n' << "  layouts used:";
        for (unsigned layout : outline.layouts) std::cout << ' ' << layout;
        std::cout << '\n';
        for (const reader::FurnitureLine& f : outline.furniture) {
            std::cout << "  " << writers::furnitureKindName(f.command.kind) << " line " << f.command.line << " ("
                      << writers::furniturePagesName(f.command.pages) << " pages, "
                      << writers::alignmentName(f.alignment) << ", on page " << f.page << "): " << f.text << '\n';
        }
    }
    std::cout.flush();
    if (!std::cout) {
        PrintProblem("", "cannot write to standard output");
        return kExitFailure;
    }
    return status;
}

void AddConvertOptions(CLI::App& sub, ConvertOptions& o, bool renders) {
    sub.add_option("FILE", o.inputs,
                   "Each FILE is a document, or a folder searched for " + TotalWordNamesText() +
                       " files. With no FILE, or when FILE is -, read standard input.");
    sub.add_option("-o,--output", o.output, "Write the output to FILE (standard output when FILE is - or not given)")
        ->type_name("FILE");
    sub.add_option("--out-dir", o.outDir, "Convert a batch: outputs go below DIR, keeping the input folder tree")
        ->type_name("DIR");
    sub.add_option_function<std::string>("-j,--jobs", [&o](const std::string& value) { o.jobs = value; },
                                         "Convert N documents side by side (default and 0: one per core)")
        ->type_name("N");
    sub.add_option("--files-from", o.filesFrom, "Read the documents' paths, one per line, from FILE (standard input when FILE is -)")
        ->type_name("FILE");
    sub.add_flag("-0,--null", o.nulSeparated, "--files-from separates paths by NUL bytes, as find -print0 writes them");
    sub.add_option("--relative-to", o.relativeTo,
                   "Outputs keep their path below DIR (instead of a folder's name or a file's name alone)")
        ->type_name("DIR");
    sub.add_option("--include", o.include,
                   "Convert the files in folders that match PATTERN (fnmatch; instead of " + TotalWordNamesText() +
                       "; repeatable)")
        ->type_name("PATTERN")
        ->allow_extra_args(false);
    sub.add_option("--exclude", o.exclude, "Skip the files in folders that match PATTERN (fnmatch; repeatable)")
        ->type_name("PATTERN")
        ->allow_extra_args(false);
    sub.add_flag("-u,--update", o.update, "Skip a document whose output exists and is newer than the document");
    sub.add_option("--report", o.report,
                   "Write one JSON line per document to FILE (- for stdout): path, output, status, "
                   "looks_like_totalword, bytes, paragraphs, characters, output_bytes, milliseconds, error "
                   "(skipped: reason)")
        ->type_name("FILE");
    sub.add_option("--module", o.module, "Load the filter module from PATH (also: TOTALWORD_MODULE)")
        ->type_name("PATH");
    sub.add_flag("-q,--quiet", o.quiet, "No progress bar, summary line or warnings");
    sub.add_option("--title", o.title, "Name the document NAME in its output (default: its file name)")
        ->type_name("NAME");
    sub.add_flag("--no-sync", o.noSync,
                 "Do not sync the outputs to stable storage before exiting (faster; for scratch outputs)");
    if (renders) {
        sub.add_option("--encoding", o.encoding,
                       std::string("Code page of characters 128 to 255: any name iconv knows (default: ") +
                           kDefaultCodePage + ")")
            ->type_name("NAME");
        sub.add_flag("--show-commands", o.showCommands,
                     "Show the document's command text: dot command lines, layout switch lines and the typed "
                     "text after a command (hidden by default)");
        sub.add_flag("--no-page-breaks", o.noPageBreaks, "Leave page breaks out (text: a blank line instead of a form feed)");
        sub.add_option_function<std::string>(
               "--split-paragraphs", [&o](const std::string& value) { o.splitParagraphs = value; },
               "Write a paragraph longer than N bytes (64 or more) as several, cut at blanks (for office suites)")
            ->type_name("N");
    }
    sub.footer(kSubcommandFooter);
}

// The parser's messages in the words of the rest of the command; one it
// has no plainer words for is given as it is.
std::string PlainParseMessage(const CLI::ParseError& e, const std::string& subcommands) {
    const std::string message = e.what();
    if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr && message == "A subcommand is required")
        return "a subcommand is required: " + subcommands;
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        // "The following argument(s) was/were not expected: ARGS"
        const std::size_t colon = message.find(": ");
        if (colon != std::string::npos)
            return std::string(message.find("arguments were") != std::string::npos ? "unknown options or arguments: "
                                                                                   : "unknown option or argument: ") +
                   message.substr(colon + 2);
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        // "NAME: 1 required TYPE missing": an option given without its value.
        const std::size_t colon = message.find(": ");
        const std::size_t required = message.find(" required ");
        if (colon != std::string::npos && required != std::string::npos && message.ends_with(" missing")) {
            const std::string name = message.substr(0, colon);
            const std::size_t typeAt = required + std::strlen(" required ");
            const std::string type = message.substr(typeAt, message.size() - std::strlen(" missing") - typeAt);
            return name + " needs a value: " + name + " " + type;
        }
    }
    return message;
}

int Main(int argc, char** argv) {
    const std::string version = std::string("totalword ") + TOTALWORD_VERSION;
    // The version alone is answered before the parser is made: making it
    // (every subcommand's options and help) costs more than the rest of
    // the command's start. The words are the parser's own --version's.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::fputs((version + '\n').c_str(), stdout);
        return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? kExitOk : kExitFailure;
    }
#if TOTALWORD_COMMAND_HANDS_ON_PLUGIN_FORMATS
    // A run in a plugin's format is the other build's (cli/plugin_command.h);
    // the subcommand is always the first argument.
    if (argc > 1) {
        const writers::OutputFormat* format = writers::FindOutputFormat(argv[1]);
        if (format != nullptr && writers::WrittenByPlugin(*format)) return HandOnToPluginCommand(argv);
    }
    writers::RefusePlugins(std::string("this build of the command loads no writer plugin; ") + kPluginCommandName +
                           " does");
#endif
    io::InstallTemporaryFileCleanup();
    writers::SetPluginFolders(&CommandFolders);

    CLI::App app{"Convert TotalWord documents to text, HTML, Markdown and OpenDocument, and show what the "
                 "filter reads.",
                 "totalword"};
    // Subcommands take the help flag and the layout from the command as
    // they are made: both are set first.
    app.formatter(std::make_shared<HelpLayout>());
    app.set_help_flag("-h,--help", "Show this help and exit");
    constexpr const char* kVersionHelp = "Show the version and exit";
    app.set_version_flag("--version", version, kVersionHelp);
    app.require_subcommand(1);

    // A subcommand per output format, in the table's order. When the first
    // argument names a subcommand, only that one is made: the parser takes
    // one subcommand (require_subcommand(1)), so the others could not be
    // used, and making them all is most of the command's start.
    const std::span<const writers::OutputFormat> formats = writers::OutputFormats();
    const std::string_view named = argc > 1 ? argv[1] : "";
    bool namesSubcommand = named == "info";
    for (const writers::OutputFormat& format : formats) namesSubcommand = namesSubcommand || format.name == named;
    // The statuses are told by the command's own help only.
    if (!namesSubcommand) app.footer(ExitStatusText());
    std::vector<ConvertOptions> options(formats.size());
    std::vector<CLI::App*> commands(formats.size(), nullptr);
    std::string subcommandList;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        const writers::OutputFormat& format = formats[i];
        subcommandList += std::string(format.name) + ", ";
        if (namesSubcommand && format.name != named) continue;
        CLI::App* sub = app.add_subcommand(std::string(format.name), std::string(format.description));
        AddConvertOptions(*sub, options[i], format.rendersText());
        if (format.name == "text")
            sub->add_option_function<std::string>(
                   "--width", [&o = options[i]](const std::string& value) { o.width = value; },
                   "Wrap paragraphs at N columns (" + std::to_string(convert::kNarrowestWidth) + " to " +
                       std::to_string(convert::kWidestWidth) +
                       "), keeping their indents and alignment (default: a line per paragraph)")
                ->type_name("N");
        if (format.name == "png") {
            sub->add_option_function<std::string>(
                   "--page", [&o = options[i]](const std::string& value) { o.page = value; },
                   "The page to draw, from 1 (default: 1)")
                ->type_name("N");
            sub->add_option_function<std::string>(
                   "--dpi", [&o = options[i]](const std::string& value) { o.dpi = value; },
                   "The image's resolution in dots per inch (default: 96)")
                ->type_name("D");
            sub->add_option_function<std::string>(
                   "--size", [&o = options[i]](const std::string& value) { o.size = value; },
                   "The image's longer side in pixels, in place of --dpi (a thumbnail)")
                ->type_name("PIXELS");
        }
        if (!format.jsonExtension.empty())
            sub->add_flag("--json", options[i].json, "One JSON object per call: {\"call\": NAME, \"args\": [...]}");
        if (format.choosesChunks)
            sub->add_flag("--stop-at-breaks", options[i].stopAtBreaks,
                          "Answer 1 to every paragraph break and mark the chunk ends");
        sub->set_version_flag("--version", version, kVersionHelp);
        commands[i] = sub;
    }
    InfoOptions info;
    CLI::App* infoCommand = app.add_subcommand(
        "info", "Whether each FILE looks like a TotalWord document, its layout area, size, paragraphs and characters");
    infoCommand->add_option("FILE", info.inputs, "With no FILE, or when FILE is -, read standard input.");
    infoCommand->add_flag("--json", info.json,
                          "One JSON object per file (one that cannot be read: path, totalword null and error)");
    infoCommand->add_option("--module", info.module, "Load the filter module from PATH (also: TOTALWORD_MODULE)")
        ->type_name("PATH");
    infoCommand->set_version_flag("--version", version, kVersionHelp);
    infoCommand->footer(kSubcommandFooter);

    bool knownSubcommand = false;
    for (const CLI::App* sub : app.get_subcommands({})) knownSubcommand = knownSubcommand || (argc > 1 && sub->check_name(argv[1]));
    if (argc > 1 && argv[1][0] != '-' && !knownSubcommand)
        return Usage(std::string("unknown subcommand '") + argv[1] + "'; the subcommands are " +
                     subcommandList.substr(0, subcommandList.size() - 2) + " and info");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e);
        return Usage(PlainParseMessage(e, subcommandList.substr(0, subcommandList.size() - 2) + " or info"));
    }

    if (infoCommand->parsed()) return RunInfo(info);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (commands[i] != nullptr && commands[i]->parsed()) return RunConvert(formats[i], options[i]);
    }
    return Usage("no subcommand");
}

}  // namespace
}  // namespace totalword::cli

int main(int argc, char** argv) {
    return totalword::cli::Main(argc, argv);
}
