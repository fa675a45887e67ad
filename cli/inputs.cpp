#include "cli/inputs.h"

#include <stdlib.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <system_error>

#include "io/held_folder.h"
#include "host/input_file.h"

namespace totalword::cli {

namespace {

namespace fs = std::filesystem;

// The part of a path that is kept below the output folder: a relative path
// that stays inside the current folder keeps its folders; any other keeps
// only its last name.
fs::path KeptPart(const fs::path& path) {
    const fs::path normal = path.lexically_normal();
    if (normal.is_relative() && !normal.empty() && *normal.begin() != "..") return normal;
    fs::path name = normal.filename();
    if (name.empty()) name = normal.parent_path().filename();
    return name;
}

}  // namespace

bool PathList::open(const std::string& listPath, bool nulSeparated, std::string& error) {
    path_ = listPath;
    nulSeparated_ = nulSeparated;
    copy_.reset();
    int fd = STDIN_FILENO;
    if (listPath != "-") {
        if (IsDirectory(listPath)) {
            error = "is a directory, not a list of paths";
            return false;
        }
        fd = ::open(listPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            error = std::string("cannot open: ") + std::strerror(errno);
            return false;
        }
    }
    struct stat info {};
    if (listPath != "-" && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        ::close(fd);
        return true;
    }
    // Standard input or a pipe: copied once, read from the copy.
    const std::string dir = io::TemporaryFolder();
    const int copy = io::OpenAnonymousFile("a copy of the list of paths", error);
    std::FILE* file = copy < 0 ? nullptr : ::fdopen(copy, "w+");
    if (file == nullptr) {
        if (copy >= 0) {
            error = "cannot keep a copy of the list of paths in " + dir + ": " + std::strerror(errno);
            ::close(copy);
        }
        if (fd != STDIN_FILENO) ::close(fd);
        return false;
    }
    copy_.reset(file);
    const int in = fd;
    char block[65536];
    bool ok = true;
    for (;;) {
        const ssize_t got = ::read(in, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read the list of paths";
            ok = false;
            break;
        }
        if (got == 0) break;
        if (std::fwrite(block, 1, static_cast<std::size_t>(got), file) != static_cast<std::size_t>(got)) {
            error = "cannot keep a copy of the list of paths in " + dir + ": " + std::strerror(errno);
            ok = false;
            break;
        }
    }
    if (in != STDIN_FILENO) ::close(in);
    if (ok && std::fflush(file) != 0) {
        error = "cannot keep a copy of the list of paths in " + dir + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

bool PathList::forEach(const std::function<void(const std::string&)>& each, std::string& error) const {
    std::FILE* file = copy_.get();
    std::unique_ptr<std::FILE, Closer> opened;
    std::unique_lock<std::mutex> shared;
    if (file != nullptr) {
        // Readers side by side each open the copy anew, with a position of
        // their own; where that cannot be done they take turns at it.
        opened.reset(std::fopen(("/proc/self/fd/" + std::to_string(::fileno(file))).c_str(), "rb"));
        if (opened) {
            file = opened.get();
        } else {
            shared = std::unique_lock(copyLock_);
            std::rewind(file);
        }
    } else {
        opened.reset(std::fopen(path_.c_str(), "rb"));
        if (!opened) {
            error = std::string("cannot open: ") + std::strerror(errno);
            return false;
        }
        file = opened.get();
    }
    const int separator = nulSeparated_ ? '\0' : '\n';
    char* buffer = nullptr;
    std::size_t capacity = 0;
    std::string line;
    for (;;) {
        const ssize_t got = ::getdelim(&buffer, &capacity, separator, file);
        if (got < 0) break;
        line.assign(buffer, static_cast<std::size_t>(got));
        if (!line.empty() && line.back() == static_cast<char>(separator)) line.pop_back();
        if (!nulSeparated_) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t\v\f") == std::string::npos) continue;
        }
        if (line.empty()) continue;
        each(line);
    }
    std::free(buffer);
    if (std::ferror(file) != 0) {
        error = "cannot read the list of paths";
        return false;
    }
    return true;
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

std::string Joined(const std::string& folder, std::string_view name) {
    // As std::filesystem::path's operator/ joins them: no second slash.
    std::string joined = folder;
    if (folder.empty() || folder.back() != '/') joined += '/';
    joined += name;
    return joined;
}

struct Walk {
    const std::function<void(const NamedInput&)>& each;
    const SharedWalk* share;
    const std::string kept;
    bool skipKnown = false;
    dev_t skipDevice = 0;
    ino_t skipInode = 0;
    std::string error{};

    // A folder's entries: names, a folder's with a slash, each ended by a
    // NUL in one buffer, and where each starts, in sorted order. (A
    // string each took three times the room, and a worker's lane holds
    // the listing of the folder it walks.)
    struct Listing {
        std::string names;
        std::vector<std::uint32_t> starts;

        void add(const char* name, bool folder) {
            starts.push_back(static_cast<std::uint32_t>(names.size()));
            names += name;
            if (folder) names += '/';
            names += '\0';
        }
        const char* key(std::uint32_t start) const { return names.data() + start; }
        // strcmp orders as std::string does: bytes as unsigned, a prefix first.
        void sort() {
            std::sort(starts.begin(), starts.end(),
                      [this](std::uint32_t a, std::uint32_t b) { return std::strcmp(key(a), key(b)) < 0; });
        }
    };

    // The entries of one folder in the order of their paths: a folder's
    // name sorts as if followed by its slash, so that walking the sorted
    // entries of every folder gives every file in the order of the sorted
    // paths of the whole tree. Walks side by side go down the folders they
    // claim first and the others' afterwards, once those have been read.
    bool folder(const std::string& path, const std::string& below) {
        if (share != nullptr && !share->claims->claim(share->named, path)) return down(path, below, others(path));
        return claimed(path, below);
    }

    // A folder this walk reads.
    bool claimed(const std::string& path, const std::string& below) {
        Listing entries;
        const bool read = list(path, entries);
        if (share != nullptr) {
            std::vector<std::string> subfolders;
            for (const std::uint32_t start : entries.starts) {
                const std::string_view key = entries.key(start);
                if (key.back() == '/') subfolders.emplace_back(key.substr(0, key.size() - 1));
            }
            share->claims->publish(share->named, path, std::move(subfolders), read ? "" : error);
        }
        if (!read) return false;
        std::vector<std::string> theirs;  // subfolders another walk claimed
        for (const std::uint32_t start : entries.starts) {
            const std::string_view key = entries.key(start);
            if (key.back() == '/') {
                if (!sub(path, below, std::string(key.substr(0, key.size() - 1)), theirs)) return false;
                continue;
            }
            std::string relative = below;
            relative += key;
            each({Joined(path, key), NormalPath(kept.empty() ? relative : Joined(kept, relative)), true,
                  relative});
        }
        return downTheirs(path, below, theirs);
    }

    // A subfolder: read now when this walk claims it, else noted in theirs.
    bool sub(const std::string& path, const std::string& below, const std::string& name,
             std::vector<std::string>& theirs) {
        const std::string subPath = Joined(path, name);
        if (share != nullptr && !share->claims->claim(share->named, subPath)) {
            theirs.push_back(name);
            return true;
        }
        return claimed(subPath, below + name + '/');
    }

    // The subfolders another walk claimed, for the folders below them; null
    // when that walk could not read the folder.
    std::optional<std::vector<std::string>> others(const std::string& path) {
        std::vector<std::string> names;
        if (!share->claims->subfolders(share->named, path, names, error)) return std::nullopt;
        return names;
    }

    // Down the subfolders of another walk's folders: first the ones this
    // walk claims, then the others, whose listings have come meanwhile.
    bool down(const std::string& path, const std::string& below, const std::optional<std::vector<std::string>>& names) {
        if (!names) return false;
        std::vector<std::string> theirs;
        for (const std::string& name : *names)
            if (!sub(path, below, name, theirs)) return false;
        return downTheirs(path, below, theirs);
    }

    // Down the subfolders of path that other walks claimed.
    bool downTheirs(const std::string& path, const std::string& below, const std::vector<std::string>& theirs) {
        for (const std::string& name : theirs)
            if (!down(Joined(path, name), below + name + '/', others(Joined(path, name)))) return false;
        return true;
    }

    // The folder's files and subfolders, sorted.
    bool list(const std::string& path, Listing& entries) {
        DIR* dir = ::opendir(path.c_str());
        if (dir == nullptr) {
            error = std::string("cannot read the folder: ") + std::strerror(errno);
            return false;
        }
        for (;;) {
            errno = 0;
            const struct dirent* entry = ::readdir(dir);
            if (entry == nullptr) {
                if (errno != 0) {
                    error = std::string("cannot read the folder: ") + std::strerror(errno);
                    ::closedir(dir);
                    return false;
                }
                break;
            }
            const char* name = entry->d_name;
            if (name[0] == '.') continue;  // hidden entries, and . and ..
            unsigned char type = entry->d_type;
            struct stat info {};
            if (type == DT_UNKNOWN) {
                if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISLNK(info.st_mode) ? DT_LNK : S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_LNK) {
                // A link to a file is that file; a link to a folder is not followed.
                if (::fstatat(::dirfd(dir), name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
                type = DT_REG;
            }
            if (type == DT_DIR) {
                if (skipKnown && ::fstatat(::dirfd(dir), name, &info, 0) == 0 && info.st_dev == skipDevice &&
                    info.st_ino == skipInode)
                    continue;
                entries.add(name, true);
            } else if (type == DT_REG) {
                entries.add(name, false);
            }
        }
        ::closedir(dir);
        entries.sort();
        return true;
    }
};

}  // namespace

bool FolderClaims::claim(std::size_t named, const std::string& folder) {
    std::lock_guard lock(lock_);
    return folders_.try_emplace({named, folder}).second;
}

void FolderClaims::publish(std::size_t named, const std::string& folder, std::vector<std::string> subfolders,
                           const std::string& error) {
    {
        std::lock_guard lock(lock_);
        const auto at = folders_.find({named, folder});
        if (walks_ <= 1) {
            folders_.erase(at);  // no other walk comes this way
            return;
        }
        Listing& listing = at->second;
        listing.subfolders = std::move(subfolders);
        listing.error = error;
        listing.read = true;
    }
    published_.notify_all();
}

bool FolderClaims::subfolders(std::size_t named, const std::string& folder, std::vector<std::string>& names,
                              std::string& error) {
    std::unique_lock lock(lock_);
    const auto at = folders_.find({named, folder});  // claimed: it is there until this walk has taken it
    if (at == folders_.end()) {
        error = "cannot read the folder: more walks came through it than were counted";
        return false;
    }
    Listing& listing = at->second;
    // The claimer publishes a folder as soon as it has read it, before it
    // waits for anything itself.
    published_.wait(lock, [&] { return listing.read; });
    error = listing.error;
    names = listing.subfolders;
    // Every walk comes through each folder once: after the last, no walk
    // asks for it again.
    if (++listing.taken + 1 >= walks_) folders_.erase(at);
    return error.empty();
}

std::size_t FolderClaims::held() {
    std::lock_guard lock(lock_);
    return folders_.size();
}

bool ExpandInput(const std::string& path, const std::string& skipFolder,
                 const std::function<void(const NamedInput&)>& each, std::string& error, const SharedWalk* share,
                 bool namedFile) {
    if (!IsDirectory(path)) {
        if (namedFile) each({path, path == "-" ? std::string("stdin") : KeptPart(path).string()});
        return true;
    }
    Walk walk{each, share, KeptPart(fs::path(path)).string()};
    struct stat skip {};
    if (!skipFolder.empty() && ::stat(skipFolder.c_str(), &skip) == 0 && S_ISDIR(skip.st_mode)) {
        walk.skipKnown = true;
        walk.skipDevice = skip.st_dev;
        walk.skipInode = skip.st_ino;
    }
    if (walk.folder(path, "")) return true;
    error = walk.error;
    return false;
}

// Built from strings, not std::filesystem::path, whose parts cost the plan
// more than its look at the files: the results are the same
// (tests/cli_batch_plan_test.cpp compares them).
std::string OutputPathFor(const std::string& outDir, const std::string& relative, const std::string& extension) {
    // replace_extension: the extension is from the last dot of the name,
    // unless the dot starts it (or the name is "..").
    const std::string_view name = io::NamePartOf(relative);
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string_view::npos && dot != 0 && name != "..";
    std::string kept = relative.substr(0, relative.size() - (hasExtension ? name.size() - dot : 0));
    if (!extension.empty() && extension.front() != '.') kept += '.';
    kept += extension;
    // operator/: an absolute part replaces the folder; else one slash between.
    if (outDir.empty() || (!kept.empty() && kept.front() == '/')) return kept;
    return outDir.back() == '/' ? outDir + kept : outDir + '/' + kept;
}

std::string NormalPath(const std::string& path) {
    // A path without empty, "." or ".." parts (and no trailing slash) is
    // normal already: most outputs of a batch are.
    bool plain = !path.empty() && path.back() != '/';
    for (std::size_t start = 0; plain && start < path.size();) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view part(path.data() + start, end - start);
        if ((part.empty() && start != 0) || part == "." || part == "..") plain = false;
        start = end + 1;
    }
    return plain ? path : fs::path(path).lexically_normal().string();
}

}  // namespace totalword::cli
