// The OpenDocument writer's kept text: in memory up to its bound, in an
// unlinked temporary file past it, the same bytes either way, also where
// an archive writes back over what it wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "writers/spilling_text.h"

namespace {

using totalword::writers::SpillingText;

constexpr std::size_t kBound = SpillingText::kMemoryBound;

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return bytes;
}

std::string contents(const SpillingText& text) {
    std::string seen;
    EXPECT_TRUE(text.forEachBlock([&seen](std::string_view block) {
        seen.append(block);
        return true;
    }));
    return seen;
}

TEST(WritersSpillingText, KeepsTheSameBytesInMemoryUpToTheBoundAndInAFilePastIt) {
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, kBound - 1, kBound, kBound + 1, 3 * kBound + 17}) {
        SCOPED_TRACE(size);
        const std::string bytes = pattern(size);
        SpillingText text("a test's text");
        for (std::size_t at = 0; at < size; at += 4093)
            ASSERT_TRUE(text.append(std::string_view(bytes).substr(at, 4093))) << text.error();
        EXPECT_EQ(text.size(), size);
        EXPECT_EQ(text.inMemory(), size <= kBound);
        EXPECT_EQ(contents(text), bytes);
        // An archive's seek back: the sizes of an entry written over its header.
        if (size >= 8) {
            ASSERT_TRUE(text.writeAt(size / 2, "ABCDEFGH"));
            std::string expected = bytes;
            expected.replace(size / 2, 8, "ABCDEFGH");
            EXPECT_EQ(contents(text), expected);
            char read[8];
            EXPECT_EQ(text.readAt(size / 2, read, sizeof read), 8);
            EXPECT_EQ(std::string(read, 8), "ABCDEFGH");
        }
        EXPECT_FALSE(text.writeAt(size + 1, "x"));  // no hole
        text.clear();
        EXPECT_EQ(text.size(), 0u);
        EXPECT_EQ(contents(text), "");
    }
}

TEST(WritersSpillingText, TextPastTheBoundFailsWithAReasonWhenNoFileCanBeMade) {
    const char* was = std::getenv("TMPDIR");
    const std::string saved = was != nullptr ? was : "";
    ::setenv("TMPDIR", "/nonexistent/totalword-no-such-folder", 1);
    SpillingText text("a test's text");
    EXPECT_TRUE(text.append(pattern(kBound)));  // in memory: no file needed
    EXPECT_FALSE(text.append("one more"));
    EXPECT_NE(text.error().find("a test's text"), std::string::npos) << text.error();
    if (was != nullptr)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

}  // namespace
