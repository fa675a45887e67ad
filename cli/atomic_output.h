// Writing an output so that it is either complete or not there at all: the
// bytes go to a temporary file in the target's folder, which is renamed onto
// the target only once everything is written and synced. A failure, or a
// signal that ends the command, leaves no temporary file behind.
#pragma once

#include <string>
#include <string_view>

namespace totalword::cli {

// Writes bytes to path through a temporary file. False, with a one-line
// reason in error, when anything failed; path is then as it was before.
// A path that is a symbolic link writes the file it points to, and the link
// stays. A path that is not a regular file (a device such as /dev/null, a
// named pipe) is written in place: it is never replaced by a file.
bool WriteFileAtomically(const std::string& path, std::string_view bytes, std::string& error);

// Writes bytes to standard output in full. False with a reason on failure.
bool WriteStandardOutput(std::string_view bytes, std::string& error);

// Removes the temporary files of writes still in progress when SIGINT,
// SIGTERM, SIGHUP or SIGPIPE ends the command. Call once, early.
void InstallTemporaryFileCleanup();

}  // namespace totalword::cli
