// The zip package around an OpenDocument text's XML parts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace totalword::renderers {

// The OpenDocument package for the given XML parts: mimetype first, stored,
// then the manifest and the parts, compressed. Nothing on failure, with
// `error` set.
std::optional<std::string> zipOdfPackage(std::string_view manifest, std::string_view content, std::string_view styles,
                                         std::string_view meta, std::string& error);

}  // namespace totalword::renderers
