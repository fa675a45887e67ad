#include "cli/module_locator.h"

#include <filesystem>
#include <system_error>

#include "convert/module_locator.h"

namespace totalword::cli {

namespace fs = std::filesystem;

// The folder of the command itself, then the install's library folder
// (relative to the command, then as configured).
std::vector<std::string> CommandFolders() {
    std::vector<std::string> folders;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, only the configured folder remains.
    if (!ec) {
        folders.push_back(self.parent_path().string());
        // Folds ".." in the text alone, so a missing folder is no error here.
        folders.push_back((self.parent_path() / TOTALWORD_BIN_TO_LIB).lexically_normal().string());
    }
    folders.emplace_back(TOTALWORD_INSTALL_LIBDIR);
    return folders;
}

std::vector<std::string> ModuleCandidates(const std::string& optionPath) {
    return convert::ModuleCandidates(optionPath, CommandFolders());
}

std::unique_ptr<host::Module> LoadFilterModule(const std::string& optionPath, std::string& error) {
    return convert::LoadFilterModule(optionPath, &CommandFolders,
                                     "next to the command or in " + std::string(TOTALWORD_INSTALL_LIBDIR) +
                                         "; name it with --module PATH or TOTALWORD_MODULE",
                                     error);
}

}  // namespace totalword::cli
