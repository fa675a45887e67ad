// Unnamed temporary files: what the command keeps on disk instead of in
// memory (a copy of a piped input, an OpenDocument package while it is
// made), never given a name in TMPDIR.
#pragma once

#include <string>

namespace totalword::io {

// TMPDIR, or /tmp when it is not set.
const char* TemporaryFolder();
// An unlinked file in TMPDIR (or /tmp), open for reading and writing. -1
// with a reason naming `what` ("a copy of the input") when it cannot be made.
int OpenAnonymousFile(const char* what, std::string& error);

}  // namespace totalword::io
