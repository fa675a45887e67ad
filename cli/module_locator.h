// Finding and loading the filter module, libtotalword.so.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/module.h"

namespace totalword::cli {

// The places looked at, in order: the path given with --module, else the
// one in the TOTALWORD_MODULE environment variable (either of these is the
// only place looked at when given); else the folder of the command itself,
// then the install's library folder (relative to the command, then as
// configured), then the dynamic loader's own search.
std::vector<std::string> ModuleCandidates(const std::string& optionPath);

// The folders the module is looked for in (after --module and
// TOTALWORD_MODULE): the command's own, then the install's library folder,
// relative to the command and as configured. The writer plugins are looked
// for there too.
std::vector<std::string> CommandFolders();

// Loads the first candidate that loads. On failure returns null and stores
// a one-line reason naming what was tried.
std::unique_ptr<host::Module> LoadFilterModule(const std::string& optionPath, std::string& error);

}  // namespace totalword::cli
