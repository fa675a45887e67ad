// The code page table: every byte decoded once through iconv, so that text
// output never calls iconv per character.
#include <iconv.h>

#include <cerrno>
#include <cstring>

#include "host/renderers/renderers.h"

namespace totalword::renderers {

namespace {

// Decodes one UTF-8 sequence; 0xFFFFFFFF when `text` is not exactly one.
char32_t singleCodePoint(const char* text, std::size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (length == 0) return 0xFFFFFFFF;
    std::size_t expected = bytes[0] < 0x80 ? 1 : bytes[0] >= 0xF0 ? 4 : bytes[0] >= 0xE0 ? 3 : 2;
    if (expected != length) return 0xFFFFFFFF;
    if (length == 1) return bytes[0];
    char32_t value = bytes[0] & (0x3F >> (length - 1));
    for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (bytes[i] & 0x3F);
    return value;
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

}  // namespace

std::optional<CodePage> CodePage::load(std::string_view name, std::string& error) {
    // iconv reads an empty name as the locale's own code set; a document's
    // code page never depends on the locale.
    if (name.empty()) {
        error = "no code page named";
        return std::nullopt;
    }
    const std::string from(name);
    iconv_t converter = iconv_open("UTF-8", from.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        if (errno == EINVAL)
            error = "unknown code page \"" + from + "\" (iconv -l lists the known names)";
        else
            error = "cannot use code page \"" + from + "\": " + std::strerror(errno);
        return std::nullopt;
    }

    CodePage page;
    page.name_ = from;
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
    for (unsigned byte = 0; byte < 256; ++byte) {
        Entry& entry = page.table_[byte];
        if (byte >= 0x20 && byte < 0x7F) {
            entry.bytes[0] = static_cast<char>(byte);
            entry.length = 1;
            continue;
        }
        char in = static_cast<char>(byte);
        char* inPointer = &in;
        std::size_t inLeft = 1;
        char out[16];
        char* outPointer = out;
        std::size_t outLeft = sizeof out;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);  // initial shift state
        std::size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
        if (result != static_cast<std::size_t>(-1)) iconv(converter, nullptr, nullptr, &outPointer, &outLeft);
        const std::size_t length = sizeof out - outLeft;
        const char32_t decoded = singleCodePoint(out, length);
        if (result == static_cast<std::size_t>(-1) || inLeft != 0 || decoded == 0xFFFFFFFF) {
            std::memcpy(entry.bytes.data(), kReplacement, 3);
            entry.length = 3;
        } else if (isControl(decoded)) {
            entry.length = 0;
        } else {
            std::memcpy(entry.bytes.data(), out, length);
            entry.length = length;
        }
    }
    iconv_close(converter);
    return page;
}

std::size_t characterCount(std::string_view utf8) {
    std::size_t count = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace totalword::renderers
