// Planning a run before anything is converted: which files of the named
// folders are documents, where each output goes (below --out-dir, kept
// relative to --relative-to), which documents are up to date, and which
// outputs would overwrite an input of the run.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/batch.h"
#include "cli/inputs.h"

namespace totalword::cli {

// Which files found in a named folder are converted. With no --include the
// file names TotalWord users gave their documents (kTotalWordNames) are;
// --include replaces them; --exclude drops files again. A pattern with a
// slash is matched against the path below the named folder, any other
// against the file name (fnmatch, case as typed).
struct Selection {
    std::vector<std::string> include;
    std::vector<std::string> exclude;

    // Empty when the file is converted, else why not (a report reason).
    std::string reasonToSkip(const std::string& relative) const;
};

// The extensions of TotalWord documents, matched without regard to case;
// null-terminated.
extern const char* const kTotalWordNames[];
// The same as patterns for help texts: "*.tw".
std::string TotalWordNamesText();

class FileStats;  // the stat of files folder after folder (batch_plan.cpp)

struct PlanRequest {
    std::vector<std::string> named;  // paths named on the command line
    const PathList* list = nullptr;  // --files-from: more paths, after them
    std::string outDir;              // a batch's output folder; empty: one document
    std::string output;              // one document's output; empty: standard output
    std::string extension;           // of a batch's outputs
    std::string relativeTo;          // outputs keep their path below this folder
    Selection selection;
    bool update = false;             // skip a document whose output is newer than it
    std::string report;              // the report file, never to be an input either
    bool sizes = true;               // the inputs' sizes are wanted (a progress bar shows them)
    unsigned lanes = 1;              // a batch's folders are looked through by this many walks side by side
};

// The plan of a run. check() goes through every input and output of the
// run before anything is written; jobs() then makes the same jobs again,
// one at a time, for the run. What is kept in between does not grow with
// the documents' paths: the (device, inode) of every input (16 bytes a
// document, while checking), a 64-bit hash of the path of every file found
// or named (8 bytes), and the exact output paths of only those documents
// whose outputs may be the same (their hashes are).
class Plan {
public:
    explicit Plan(PlanRequest request);

    // False with a one-line reason when the list of paths cannot be read.
    bool check(std::string& error);
    // Outputs that are inputs of the run: the run must not start.
    const std::vector<std::string>& refusals() const { return refusals_; }
    // The jobs in order, skipped ones included, as check() saw them; made
    // in lanes side by side when outputs cannot collide (JobStream).
    JobStream jobs() const;

    // Every job in order, skipped ones included, each with the stat of its
    // input when it was looked at (lookAtInputs, or -u; null when it was
    // not, or failed). With a lane, only that lane's jobs.
    void forEachJob(bool lookAtInputs, const std::function<void(BatchJob&&, const struct stat*)>& each,
                    const JobLane* lane = nullptr) const;

private:
    bool forEachNamed(const std::function<void(std::size_t, const std::string&)>& each, std::string& error) const;
    const std::string* unreadReason(std::size_t index) const;  // why the check could not read this named folder
    void makeJob(const NamedInput& input, FileStats* inputs,
                 const std::function<void(BatchJob&, const struct stat*)>& each) const;
    // Every input's job before collisions and -u are decided; unread is
    // told of a named folder that cannot be read, begin of every path named.
    bool forEachInput(bool lookAtInputs, const std::function<void(BatchJob&, const struct stat*)>& each,
                      const std::function<void(std::size_t, const std::string&, const std::string&)>& unread,
                      const std::function<void()>& begin, std::string& error, const JobLane* lane = nullptr) const;

    // The input that makes job's output already, when an earlier job of
    // the walk does (firstOfOutput holds the outputs whose hashes collide).
    const std::string* earlierInputOf(const BatchJob& job, std::map<std::string, std::string>& firstOfOutput) const;
    // Refuses the run when two inputs would make the same output.
    void refuseSharedOutputs();

    // The path of input below --relative-to, when it is below it.
    std::optional<std::string> below(const std::string& input) const;

    // The steps of check(): the walks over the inputs (a batch's in lanes),
    // their findings put together, and the outputs that are inputs.
    struct Look;
    Look lookThrough(const JobLane* lane, bool lookAtInputs) const;
    std::vector<Look> lookInLanes(bool lookAtInputs) const;
    Look gather(std::vector<Look>& looks);
    void refuseOutputsOverInputs(Look& all, const std::optional<struct stat>& report, FileStats& laterOutputs);
    // The stat of an output: a batch's looked up in its folder (through
    // outputs), one document's by its path, standard output's by its descriptor.
    std::optional<struct stat> outputStat(FileStats& outputs, const std::string& output) const;

    PlanRequest request_;
    std::string workingFolder_;  // with --relative-to: the folder relative paths start in
    std::string relativeRoot_;   // and the --relative-to folder as an absolute normal path
    std::vector<std::string> refusals_;
    std::vector<std::pair<std::size_t, std::string>> unreadFolders_;  // named folders that cannot be read, why
    std::vector<std::uint64_t> collidingOutputs_;  // hashes of output paths made by more than one input, sorted
    std::vector<std::uint64_t> checkedInputs_;      // hashes of the paths of the files checked, sorted
    std::vector<std::uint64_t> missingFolders_;     // hashes of the output folders that were not there, sorted
    std::size_t toRun_ = 0;
    std::uint64_t totalBytes_ = 0;
};

}  // namespace totalword::cli
