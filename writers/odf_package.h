// The zip package around an OpenDocument text's XML parts.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

namespace totalword::writers {

class SpillingText;

// Writes to out the OpenDocument package for the given XML parts: mimetype
// first, stored, then the manifest and the parts, compressed. The content
// is the one part that grows with the document. The package is built in
// memory while it is small and in an unnamed file in TMPDIR past that
// (SpillingText), and nothing named is left there when the run is
// interrupted. False on failure, with `error` set.
bool writeOdfPackage(std::string_view manifest, const SpillingText& content, std::string_view styles,
                     std::string_view meta, std::ostream& out, std::string& error);

}  // namespace totalword::writers
