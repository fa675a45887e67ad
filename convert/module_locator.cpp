#include "convert/module_locator.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace totalword::convert {

namespace {

// The module's file names: the one the loader knows it by, then the
// development link.
const char* const kModuleNames[] = {"libtotalword.so." TOTALWORD_MODULE_SOVERSION, "libtotalword.so"};

}  // namespace

std::vector<std::string> ModuleCandidates(const std::string& optionPath, const std::vector<std::string>& folders) {
    if (!optionPath.empty()) return {optionPath};
    // A variable set to nothing counts as unset.
    if (const char* env = std::getenv("TOTALWORD_MODULE"); env != nullptr && *env != '\0') return {env};

    std::vector<std::string> candidates;
    for (const std::string& folder : folders) {
        for (const char* name : kModuleNames) {
            // Normalised so that "/usr/lib" and "/usr/lib/." give the same path, which is then
            // listed once.
            const std::string path = (std::filesystem::path(folder) / name).lexically_normal().string();
            bool seen = false;
            for (const std::string& c : candidates) seen = seen || c == path;
            if (!seen) candidates.push_back(path);
        }
    }
    // Last, whatever the loader finds by itself (LD_LIBRARY_PATH, its cache).
    candidates.emplace_back(kModuleNames[0]);
    return candidates;
}

std::unique_ptr<host::Module> LoadFilterModule(const std::string& optionPath,
                                               const std::function<std::vector<std::string>()>& folders,
                                               const std::string& where, std::string& error) {
    // Chosen here for every host of the conversion path: unless a module is
    // named, the filter linked into this program reads, its text runs bound
    // to the reader at compile time (host/linked_filter.cpp), which is
    // about twice as fast as a loaded module's call per byte.
    const char* env = std::getenv("TOTALWORD_MODULE");
    if (optionPath.empty() && (env == nullptr || *env == '\0')) return host::Module::linked(&error);
    const std::vector<std::string> candidates = ModuleCandidates(optionPath, folders());
    const bool explicitPath = candidates.size() == 1;
    std::string firstReason;
    for (const std::string& candidate : candidates) {
        const bool isPath = candidate.find('/') != std::string::npos;
        if (!explicitPath && isPath && access(candidate.c_str(), F_OK) != 0) continue;
        std::string reason;
        if (auto module = host::Module::load(candidate, &reason)) return module;
        if (firstReason.empty()) firstReason = reason;
    }
    if (explicitPath) {
        error = "cannot load the filter module: " + firstReason;
    } else {
        error = "cannot find the filter module libtotalword.so " + where;
        if (!firstReason.empty()) error += " (" + firstReason + ")";
    }
    return nullptr;
}

}  // namespace totalword::convert
