#include "cli/batch_plan.h"

#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include "cli/inputs.h"
#include "io/held_folder.h"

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
    const std::string subject = whole ? relative : std::string(io::NamePartOf(relative));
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
static_assert(sizeof(FileId) == 16);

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

// Paths are kept between the check and the run as 64-bit hashes; where two
// are equal the paths themselves are compared.
std::uint64_t PathHash(std::string_view path) {
    return std::hash<std::string_view>{}(path);
}

}  // namespace

// The stat of file after file (links followed), each looked up in its
// folder, which is held while the files come from the same one: a batch's
// inputs come folder after folder, and so do its outputs (one FileStats
// for each). A folder that is not there holds no file, so once a file is
// found missing with its folder, the folder's other files cost nothing.
class FileStats {
public:
    std::optional<struct stat> of(const std::string& path) {
        const std::string_view name = io::NamePartOf(path);
        if (path == "-" || name.empty()) return StatOf(path);  // a trailing slash: the walk decides
        const std::string_view folder = io::FolderPartOf(path);
        if (folder != folder_ || !asked_) {
            folder_.assign(folder);
            asked_ = true;
            folderThere_ = kUnknown;
        }
        if (folderThere_ == kNo) return std::nullopt;
        struct stat info {};
        const int fd = held_.hold(folder);
        if (fd >= 0 ? ::fstatat(fd, std::string(name).c_str(), &info, 0) == 0 : ::stat(path.c_str(), &info) == 0)
            return info;
        if (folderThere_ == kUnknown && (errno == ENOENT || errno == ENOTDIR)) {
            struct stat folderInfo {};
            const bool there = ::stat(folder_.empty() ? "." : folder_.c_str(), &folderInfo) == 0;
            // Not there, or no folder: nothing can be below it.
            folderThere_ = there && S_ISDIR(folderInfo.st_mode)     ? kYes
                           : there || errno == ENOENT || errno == ENOTDIR ? kNo
                                                                      : kUnknown;
        }
        return std::nullopt;
    }
    // The folder of the file last asked about, when it is not there.
    const std::string* missingFolder() const { return folderThere_ == kNo ? &folder_ : nullptr; }

private:
    enum There { kUnknown, kYes, kNo };
    io::HeldFolder held_;
    std::string folder_;  // of the file last asked about
    bool asked_ = false;
    There folderThere_ = kUnknown;
};

std::string Selection::reasonToSkip(const std::string& relative) const {
    if (include.empty()) {
        if (!HasTotalWordExtension(std::string(io::NamePartOf(relative)))) return kSkipNotTotalWordName;
    } else {
        bool included = false;
        for (const std::string& pattern : include) included = included || Matches(pattern, relative);
        if (!included) return kSkipNotIncluded;
    }
    for (const std::string& pattern : exclude)
        if (Matches(pattern, relative)) return kSkipExcluded;
    return {};
}

Plan::Plan(PlanRequest request) : request_(std::move(request)) {
    if (request_.relativeTo.empty()) return;
    std::error_code ec;
    workingFolder_ = fs::current_path(ec).string();
    if (ec) return;
    relativeRoot_ = NormalPath(request_.relativeTo.front() == '/' ? request_.relativeTo
                                                                  : workingFolder_ + '/' + request_.relativeTo);
    if (!relativeRoot_.empty() && relativeRoot_.back() == '/') relativeRoot_.pop_back();  // "/" itself: never a prefix
}

std::optional<std::string> Plan::below(const std::string& path) const {
    // The lexical case from strings, as Below finds it (a list of many
    // paths under one folder would spend most of the plan in
    // std::filesystem); anything else the long way.
    if (!relativeRoot_.empty() && !path.empty()) {
        const std::string absolute = NormalPath(path.front() == '/' ? path : workingFolder_ + '/' + path);
        if (absolute.size() > relativeRoot_.size() + 1 && absolute.back() != '/' &&
            absolute.compare(0, relativeRoot_.size(), relativeRoot_) == 0 && absolute[relativeRoot_.size()] == '/')
            return absolute.substr(relativeRoot_.size() + 1);
    }
    const std::optional<fs::path> found = Below(path, request_.relativeTo);
    if (!found) return std::nullopt;
    return found->string();
}

