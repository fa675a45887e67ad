// Finding and loading the filter module, libtotalword.so, for the command
// and for the conversion library: each names the folders it looks in.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/module.h"

namespace totalword::convert {

// The places looked at, in order: optionPath when given, else the path in
// the TOTALWORD_MODULE environment variable (either of these is the only
// place looked at when given); else each of folders, then the dynamic
// loader's own search.
std::vector<std::string> ModuleCandidates(const std::string& optionPath, const std::vector<std::string>& folders);

// Loads the first candidate that loads. On failure returns null and stores
// a one-line reason: "cannot find the filter module libtotalword.so " +
// where, when no path was given.
std::unique_ptr<host::Module> LoadFilterModule(const std::string& optionPath, const std::vector<std::string>& folders,
                                               const std::string& where, std::string& error);

}  // namespace totalword::convert
