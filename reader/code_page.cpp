// The code page table: every byte decoded once, so that text output never
// calls iconv per character; the default page's table made at compile time
// from its code points (web/make_code_pages.py --default), any other page's
// through iconv.
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "default_code_page.h"
#include "reader/code_page.h"

namespace totalword::reader {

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

constexpr bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Whether `name` is `expected`, ignoring the case of ASCII letters.
bool sameName(std::string_view name, std::string_view expected) {
    if (name.size() != expected.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(name[i]) != lower(expected[i])) return false;
    }
    return true;
}

// Whether `name` writes some character in more than one byte (UTF-8,
// UTF-16, the East Asian code sets): the document's text is single bytes,
// and such a code set would read its bytes as pieces of characters. A few
// characters from several scripts are written in it to find out.
bool isMultiByte(const std::string& name) {
    iconv_t converter = iconv_open(name.c_str(), "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    bool multi = false;
    for (std::string_view sample : {"A", "\xC3\xA9", "\xE2\x82\xAC", "\xD0\x96", "\xCE\xB1", "\xE3\x81\x82"}) {
        std::string in(sample);
        char* inPointer = in.data();
        std::size_t inLeft = in.size();
        char out[16];
        char* outPointer = out;
        std::size_t outLeft = sizeof out;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        const std::size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
        if (result != static_cast<std::size_t>(-1)) iconv(converter, nullptr, nullptr, &outPointer, &outLeft);
        // A character the code page lacks tells nothing; one written in two
        // bytes or more (a byte order mark counts) tells it all.
        if (result != static_cast<std::size_t>(-1) && sizeof out - outLeft > 1) multi = true;
    }
    iconv_close(converter);
    return multi;
}

}  // namespace

// The same rules as the table made through iconv below: printable ASCII as
// it is, control characters as nothing, a byte without a character as
// U+FFFD, every other code point in UTF-8 (those of a single-byte page are
// below U+10000).
constexpr std::array<CodePage::Entry, 256> CodePage::defaultTable() {
    std::array<Entry, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        Entry& entry = table[byte];
        const char32_t point = byte < 128 ? byte : default_page::kHigh[byte - 128];
        if (byte >= 128 && point == 0) {
            for (std::size_t i = 0; i < 3; ++i) entry.bytes[i] = kReplacement[i];
            entry.length = 3;
        } else if (isControl(point)) {
            entry.length = 0;
        } else if (point < 0x80) {
            entry.bytes[0] = static_cast<char>(point);
            entry.length = 1;
        } else if (point < 0x800) {
            entry.bytes[0] = static_cast<char>(0xC0 | (point >> 6));
            entry.bytes[1] = static_cast<char>(0x80 | (point & 0x3F));
            entry.length = 2;
        } else {
            entry.bytes[0] = static_cast<char>(0xE0 | (point >> 12));
            entry.bytes[1] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
            entry.bytes[2] = static_cast<char>(0x80 | (point & 0x3F));
            entry.length = 3;
        }
    }
    return table;
}

std::optional<CodePage> CodePage::load(std::string_view name, std::string& error) {
    if (!sameName(name, default_page::kName)) return loadThroughIconv(name, error);
    static constexpr std::array<Entry, 256> kDefault = defaultTable();
    CodePage page;
    page.name_ = std::string(name);
    page.table_ = kDefault;
    return page;
}

std::optional<CodePage> CodePage::loadThroughIconv(std::string_view name, std::string& error) {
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

    if (isMultiByte(from)) {
        iconv_close(converter);
        error = "\"" + from + "\" is not a single-byte code page; the document's characters are single bytes";
        return std::nullopt;
    }

    CodePage page;
    page.name_ = from;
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
            entry.length = static_cast<std::uint8_t>(length);
        }
    }
    iconv_close(converter);
    return page;
}

std::string validUtf8(std::string_view text) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;  // of the sequence `lead` starts; 0 for no valid lead byte
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4;
        bool valid = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
        if (valid && length == 3) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            valid = !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0);
        }
        if (valid && length == 4) {
            const auto second = static_cast<unsigned char>(text[i + 1]);
            valid = !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
        }
        if (valid && (length > 1 || lead >= 0x20 || lead == '\t')) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

// Every byte but a continuation byte (10xxxxxx) starts a character; the
// continuation bytes are counted eight at a time.
std::size_t characterCount(std::string_view utf8) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    const char* bytes = utf8.data();
    std::size_t left = utf8.size();
    std::size_t continuations = 0;
    for (; left >= 8; bytes += 8, left -= 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes, 8);
        // Bit 7 of every byte whose bit 7 is set and bit 6 clear (shifting
        // by one never carries into another byte's bit 7).
        const std::uint64_t marks = word & ~(word << 1) & kHighBits;
        continuations += static_cast<std::size_t>(((marks >> 7) * kOnes) >> 56);
    }
    for (; left > 0; ++bytes, --left)
        if ((static_cast<unsigned char>(*bytes) & 0xC0) == 0x80) ++continuations;
    return utf8.size() - continuations;
}

}  // namespace totalword::reader