bool JobLane::takes(const std::string& path) const {
    return std::hash<std::string_view>{}(io::FolderPartOf(path)) % count == index;
}

bool Plan::forEachNamed(const std::function<void(std::size_t, const std::string&)>& each, std::string& error) const {
    std::size_t index = 0;
    for (const std::string& path : request_.named) each(index++, path);
    if (request_.list == nullptr) return true;
    return request_.list->forEach([&](const std::string& path) { each(index++, path); }, error);
}

void Plan::makeJob(const NamedInput& input, FileStats* inputs,
                   const std::function<void(BatchJob&, const struct stat*)>& each) const {
    BatchJob job{Job{input.path, request_.output, false}, ""};
    if (input.found) {
        // A file the selection leaves out is no input: an earlier
        // run's output found here may be written again.
        job.skipped = request_.selection.reasonToSkip(input.below);
        if (!job.skipped.empty()) {
            job.job.output.clear();
            each(job, nullptr);
            return;
        }
    }
    // One document's input is not worth holding its folder for.
    const std::optional<struct stat> info = inputs == nullptr         ? std::nullopt
                                            : request_.outDir.empty() ? StatOf(input.path)
                                                                      : inputs->of(input.path);
    if (!request_.outDir.empty()) {
        std::string relative = input.relative;
        if (!request_.relativeTo.empty() && input.path != "-") {
            const std::optional<std::string> below = this->below(input.path);
            if (!below) {
                job.failure = "not below the --relative-to folder " + request_.relativeTo;
                each(job, info ? &*info : nullptr);
                return;
            }
            relative = *below;
        }
        job.job.output = OutputPathFor(request_.outDir, relative, request_.extension);
        job.job.makeFolders = true;
    }
    each(job, info ? &*info : nullptr);
}

const std::string* Plan::unreadReason(std::size_t index) const {
    const auto known = std::lower_bound(unreadFolders_.begin(), unreadFolders_.end(), index,
                                        [](const auto& folder, std::size_t i) { return folder.first < i; });
    return known != unreadFolders_.end() && known->first == index ? &known->second : nullptr;
}

bool Plan::forEachInput(bool lookAtInputs, const std::function<void(BatchJob&, const struct stat*)>& each,
                        const std::function<void(std::size_t, const std::string&, const std::string&)>& unread,
                        const std::function<void()>& begin, std::string& error, const JobLane* lane) const {
    const bool batch = !request_.outDir.empty();
    FileStats stats;
    FileStats* inputs = lookAtInputs ? &stats : nullptr;
    return forEachNamed(
        [&](std::size_t index, const std::string& path) {
            // A list's entry is its lane's alone; a named path is shared out
            // by the folders below it, a named file made by the first lane.
            const bool listed = index >= request_.named.size();
            if (listed && lane != nullptr && !lane->takes(path)) return;
            const bool owner = lane == nullptr || listed || lane->first();
            if (begin) begin();
            if (!batch) {
                if (owner) makeJob({path, "", false}, inputs, each);
                return;
            }
            if (const std::string* known = unreadReason(index)) {
                if (owner) unread(index, path, *known);
                return;
            }
            const SharedWalk share{lane != nullptr ? lane->claims : nullptr, index};
            std::string why;
            // Every lane that walked it is told: each takes back what it found there.
            if (!ExpandInput(path, request_.outDir, [&](const NamedInput& input) { makeJob(input, inputs, each); }, why,
                             lane != nullptr && !listed ? &share : nullptr, owner))
                unread(index, path, why);
        },
        error);
}

