#include "cli/batch_plan.h"

#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "cli/inputs.h"

namespace totalword::cli {

namespace fs = std::filesystem;

// .tw is the extension the word processor gave its documents; only it, so
// that a folder of other files (earlier outputs among them) is not read as
// documents. --include widens the choice for archives named otherwise.
const char* const kTotalWordNames[] = {".tw", nullptr};

std::string TotalWordNamesText() {
    std::string text;
    for (const char* const* extension = kTotalWordNames; *extension != nullptr; ++extension) {
        if (!text.empty()) text += extension[1] == nullptr ? " and " : ", ";
        text += std::string("*") + *extension;
    }
    return text;
}

namespace {

bool HasTotalWordExtension(const std::string& name) {
    for (const char* const* extension = kTotalWordNames; *extension != nullptr; ++extension) {
        const std::size_t length = std::char_traits<char>::length(*extension);
        if (name.size() > length && ::strcasecmp(name.c_str() + name.size() - length, *extension) == 0) return true;
    }
    return false;
}

// A pattern with a slash is matched against the whole path below the named
// folder ("*" crossing slashes too, as tar --exclude does), any other
// against the file name alone.
bool Matches(const std::string& pattern, const std::string& relative) {
    const bool whole = pattern.find('/') != std::string::npos;
    const std::string subject = whole ? relative : fs::path(relative).filename().string();
    return ::fnmatch(pattern.c_str(), subject.c_str(), 0) == 0;
}

// A file as the kernel knows it, links followed.
struct FileId {
    dev_t device;
    ino_t inode;
    friend bool operator<(const FileId& a, const FileId& b) {
        return a.device != b.device ? a.device < b.device : a.inode < b.inode;
    }
};

std::optional<struct stat> StatOf(const std::string& path) {
    struct stat info {};
    const int got = path == "-" ? ::fstat(STDIN_FILENO, &info) : ::stat(path.c_str(), &info);
    if (got != 0) return std::nullopt;
    return info;
}

bool Newer(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The path of an input below root, when it is below it: lexically first,
// then with links resolved (root may be named through a link).
std::optional<fs::path> Below(const std::string& path, const std::string& root) {
    std::error_code ec;
    const auto inside = [](const fs::path& relative) {
        return !relative.empty() && *relative.begin() != ".." && relative != ".";
    };
    fs::path relative = fs::absolute(path, ec).lexically_normal().lexically_relative(
        fs::absolute(root, ec).lexically_normal());
    if (!ec && inside(relative)) return relative;
    relative = fs::weakly_canonical(path, ec).lexically_relative(fs::weakly_canonical(root, ec));
    if (!ec && inside(relative)) return relative;
    return std::nullopt;
}

std::string Shown(const std::string& path) {
    return path == "-" ? std::string("standard input") : path;
}

}  // namespace

std::string Selection::reasonToSkip(const std::string& relative) const {
    if (include.empty()) {
        if (!HasTotalWordExtension(fs::path(relative).filename().string())) return kSkipNotTotalWordName;
    } else {
        bool included = false;
        for (const std::string& pattern : include) included = included || Matches(pattern, relative);
        if (!included) return kSkipNotIncluded;
    }
    for (const std::string& pattern : exclude)
        if (Matches(pattern, relative)) return kSkipExcluded;
    return {};
}

Plan MakePlan(const PlanRequest& request) {
    Plan plan;
    const bool batch = !request.outDir.empty();
    std::map<std::string, std::string> outputs;  // output path -> the input that makes it
    std::map<FileId, std::string> inputs;         // every input of the run, by the file it is

    auto remember = [&](const std::string& path, const std::optional<struct stat>& info) {
        if (info && S_ISREG(info->st_mode)) inputs.emplace(FileId{info->st_dev, info->st_ino}, path);
    };

    for (const std::string& path : request.named) {
        std::vector<NamedInput> expanded;
        std::string error;
        if (batch && !ExpandInput(path, request.outDir, expanded, error)) {
            plan.jobs.push_back({Job{path, ""}, error});
            continue;
        }
        if (!batch) expanded.push_back({path, "", false});
        for (const NamedInput& input : expanded) {
            BatchJob job{Job{input.path, request.output, false}, ""};
            if (input.found) {
                // A file the selection leaves out is no input: an earlier
                // run's output found here may be written again.
                job.skipped = request.selection.reasonToSkip(input.below);
                if (!job.skipped.empty()) {
                    job.job.output.clear();
                    plan.jobs.push_back(std::move(job));
                    continue;
                }
            }
            const std::optional<struct stat> info = StatOf(input.path);
            remember(input.path, info);
            if (info && S_ISREG(info->st_mode)) job.size = static_cast<std::uint64_t>(info->st_size);
            if (batch) {
                std::string relative = input.relative;
                if (!request.relativeTo.empty() && input.path != "-") {
                    const std::optional<fs::path> below = Below(input.path, request.relativeTo);
                    if (!below) {
                        job.failure = "not below the --relative-to folder " + request.relativeTo;
                        plan.jobs.push_back(std::move(job));
                        continue;
                    }
                    relative = below->string();
                }
                job.job.output = OutputPathFor(request.outDir, relative, request.extension);
                job.job.makeFolders = true;
                const std::string key = fs::path(job.job.output).lexically_normal().string();
                auto [it, fresh] = outputs.emplace(key, input.path);
                if (!fresh) job.failure = "its output " + job.job.output + " is already the output of " + it->second;
            }
            if (request.update && job.failure.empty() && !job.job.output.empty() && info) {
                const std::optional<struct stat> made = StatOf(job.job.output);
                if (made && Newer(made->st_mtim, info->st_mtim)) job.skipped = kSkipUpToDate;
            }
            plan.jobs.push_back(std::move(job));
        }
    }

    // An output that is one of the inputs, by any name (the same path, a
    // symbolic or a hard link, an output folder that is the input folder),
    // would replace the only copy of a document: the whole run is refused
    // before anything is written. An output that does not exist yet
    // cannot be an input.
    auto check = [&](const std::string& shown, const std::optional<struct stat>& info) {
        if (!info || !S_ISREG(info->st_mode)) return;
        const auto found = inputs.find(FileId{info->st_dev, info->st_ino});
        if (found == inputs.end()) return;
        plan.refusals.push_back(shown + ": is the same file as the input " + Shown(found->second) +
                                "; refusing to overwrite it");
    };
    auto checkStandardOutput = [&] {
        struct stat info {};
        if (::fstat(STDOUT_FILENO, &info) == 0) check("standard output", info);
    };
    for (const BatchJob& job : plan.jobs) {
        if (!job.skipped.empty() || !job.failure.empty()) continue;
        if (job.job.output.empty()) checkStandardOutput();
        else check(job.job.output, StatOf(job.job.output));
    }
    if (request.report == "-") checkStandardOutput();
    else if (!request.report.empty()) check(request.report, StatOf(request.report));
    return plan;
}

}  // namespace totalword::cli
