// The writers' shared escaping (AppendMarking): whatever the set's size and
// wherever its bytes stand in a text of any length, it writes what marking
// byte by byte writes.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "writers/support.h"

namespace {

using totalword::writers::AppendMarking;
using totalword::writers::ByteSet;
using totalword::writers::ByteSetOf;

std::string markedByteByByte(std::string_view text, std::string_view set) {
    std::string out;
    for (const char c : text) {
        if (set.find(c) != std::string_view::npos) out += '[', out += c, out += ']';
        else out += c;
    }
    return out;
}

std::string marked(std::string_view text, const ByteSet& set) {
    std::string out = "kept:";
    AppendMarking(out, text, set, [](std::string& to, char c) { to += '[', to += c, to += ']'; });
    return out.substr(5);
}

TEST(Escaping, EveryPlaceInEveryLengthForSmallAndLargeSets) {
    using namespace std::string_view_literals;
    // Word-tested sets (up to seven bytes, a NUL and high bytes among them)
    // and a table-tested one.
    const std::string_view sets[] = {"&"sv, "&<>\""sv, "\0\x80\xff\n\t\"\\"sv, "\\`*_[]<>&~|"sv};
    for (const std::string_view setBytes : sets) {
        const ByteSet set = ByteSetOf(setBytes);
        // Plain bytes next to the marked ones (a borrow or a near miss would show).
        std::string plain;
        for (const char c : setBytes) {
            for (const int near : {-1, 1})
                if (const char n = static_cast<char>(c + near); setBytes.find(n) == std::string_view::npos) plain += n;
        }
        plain += "a\x01 ";
        for (std::size_t length = 0; length <= 27; ++length) {
            std::string text;
            for (std::size_t i = 0; i < length; ++i) text += plain[(i * 5 + length) % plain.size()];
            ASSERT_EQ(marked(text, set), markedByteByByte(text, setBytes)) << length;
            for (std::size_t at = 0; at < length; ++at) {
                for (const char mark : setBytes) {
                    std::string one = text;
                    one[at] = mark;
                    ASSERT_EQ(marked(one, set), markedByteByByte(one, setBytes)) << length << " at " << at;
                    std::string two = one;  // a second mark in the same word or the next
                    two[(at * 3 + 1) % length] = setBytes.front();
                    ASSERT_EQ(marked(two, set), markedByteByByte(two, setBytes)) << length << " at " << at;
                }
            }
        }
    }
}

}  // namespace
