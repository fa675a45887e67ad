#include "cli/convert.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "convert/conversion.h"
#include "io/atomic_output.h"

namespace totalword::cli {

bool ConvertDocument(const host::Entries& entries, host::InputFile& input, const ConvertSettings& settings,
                     std::string_view title, std::ostream& out, DocumentFacts& facts, std::string& error) {
    convert::Source source(input);
    return convert::ConvertDocument(entries, source, settings.conversion, title, out, facts, error);
}

JobResult RunJob(const host::Entries& entries, const Job& job, const ConvertSettings& settings) {
    const auto start = std::chrono::steady_clock::now();
    JobResult result;
    try {
        const std::string title = !settings.title.empty() ? settings.title
                                  : job.input == "-"       ? std::string("standard input")
                                                           : std::string(io::NamePartOf(job.input));
        // A batch (outputs below --out-dir) reads and writes folder after
        // folder: each worker holds the folder of its last input and of its
        // last output, and makes each output folder once.
        thread_local io::HeldFolder inputFolder, outputFolder;
        thread_local std::string made;
        std::unique_ptr<host::InputFile> input =
            host::InputFile::open(job.input, result.error, job.makeFolders ? &inputFolder : nullptr);
        if (input) {
            if (job.bytesRead != nullptr) input->reportProgressTo(job.bytesRead);
            io::StreamedOutput output;
            bool ready = true;
            if (job.output.empty()) {
                output.openStandardOutput();
            } else {
                std::error_code ec;
                const std::string_view folder = io::FolderPartOf(job.output);
                if (job.makeFolders && !folder.empty() && folder != made) {
                    std::filesystem::create_directories(std::filesystem::path(folder), ec);
                    if (!ec) made = folder;
                }
                if (ec) {
                    result.error = "cannot make the folder " + std::string(folder) + ": " + ec.message();
                    ready = false;
                } else {
                    ready = output.openFile(job.output, result.error, job.outputAbsent, &outputFolder);
                }
            }
            if (ready) {
                output.writeBackOnCommit(settings.writeBackEarly);
                convert::Source source(*input);
                result.ok = convert::ConvertInto(entries, source, settings.conversion, title, output,
                                                 result.facts, result.outputBytes, result.error);
            }
        }
    } catch (const std::exception& e) {
        result.ok = false;
        result.error = std::string("internal error: ") + e.what();
    }
    result.milliseconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return result;
}

}  // namespace totalword::cli
