// The documents of one run: reading a document's bytes, expanding folders
// and lists of paths, and naming each output below the output folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/common.h"

namespace totalword::cli {

// Reads the whole document ("-" reads standard input). False with a
// one-line reason (no file name) when it cannot be read.
bool ReadDocument(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error);

// Reads a list of paths, one per line ("-" for standard input); blank lines
// are skipped and a carriage return before the line feed is dropped.
bool ReadPathList(const std::string& listPath, std::vector<std::string>& paths, std::string& error);

// One input as named by the user, expanded: a folder becomes the documents
// below it (recursively, sorted, hidden entries and the output folder
// skipped); anything else stays as it is, to fail when it is read.
struct NamedInput {
    std::string path;      // the document's path
    std::string relative;  // its path below the output folder, extension not yet replaced
};
bool ExpandInput(const std::string& path, const std::string& skipFolder, std::vector<NamedInput>& out,
                 std::string& error);

bool IsDirectory(const std::string& path);

// The output for an input below outDir: the relative path with its
// extension replaced by the output's.
std::string OutputPathFor(const std::string& outDir, const std::string& relative, const std::string& extension);

}  // namespace totalword::cli
