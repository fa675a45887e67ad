// The documents of one run: expanding folders and lists of paths, and
// naming each output below the output folder. (A document is opened for
// the filter by host::InputFile.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cli/common.h"

namespace totalword::cli {

// A list of paths ("-" for standard input), one per line, or with
// nulSeparated one per NUL-ended entry as find -print0 writes them. Lines
// that are empty or only blanks are no paths, and a carriage return before
// the line feed is dropped; a NUL-separated list keeps every byte but
// skips empty entries. A run reads the list more than once (it checks
// every path before it converts the first), and holds no more than one
// path of it at a time: a regular file is read again from its start; a
// list that can be read only once (standard input, a pipe) is copied as it
// is to an unlinked temporary file in $TMPDIR (or /tmp) first. forEach may
// be called from threads side by side.
class PathList {
public:
    // False with a one-line reason when the list cannot be opened or copied.
    bool open(const std::string& listPath, bool nulSeparated, std::string& error);
    // Calls each for every path, in the list's order. False with a
    // one-line reason when the list cannot be read.
    bool forEach(const std::function<void(const std::string&)>& each, std::string& error) const;

private:
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::string path_;
    bool nulSeparated_ = false;
    std::unique_ptr<std::FILE, Closer> copy_;  // the copy of a list that can be read only once
    mutable std::mutex copyLock_;               // for readers of copy_ itself
};

// One input as named by the user, expanded: a folder becomes the files
// below it (recursively, in the order of their sorted paths, hidden
// entries and the output folder skipped), for the selection to choose
// from; anything else stays as it is, to fail when it is read. A folder is
// read one folder of its tree at a time: only the names in the folders on
// the way down to the current file are held.
struct NamedInput {
    std::string path;      // the document's path
    std::string relative;  // its path below the output folder, extension not yet replaced
    bool found = false;    // found in a named folder (not named itself)
    std::string below{};   // found: its path below the named folder
};
// Walks side by side over the same trees: each folder is read by the walk
// that claims it first, which gives its files; the others take the names
// of its subfolders from that walk, so that every folder is read once.
// Folders are told apart by the named input they were found under and
// their path as walked. A folder is held only until every walk has been
// there, so that what is held does not grow with the tree.
class FolderClaims {
public:
    // For this many walks, each going through every folder once.
    explicit FolderClaims(unsigned walks) : walks_(walks) {}

    // True when this walk reads the folder.
    bool claim(std::size_t named, const std::string& folder);
    // The claimer, once it has read the folder: its subfolders' names in
    // the walk's order, or why it cannot be read (error not empty).
    void publish(std::size_t named, const std::string& folder, std::vector<std::string> subfolders,
                 const std::string& error);
    // A folder another walk claimed: waits until that walk has read it.
    // False with the reason when it cannot be read.
    bool subfolders(std::size_t named, const std::string& folder, std::vector<std::string>& names,
                    std::string& error);
    // The folders held: those some walk has not been through yet.
    std::size_t held();

private:
    struct Listing {
        bool read = false;
        unsigned taken = 0;  // by the walks other than the claimer
        std::vector<std::string> subfolders;
        std::string error;
    };
    const unsigned walks_;
    std::mutex lock_;
    std::condition_variable published_;
    std::map<std::pair<std::size_t, std::string>, Listing> folders_;
};

// One walk's share of trees walked side by side.
struct SharedWalk {
    FolderClaims* claims;
    std::size_t named;  // the input being walked
};

// Calls each for every input path expands to; false with a one-line reason
// when a folder of the tree cannot be read (each has then been called for
// the files found before it). With a share, only the files of the folders
// this walk claims are given, and path itself, when it is no folder, only
// with namedFile.
bool ExpandInput(const std::string& path, const std::string& skipFolder,
                 const std::function<void(const NamedInput&)>& each, std::string& error,
                 const SharedWalk* share = nullptr, bool namedFile = true);

bool IsDirectory(const std::string& path);

// The output for an input below outDir: the relative path with its
// extension replaced by the output's.
std::string OutputPathFor(const std::string& outDir, const std::string& relative, const std::string& extension);
// path as std::filesystem::path::lexically_normal() gives it.
std::string NormalPath(const std::string& path);

}  // namespace totalword::cli
