#include "cli/inputs.h"

#include <stdlib.h>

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
#include <system_error>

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

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

}  // namespace

bool ReadPathList(const std::string& listPath, bool nulSeparated, std::vector<std::string>& paths,
                  std::string& error) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (listPath != "-") {
        if (IsDirectory(listPath)) {
            error = "is a directory, not a list of paths";
            return false;
        }
        file.open(listPath, std::ios::binary);
        if (!file) {
            error = std::string("cannot open: ") + std::strerror(errno);
            return false;
        }
        in = &file;
    }
    std::string line;
    while (std::getline(*in, line, nulSeparated ? '\0' : '\n')) {
        if (!nulSeparated) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.find_first_not_of(" \t\v\f") == std::string::npos) continue;
        }
        if (line.empty()) continue;
        paths.push_back(line);
    }
    if (in->bad()) {
        error = "cannot read the list of paths";
        return false;
    }
    return true;
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return path != "-" && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ExpandInput(const std::string& path, const std::string& skipFolder, std::vector<NamedInput>& out,
                 std::string& error) {
    if (!IsDirectory(path)) {
        out.push_back({path, path == "-" ? std::string("stdin") : KeptPart(path).string()});
        return true;
    }
    const fs::path root(path);
    const fs::path kept = KeptPart(root);
    std::vector<NamedInput> found;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end;
    if (ec) {
        error = "cannot read the folder: " + ec.message();
        return false;
    }
    for (; it != end; it.increment(ec)) {
        if (ec) {
            error = "cannot read the folder: " + ec.message();
            return false;
        }
        const fs::path entry = it->path();
        const std::string name = entry.filename().string();
        const bool folder = it->is_directory(ec);
        if (!name.empty() && name.front() == '.') {
            if (folder) it.disable_recursion_pending();
            continue;
        }
        if (folder) {
            if (!skipFolder.empty() && SameFile(entry, skipFolder)) it.disable_recursion_pending();
            continue;
        }
        if (!it->is_regular_file(ec)) continue;
        const fs::path below = entry.lexically_relative(root);
        found.push_back({entry.string(), (kept / below).lexically_normal().string(), true, below.string()});
    }
    std::sort(found.begin(), found.end(), [](const NamedInput& a, const NamedInput& b) { return a.path < b.path; });
    out.insert(out.end(), found.begin(), found.end());
    return true;
}

std::string OutputPathFor(const std::string& outDir, const std::string& relative, const std::string& extension) {
    fs::path kept(relative);
    kept.replace_extension(extension);
    return (fs::path(outDir) / kept).string();
}

}  // namespace totalword::cli