const std::string* Plan::earlierInputOf(const BatchJob& job, std::map<std::string, std::string>& firstOfOutput) const {
    if (!job.skipped.empty() || !job.failure.empty() || job.job.output.empty() || request_.outDir.empty() ||
        collidingOutputs_.empty())
        return nullptr;
    std::string key = NormalPath(job.job.output);
    if (!std::binary_search(collidingOutputs_.begin(), collidingOutputs_.end(), PathHash(key))) return nullptr;
    auto [it, fresh] = firstOfOutput.emplace(std::move(key), job.job.input);
    return fresh ? nullptr : &it->second;
}

void Plan::refuseSharedOutputs() {
    // Two inputs that would make the same output (two folders' letter.tw,
    // or absolute paths without --relative-to): the second would replace
    // what the first made. The whole run is refused before anything is
    // written, so that no output is left half of one run.
    std::map<std::string, std::string> firstOfOutput;
    std::string ignored;
    forEachInput(
        false,
        [&](BatchJob& job, const struct stat*) {
            if (const std::string* first = earlierInputOf(job, firstOfOutput))
                refusals_.push_back(Shown(job.job.output) + ": would be the output of both " + Shown(*first) + " and " +
                                    Shown(job.job.input));
        },
        [](std::size_t, const std::string&, const std::string&) {}, nullptr, ignored);
}

void Plan::forEachJob(bool lookAtInputs, const std::function<void(BatchJob&&, const struct stat*)>& each,
                      const JobLane* lane) const {
    // The first input of each output that more than one input would make:
    // the others fail. Only those outputs' paths are held.
    std::map<std::string, std::string> firstOfOutput;
    FileStats outputs;
    std::string ignored;
    forEachInput(
        lookAtInputs || request_.update, [&](BatchJob& job, const struct stat* info) {
            // The check refuses such a run; this holds should one get past it.
            if (const std::string* first = earlierInputOf(job, firstOfOutput))
                job.failure = "its output " + job.job.output + " is already the output of " + *first;
            if (request_.update && job.skipped.empty() && job.failure.empty() && !job.job.output.empty() &&
                info != nullptr) {
                const std::optional<struct stat> made = outputs.of(job.job.output);
                if (made && Newer(made->st_mtim, info->st_mtim)) job.skipped = kSkipUpToDate;
            }
            each(std::move(job), info);
        },
        // A folder the check could not read fails whole; one that cannot
        // be read now (it could then) gives what it gave.
        [&](std::size_t index, const std::string& path, const std::string& why) {
            if (unreadReason(index) != nullptr) each(BatchJob{Job{path, ""}, why}, nullptr);
        },
        nullptr, ignored, lane);
}

namespace {

bool IsRegular(const struct stat* info) {
    return info != nullptr && S_ISREG(info->st_mode);
}

}  // namespace

// What a walk over the inputs found; after the check's walks, all of it.
struct Plan::Look {
    std::vector<FileId> inputs;           // every input, by the file it is
    std::vector<FileId> existing;         // every output that exists already
    std::vector<std::uint64_t> outputs;   // hashes of every output path
    std::vector<std::uint64_t> checked;   // hashes of every input path
    std::vector<std::uint64_t> missing;   // hashes of the output folders not there
    std::vector<std::pair<std::size_t, std::string>> unread;  // named folders that cannot be read, why
    std::size_t toRun = 0;
    std::uint64_t bytes = 0;
    bool listed = true;
    std::string error{};
};

std::optional<struct stat> Plan::outputStat(FileStats& outputs, const std::string& output) const {
    if (!request_.outDir.empty() && !output.empty()) return outputs.of(output);
    if (!output.empty()) return StatOf(output);
    struct stat info {};
    if (::fstat(STDOUT_FILENO, &info) != 0) return std::nullopt;
    return info;
}

