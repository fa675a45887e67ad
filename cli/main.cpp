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

#include "host/atomic_output.h"
#include "cli/batch.h"
#include "cli/batch_plan.h"
#include "cli/common.h"
#include "cli/convert.h"
#include "cli/inputs.h"
#include "cli/module_locator.h"
#include "convert/conversion.h"
#include "host/input_file.h"
#include "host/renderers/formats.h"
#include "host/renderers/outline.h"

namespace totalword::cli {
namespace {

namespace fs = std::filesystem;

// The same statuses for every subcommand; every --help ends with them.
constexpr const char* kExitStatusText =
    "Exit status (the same for every subcommand): 0 success; 1 unreadable input, I/O error\n"
    "or module not loadable, a single document that fails (also with --out-dir), or a failed\n"
    "final sync of the outputs (info: also a file that does not look like a TotalWord\n"
    "document); 2 usage error, or an output that would overwrite an input of the run (refused\n"
    "before anything is written); 3 some documents of a batch failed (info: some of the files\n"
    "named failed or do not look like TotalWord documents). The converters convert a file\n"
    "that does not look like a TotalWord document, with a warning.";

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
    std::string encoding = "CP437";
    unsigned width = 0;  // text: --width
    std::size_t splitParagraphs = 0;  // --split-paragraphs; 0 keeps paragraphs whole
    std::string title;
    std::string module;
    std::string jobs;  // checked by RunConvert, so that a bad value gets a plain message
    bool update = false;
    bool nulSeparated = false;
    bool quiet = false;
    bool showCommands = false;
    bool noPageBreaks = false;
    bool json = false;
    bool stopAtBreaks = false;
    bool noSync = false;
};

struct InfoOptions {
    std::vector<std::string> inputs;
    std::string module;
    bool json = false;
};

// The code page names are the conversion layer's, shared with the library.
using convert::CodePageName;

int Usage(const std::string& message) {
    std::fprintf(stderr, "totalword: %s\nRun 'totalword --help' for more information.\n", message.c_str());
    return kExitUsage;
}

std::unique_ptr<host::Module> LoadModule(const std::string& option) {
    std::string error;
    std::unique_ptr<host::Module> module = LoadFilterModule(option, error);
    if (!module) PrintProblem("", error);
    return module;
}

int RunConvert(const renderers::OutputFormat& format, const ConvertOptions& given) {
    ConvertOptions o = given;
    ConvertSettings settings;
    settings.conversion.format = &format;
    settings.conversion.render.encoding = CodePageName(o.encoding);
    settings.conversion.render.showCommands = o.showCommands;
    settings.conversion.render.pageBreaks = !o.noPageBreaks;
    settings.conversion.render.width = o.width;
    settings.conversion.render.longestParagraph = o.splitParagraphs;
    settings.title = o.title;
    settings.conversion.json = o.json;
    settings.conversion.chunkPerParagraph = o.stopAtBreaks;
    settings.warnNotTotalWord = !o.quiet;
    settings.writeBackEarly = !o.noSync;

    // 0 (the default) is one worker per core.
    unsigned jobs = 0;
    if (!o.jobs.empty()) {
        constexpr std::size_t kMostDigits = 6;
        if (o.jobs.size() > kMostDigits || o.jobs.find_first_not_of("0123456789") != std::string::npos)
            return Usage("-j takes a number of jobs (0 = one per core), not '" + o.jobs + "'");
        jobs = static_cast<unsigned>(std::stoul(o.jobs));
    }

    const bool batch = !o.outDir.empty();
    // With no document named, a filter reads its standard input, unless
    // that is the terminal, where nobody would be typing a document.
    if (o.inputs.empty() && o.filesFrom.empty() && !batch && ::isatty(STDIN_FILENO) == 0) o.inputs.push_back("-");
    if (o.inputs.empty() && o.filesFrom.empty()) return Usage("no document named; give FILE, a folder or --files-from");
    if (batch && !o.output.empty()) return Usage("-o and --out-dir exclude each other");
    if (batch && !o.title.empty()) return Usage("--title names one document; a batch's outputs are named by their files");
    if (o.output == "-") {
        if (format.needsFile)
            return Usage(std::string(format.name) + " writes a binary package, never to standard output (-o -): give -o FILE");
        o.output.clear();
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
        if (format.needsFile && o.output.empty())
            return Usage(std::string(format.name) +
                         " writes a binary package: give -o FILE (it is never written to standard output)");
        if (o.report == "-" && o.output.empty())
            return Usage("--report - and the document would both go to standard output; give -o FILE");
    }
    int stdinUses = (o.filesFrom == "-" ? 1 : 0);
    for (const std::string& input : o.inputs) stdinUses += input == "-" ? 1 : 0;
    if (stdinUses > 1) return Usage("standard input can be read only once");
    if (batch && stdinUses > 0 && o.filesFrom != "-") return Usage("a batch reads no document from standard input");

    // The code page table is made once per run (making it costs 256 iconv
    // calls, more than converting a small document) and lives as long as it.
    std::optional<renderers::CodePage> codePage;
    if (format.rendersText) {
        std::string error;
        codePage = renderers::CodePage::load(settings.conversion.render.encoding, error);
        if (!codePage) return Usage("--encoding " + o.encoding + ": " + error);
        settings.conversion.codePage = &*codePage;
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
    request.extension = std::string(format.extensionFor(settings.conversion.json));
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

int RunInfo(const InfoOptions& o) {
    std::unique_ptr<host::Module> module = LoadModule(o.module);
    if (!module) return kExitFailure;
    int status = kExitOk;
    for (const std::string& path : o.inputs) {
        std::string error;
        DocumentFacts facts;
        // One read gives the facts (the driver's) and the outline (the reader's).
        renderers::DocumentOutline outline;
        std::unique_ptr<renderers::Renderer> outlineReader = renderers::MakeOutlineReader(outline, error);
        std::unique_ptr<host::InputFile> input = outlineReader ? host::InputFile::open(path, error) : nullptr;
        std::optional<convert::Source> source;
        if (input) source.emplace(*input);
        if (!input ||
            !convert::ReadDocument(module->entries(), *source, *outlineReader, host::ChunkPolicy::PerParagraph, nullptr,
                                   facts, error) ||
            !outlineReader->finish()) {
            if (error.empty()) error = outlineReader->error();
            PrintProblem(path == "-" ? "standard input" : path, error);
            // Several files are a batch: the others are still looked at.
            status = o.inputs.size() > 1 ? kExitPartial : kExitFailure;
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
            for (renderers::FurnitureKind kind : {renderers::FurnitureKind::Header, renderers::FurnitureKind::Footer}) {
                nlohmann::ordered_json lines = nlohmann::ordered_json::array();
                for (const renderers::FurnitureLine& f : outline.furniture) {
                    if (f.command.kind != kind) continue;
                    lines.push_back({{"line", f.command.line}, {"pages", renderers::furniturePagesName(f.command.pages)},
                                     {"alignment", renderers::alignmentName(f.alignment)}, {"page", f.page},
                                     {"text", f.text}});
                }
                line[kind == renderers::FurnitureKind::Header ? "headers" : "footers"] = lines;
            }
            std::cout << "{\"path\":" << JsonPathString(path) << ','
                      << line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace).substr(1) << '\n';
            continue;
        }
        std::string verdict = looks ? "a TotalWord document" : "does not look like a TotalWord document";
        if (!looks) verdict += " (" + facts.missingSigns() + ")";
        std::cout << path << ": " << verdict << '\n';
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
        for (const renderers::FurnitureLine& f : outline.furniture) {
            std::cout << "  " << renderers::furnitureKindName(f.command.kind) << " line " << f.command.line << " ("
                      << renderers::furniturePagesName(f.command.pages) << " pages, "
                      << renderers::alignmentName(f.alignment) << ", on page " << f.page << "): " << f.text << '\n';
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
                   "Documents or folders (searched for " + TotalWordNamesText() +
                       " files); - or no FILE reads standard input");
    sub.add_option("-o,--output", o.output, "Write the output to FILE (default, and -: standard output)")
        ->type_name("FILE");
    sub.add_option("--out-dir", o.outDir, "Convert a batch: outputs go below DIR, keeping the input folder tree")
        ->type_name("DIR");
    sub.add_option("-j,--jobs", o.jobs, "Convert N documents side by side (default and 0: one per core)")
        ->type_name("N");
    sub.add_option("--files-from", o.filesFrom, "Read the documents' paths from FILE, one per line (- for stdin)")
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
        sub.add_option("--encoding", o.encoding, "Code page of characters 128 to 255: any name iconv knows")
            ->type_name("NAME")
            ->capture_default_str();
        sub.add_flag("--show-commands", o.showCommands,
                     "Show the document's command text: dot command lines, layout switch lines and the typed "
                     "text after a command (hidden by default)");
        sub.add_flag("--no-page-breaks", o.noPageBreaks, "Leave page breaks out (text: a blank line instead of a form feed)");
        sub.add_option("--split-paragraphs", o.splitParagraphs,
                       "Write a paragraph longer than N bytes as several, cut at blanks (for office suites)")
            ->type_name("N")
            ->check(CLI::Range(std::size_t{64}, std::size_t{1} << 30));
    }
    sub.footer(kExitStatusText);
}

int Main(int argc, char** argv) {
    host::InstallTemporaryFileCleanup();

    CLI::App app{"totalword: converts TotalWord documents to text, HTML, Markdown and OpenDocument, and shows "
                 "what the filter reads",
                 "totalword"};
    app.set_version_flag("--version", std::string("totalword ") + TOTALWORD_VERSION);
    app.require_subcommand(1);
    app.footer(std::string(kExitStatusText) + "\nSee totalword(1) for the details.");

    // A subcommand per output format, in the table's order.
    const std::span<const renderers::OutputFormat> formats = renderers::OutputFormats();
    std::vector<ConvertOptions> options(formats.size());
    std::vector<CLI::App*> commands;
    std::string subcommandList;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        const renderers::OutputFormat& format = formats[i];
        CLI::App* sub = app.add_subcommand(std::string(format.name), std::string(format.description));
        AddConvertOptions(*sub, options[i], format.rendersText);
        if (format.name == "text")
            sub->add_option("--width", options[i].width,
                            "Wrap paragraphs at N columns, keeping their indents and alignment (default: a line "
                            "per paragraph)")
                ->type_name("N")
                ->check(CLI::Range(convert::kNarrowestWidth, convert::kWidestWidth));
        if (!format.jsonExtension.empty())
            sub->add_flag("--json", options[i].json, "One JSON object per call: {\"call\": NAME, \"args\": [...]}");
        if (format.choosesChunks)
            sub->add_flag("--stop-at-breaks", options[i].stopAtBreaks,
                          "Answer 1 to every paragraph break and mark the chunk ends");
        commands.push_back(sub);
        subcommandList += std::string(format.name) + ", ";
    }
    InfoOptions info;
    CLI::App* infoCommand = app.add_subcommand(
        "info", "Whether each FILE looks like a TotalWord document, its layout area, size, paragraphs and characters");
    infoCommand->add_option("FILE", info.inputs, "Files to look at; - reads standard input")->required();
    infoCommand->add_flag("--json", info.json, "One JSON object per file");
    infoCommand->add_option("--module", info.module, "Load the filter module from PATH (also: TOTALWORD_MODULE)")
        ->type_name("PATH");
    infoCommand->footer(kExitStatusText);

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
        return Usage(e.what());
    }

    if (infoCommand->parsed()) return RunInfo(info);
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (commands[i]->parsed()) return RunConvert(formats[i], options[i]);
    }
    return Usage("no subcommand");
}

}  // namespace
}  // namespace totalword::cli

int main(int argc, char** argv) {
    return totalword::cli::Main(argc, argv);
}
