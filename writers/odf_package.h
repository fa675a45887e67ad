// The zip package around an OpenDocument text's XML parts.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace totalword::writers {

// Writes to out the OpenDocument package for the given XML parts: mimetype
// first, stored, then the manifest and the parts, compressed. The content,
// the one part that grows with the document, is read from the file content
// (a descriptor the package does not take). The package is built in an
// unnamed file in TMPDIR, never in memory, and nothing named is left
// there when the run is interrupted. False on failure, with `error` set.
bool writeOdfPackage(std::string_view manifest, int content, std::string_view styles, std::string_view meta,
                     std::ostream& out, std::string& error);

}  // namespace totalword::writers