Plan::Look Plan::lookThrough(const JobLane* lane, bool lookAtInputs) const {
    const bool batch = !request_.outDir.empty();
    Look look;
    FileStats batchOutputs;
    // What a folder added, taken back when it turns out unreadable: it fails whole.
    struct Marks {
        std::size_t inputs, existing, outputs, checked, toRun;
        std::uint64_t bytes;
    } marks{};
    look.listed = forEachInput(
        lookAtInputs, [&](BatchJob& job, const struct stat* info) {
            look.checked.push_back(PathHash(job.job.input));
            if (!job.skipped.empty()) return;  // left out by the selection
            std::uint64_t size = 0;
            if (IsRegular(info)) {
                look.inputs.push_back({info->st_dev, info->st_ino});
                size = static_cast<std::uint64_t>(info->st_size);
            }
            ++look.toRun;
            look.bytes += size;
            if (!job.failure.empty()) return;
            if (batch) look.outputs.push_back(PathHash(NormalPath(job.job.output)));
            const std::optional<struct stat> made = outputStat(batchOutputs, job.job.output);
            if (batch) {
                const std::string* missing = batchOutputs.missingFolder();
                if (missing != nullptr && (look.missing.empty() || look.missing.back() != PathHash(*missing)))
                    look.missing.push_back(PathHash(*missing));
            }
            if (!made || !S_ISREG(made->st_mode)) return;
            look.existing.push_back({made->st_dev, made->st_ino});
            // Up to date unless it is the second input of an output, which
            // only the exact check below can tell (it then counts again).
            if (request_.update && !job.job.output.empty() && info != nullptr && Newer(made->st_mtim, info->st_mtim)) {
                --look.toRun;
                look.bytes -= size;
            }
        },
        [&](std::size_t index, const std::string&, const std::string& why) {
            look.inputs.resize(marks.inputs);
            look.existing.resize(marks.existing);
            look.outputs.resize(marks.outputs);
            look.checked.resize(marks.checked);
            // The folder, failing, counts once: in the first lane, or in the list entry's own.
            look.toRun = marks.toRun + (lane == nullptr || lane->first() || index >= request_.named.size() ? 1 : 0);
            look.bytes = marks.bytes;
            look.unread.emplace_back(index, why);
        },
        [&] {
            marks = {look.inputs.size(), look.existing.size(), look.outputs.size(), look.checked.size(), look.toRun,
                     look.bytes};
        },
        look.error, lane);
    return look;
}

std::vector<Plan::Look> Plan::lookInLanes(bool lookAtInputs) const {
    // A batch's folders are looked through in lanes side by side, as the
    // run makes its jobs; lanes that do not agree on which named folders
    // cannot be read (one changed while they looked) look again as one.
    std::vector<Look> looks(!request_.outDir.empty() ? std::max(1u, request_.lanes) : 1u);
    if (looks.size() > 1) {
        FolderClaims claims(static_cast<unsigned>(looks.size()));
        std::vector<std::thread> lanes;
        std::vector<JobLane> shares;
        for (std::size_t i = 0; i < looks.size(); ++i)
            shares.push_back(JobLane{&claims, static_cast<unsigned>(i), static_cast<unsigned>(looks.size())});
        for (std::size_t i = 1; i < looks.size(); ++i)
            lanes.emplace_back([&, i] { looks[i] = lookThrough(&shares[i], lookAtInputs); });
        looks[0] = lookThrough(&shares[0], lookAtInputs);
        for (std::thread& lane : lanes) lane.join();
        // The named folders every lane walks must have failed in all or none.
        auto named = [&](const Look& look) {
            std::vector<std::pair<std::size_t, std::string>> found;
            for (const auto& folder : look.unread)
                if (folder.first < request_.named.size()) found.push_back(folder);
            return found;
        };
        for (const Look& look : looks)
            if (named(look) != named(looks.front())) looks.resize(1);
    }
    if (looks.size() == 1) looks.front() = lookThrough(nullptr, lookAtInputs);
    return looks;
}

