// Choosing the filter for the command and for the conversion library: the
// one linked in, or a module, libtotalword.so, that is named.
#pragma once

#include <functional>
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

// The filter a conversion reads with: without optionPath or
// TOTALWORD_MODULE, the filter linked into this program (host::Module::
// linked); else the first candidate that loads (then the only one, so the
// folders and `where` are not used today). folders is asked for only when
// they are looked in. On failure returns null and stores a one-line reason.
std::unique_ptr<host::Module> LoadFilterModule(const std::string& optionPath,
                                               const std::function<std::vector<std::string>()>& folders,
                                               const std::string& where, std::string& error);

}  // namespace totalword::convert
