#include "cli/plugin_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/common.h"
#include "cli/module_locator.h"

namespace totalword::cli {

std::vector<std::string> PluginCommandCandidates(const std::vector<std::string>& folders) {
    std::vector<std::string> candidates;
    for (const std::string& folder : folders) {
        for (const std::string& path : {folder + "/" + kPluginCommandName, folder + "/totalword/" + kPluginCommandName}) {
            bool seen = false;
            for (const std::string& c : candidates) seen = seen || c == path;
            if (!seen) candidates.push_back(path);
        }
    }
    return candidates;
}

int HandOnToPluginCommand(char** argv) {
    std::string tried;
    int firstError = 0;
    for (const std::string& candidate : PluginCommandCandidates(CommandFolders())) {
        // A path of ours, never one from the environment or the arguments:
        // execv, no search of PATH.
        ::execv(candidate.c_str(), argv);
        if (errno != ENOENT && errno != ENOTDIR && firstError == 0) {
            firstError = errno;
            tried = candidate;
        }
    }
    std::fflush(stdout);
    if (firstError != 0)
        std::fprintf(stderr, "totalword: cannot run %s: %s\n", tried.c_str(), std::strerror(firstError));
    else
        std::fprintf(stderr,
                     "totalword: %s writes through a writer plugin, and %s is missing (looked beside the command "
                     "and in the library folder's totalword/ folder)\n",
                     argv[1], kPluginCommandName);
    return kExitFailure;
}

}  // namespace totalword::cli
