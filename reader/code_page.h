// Decoding the document's characters 128 to 255: a code page's table,
// built in for the default page, built once through iconv for any other,
// and counting the characters of UTF-8 text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace totalword::reader {

// The UTF-8 text of every byte of one code page. Bytes below 127 are
// ASCII; a byte the code page does not define reads as U+FFFD; control
// characters read as nothing. Copies are cheap to share.
class CodePage {
public:
    // The table for `name`, or nothing with `error` telling why. The
    // default page (CP437, any case) is made at compile time, so that a run
    // in it never loads iconv and its conversion modules; any other name
    // is iconv's.
    static std::optional<CodePage> load(std::string_view name, std::string& error);
    // The table for `name` made through iconv, whatever the name: what the
    // built-in table of the default page is held equal to.
    static std::optional<CodePage> loadThroughIconv(std::string_view name, std::string& error);

    std::string_view decode(std::uint8_t byte) const {
        const Entry& entry = table_[byte];
        return {entry.bytes.data(), entry.length};
    }
    // The UTF-8 bytes of `byte` padded to four (for a copy of four bytes
    // into a buffer with room), and how many of them count.
    const char* padded(std::uint8_t byte) const { return table_[byte].bytes.data(); }
    std::size_t length(std::uint8_t byte) const { return table_[byte].length; }
    const std::string& name() const { return name_; }

private:
    // Five bytes: the table of 256 stays small in every build (the viewer's
    // worker code has a size limit).
    struct Entry {
        std::array<char, 4> bytes{};
        std::uint8_t length = 0;
    };
    CodePage() = default;
    // The default page's table, from its code points made at build time.
    static constexpr std::array<Entry, 256> defaultTable();

    std::string name_;
    std::array<Entry, 256> table_{};
};

// Text from outside the document (a title from a file name, say) as valid
// UTF-8: what is not, and control characters but the tab, become U+FFFD.
std::string validUtf8(std::string_view text);

// Number of characters in UTF-8 text.
std::size_t characterCount(std::string_view utf8);

}  // namespace totalword::reader
