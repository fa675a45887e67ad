// The documents of one run: expanding folders and lists of paths, and
// naming each output below the output folder. (A document is opened for
// the filter by host::InputFile.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/common.h"

namespace totalword::cli {

// Reads a list of paths ("-" for standard input), one per line, or with
// nulSeparated one per NUL-ended entry as find -print0 writes them. Lines
// that are empty or only blanks are no paths, and a carriage return before
// the line feed is dropped; a NUL-separated list keeps every byte but
// skips empty entries.
bool ReadPathList(const std::string& listPath, bool nulSeparated, std::vector<std::string>& paths,
                  std::string& error);

// One input as named by the user, expanded: a folder becomes the files
// below it (recursively, sorted, hidden entries and the output folder
// skipped), for the selection to choose from; anything else stays as it
// is, to fail when it is read.
struct NamedInput {
    std::string path;      // the document's path
    std::string relative;  // its path below the output folder, extension not yet replaced
    bool found = false;    // found in a named folder (not named itself)
    std::string below{};   // found: its path below the named folder
};
bool ExpandInput(const std::string& path, const std::string& skipFolder, std::vector<NamedInput>& out,
                 std::string& error);

bool IsDirectory(const std::string& path);

// The output for an input below outDir: the relative path with its
// extension replaced by the output's.
std::string OutputPathFor(const std::string& outDir, const std::string& relative, const std::string& extension);

}  // namespace totalword::cli
