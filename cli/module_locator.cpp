#include "cli/module_locator.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace totalword::cli {

namespace {

namespace fs = std::filesystem;

// The module's file names: the one the loader knows it by, then the
// development link.
const char* const kModuleNames[] = {"libtotalword.so." TOTALWORD_MODULE_SOVERSION, "libtotalword.so"};

std::string ExecutableFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    return self.parent_path().string();
}

}  // namespace

std::vector<std::string> ModuleCandidates(const std::string& optionPath) {
    if (!optionPath.empty()) return {optionPath};
    if (const char* env = std::getenv("TOTALWORD_MODULE"); env != nullptr && *env != '\0') return {env};

    std::vector<std::string> candidates;
    const std::string here = ExecutableFolder();
    std::vector<fs::path> folders;
    if (!here.empty()) {
        folders.emplace_back(here);
        folders.push_back((fs::path(here) / TOTALWORD_BIN_TO_LIB).lexically_normal());
    }
    folders.emplace_back(TOTALWORD_INSTALL_LIBDIR);
    for (const fs::path& folder : folders) {
        for (const char* name : kModuleNames) {
            const std::string path = (folder / name).string();
            bool seen = false;
            for (const std::string& c : candidates) seen = seen || c == path;
            if (!seen) candidates.push_back(path);
        }
    }
    // Last, whatever the loader finds by itself (LD_LIBRARY_PATH, its cache).
    candidates.emplace_back(kModuleNames[0]);
    return candidates;
}

std::unique_ptr<host::Module> LoadFilterModule(const std::string& optionPath, std::string& error) {
    const std::vector<std::string> candidates = ModuleCandidates(optionPath);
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
        error = "cannot find the filter module libtotalword.so next to the command or in " +
                std::string(TOTALWORD_INSTALL_LIBDIR) + "; name it with --module PATH or TOTALWORD_MODULE";
        if (!firstReason.empty()) error += " (" + firstReason + ")";
    }
    return nullptr;
}

}  // namespace totalword::cli