Plan::Look Plan::gather(std::vector<Look>& looks) {
    // The lanes' findings, one after the other, each let go once taken.
    Look all;
    std::size_t sizes[5] = {};
    for (const Look& look : looks) {
        sizes[0] += look.inputs.size(), sizes[1] += look.existing.size(), sizes[2] += look.outputs.size();
        sizes[3] += look.checked.size(), sizes[4] += look.missing.size();
    }
    all.inputs.reserve(sizes[0]), all.existing.reserve(sizes[1]), all.outputs.reserve(sizes[2]);
    checkedInputs_.reserve(sizes[3]), missingFolders_.reserve(sizes[4]);
    for (Look& look : looks) {
        toRun_ += look.toRun;
        totalBytes_ += look.bytes;
        all.inputs.insert(all.inputs.end(), look.inputs.begin(), look.inputs.end());
        all.existing.insert(all.existing.end(), look.existing.begin(), look.existing.end());
        all.outputs.insert(all.outputs.end(), look.outputs.begin(), look.outputs.end());
        checkedInputs_.insert(checkedInputs_.end(), look.checked.begin(), look.checked.end());
        missingFolders_.insert(missingFolders_.end(), look.missing.begin(), look.missing.end());
        // Every lane walks the named folders that cannot be read; a list's
        // entry only its own lane.
        for (auto& folder : look.unread)
            if (&look == &looks.front() || folder.first >= request_.named.size()) unreadFolders_.push_back(std::move(folder));
        look = Look{};
    }
    std::vector<Look>().swap(looks);
    std::sort(unreadFolders_.begin(), unreadFolders_.end());  // by index, for unreadReason
    return all;
}

bool Plan::check(std::string& error) {
    toRun_ = 0;
    totalBytes_ = 0;
    refusals_.clear();
    unreadFolders_.clear();
    collidingOutputs_.clear();
    checkedInputs_.clear();
    missingFolders_.clear();

    // Which files the inputs are matters only where an output or the report
    // is there already, and their sizes only to a progress bar: a batch
    // into a new folder needs neither, and this pass then looks at no input
    // (a second one does, when something turned out to be there).
    const bool lookAtInputs = request_.outDir.empty() || request_.update || request_.sizes;
    std::vector<Look> looks = lookInLanes(lookAtInputs);
    for (const Look& look : looks) {
        if (look.listed) continue;
        error = look.error;
        return false;
    }
    Look all = gather(looks);

    FileStats laterOutputs;  // the outputs looked at from here on
    // The report is written over too.
    std::optional<struct stat> report;
    if (request_.report == "-") report = outputStat(laterOutputs, "");
    else if (!request_.report.empty()) report = StatOf(request_.report);
    if (!lookAtInputs && (!all.existing.empty() || (report && S_ISREG(report->st_mode))) &&
        !forEachInput(
            true,
            [&](BatchJob& job, const struct stat* info) {
                if (job.skipped.empty() && IsRegular(info)) all.inputs.push_back({info->st_dev, info->st_ino});
            },
            [](std::size_t, const std::string&, const std::string&) {}, nullptr, error))
        return false;

    std::sort(all.inputs.begin(), all.inputs.end());
    std::vector<std::uint64_t>& outputs = all.outputs;
    std::sort(outputs.begin(), outputs.end());
    for (std::size_t i = 1; i < outputs.size(); ++i)
        if (outputs[i] == outputs[i - 1] && (collidingOutputs_.empty() || collidingOutputs_.back() != outputs[i]))
            collidingOutputs_.push_back(outputs[i]);
    std::vector<std::uint64_t>().swap(outputs);
    std::sort(checkedInputs_.begin(), checkedInputs_.end());
    checkedInputs_.erase(std::unique(checkedInputs_.begin(), checkedInputs_.end()), checkedInputs_.end());
    checkedInputs_.shrink_to_fit();
    std::sort(missingFolders_.begin(), missingFolders_.end());
    missingFolders_.erase(std::unique(missingFolders_.begin(), missingFolders_.end()), missingFolders_.end());
    refuseOutputsOverInputs(all, report, laterOutputs);
    if (!collidingOutputs_.empty()) refuseSharedOutputs();
    return true;
}

