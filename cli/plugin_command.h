// The command users run is linked with the C++ library inside it, which
// starts it in half the time of a program that loads the shared one. The
// writer plugins (OpenDocument, pages) load libraries linked to the shared
// C++ library and exchange C++ objects with their host, so this command never
// loads them: a run in one of their formats is handed, with its arguments
// unchanged, to the same command built against the shared C++ library
// (`totalword-with-plugins`, installed with the plugins).
#pragma once

#include <string>
#include <vector>

namespace totalword::cli {

// The installed name of the command that loads the writer plugins.
inline constexpr const char* kPluginCommandName = "totalword-with-plugins";

// Where it is looked for, in order: each of folders, then its totalword/
// folder (the plugins' folder).
std::vector<std::string> PluginCommandCandidates(const std::vector<std::string>& folders);

// Runs the first candidate found in place of this process, with argv. Returns
// only when none could be run: the exit status, after saying why.
int HandOnToPluginCommand(char** argv);

}  // namespace totalword::cli