void Plan::refuseOutputsOverInputs(Look& all, const std::optional<struct stat>& report, FileStats& laterOutputs) {
    const std::vector<FileId>& inputs = all.inputs;  // sorted
    auto isInput = [&](const FileId& id) { return std::binary_search(inputs.begin(), inputs.end(), id); };
    std::vector<FileId> matched;  // the inputs that an output may be
    if (report && S_ISREG(report->st_mode) && isInput({report->st_dev, report->st_ino}))
        matched.push_back({report->st_dev, report->st_ino});
    for (const FileId& id : all.existing)
        if (isInput(id)) matched.push_back(id);
    std::vector<FileId>().swap(all.existing);
    // Mostly nothing is left to tell; else the jobs are made once more,
    // exactly as the run will make them, for the refusals and the counts.
    if (matched.empty() && (!request_.update || collidingOutputs_.empty())) return;
    std::sort(matched.begin(), matched.end());
    std::map<FileId, std::string> names;  // the first input path of each file matched
    std::vector<std::pair<std::string, FileId>> refused;
    toRun_ = 0;
    totalBytes_ = 0;
    auto refuse = [&](const std::string& shown, const std::optional<struct stat>& info) {
        if (info && S_ISREG(info->st_mode) && isInput({info->st_dev, info->st_ino}))
            refused.emplace_back(shown, FileId{info->st_dev, info->st_ino});
    };
    forEachJob(true, [&](BatchJob&& job, const struct stat* info) {
        if (!job.skipped.empty() && job.skipped != kSkipUpToDate) return;
        if (IsRegular(info) && std::binary_search(matched.begin(), matched.end(), FileId{info->st_dev, info->st_ino}))
            names.emplace(FileId{info->st_dev, info->st_ino}, job.job.input);
        if (!job.skipped.empty()) return;
        ++toRun_;
        if (IsRegular(info)) totalBytes_ += static_cast<std::uint64_t>(info->st_size);
        if (!job.failure.empty()) return;
        refuse(job.job.output.empty() ? std::string("standard output") : job.job.output,
               outputStat(laterOutputs, job.job.output));
    });
    if (request_.report == "-") refuse("standard output", report);
    else if (!request_.report.empty()) refuse(request_.report, report);
    // An output that is one of the inputs, by any name (the same path, a
    // symbolic or a hard link, an output folder that is the input folder),
    // would replace the only copy of a document: the whole run is refused
    // before anything is written. An output that does not exist yet
    // cannot be an input.
    for (const auto& [shown, id] : refused)
        refusals_.push_back(shown + ": is the same file as the input " + Shown(names[id]) +
                            "; refusing to overwrite it");
}

JobStream Plan::jobs() const {
    JobStream stream;
    stream.toRun = toRun_;
    stream.totalBytes = totalBytes_;
    // Which input of a colliding output comes first (and is made) is the
    // walk's order: such a run is made in one lane.
    stream.lanes = collidingOutputs_.empty() ? UINT_MAX : 1;
    stream.produce = [this](const JobLane* lane, const std::function<void(BatchJob&&)>& each) {
        forEachJob(false, [&](BatchJob&& job, const struct stat*) {
            // A file that was not there when the run was checked (such as
            // the report, made since) is not part of it: its output was not
            // checked against the inputs.
            if (job.failure.empty() &&
                !std::binary_search(checkedInputs_.begin(), checkedInputs_.end(), PathHash(job.job.input)))
                return;
            // No file was there when the run was checked: the output is
            // written without looking again (it is looked at only when a
            // file has appeared since).
            if (job.failure.empty() && !job.job.output.empty() && !missingFolders_.empty())
                job.job.outputAbsent = std::binary_search(missingFolders_.begin(), missingFolders_.end(),
                                                          PathHash(io::FolderPartOf(job.job.output)));
            each(std::move(job));
        }, lane);
    };
    return stream;
}

}  // namespace totalword::cli
