// Resuming through the loaded module: for generated documents, every chunk
// read again from a position saved in front of it (KpStreamTell, KpGetData;
// later KpSetData, KpStreamSeek) gives exactly the host calls it gave the
// first time, in whatever order the positions are restored. Also the cost of
// reading in host file operations.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "body_support.h"
#include "host/document.h"
#include "host/trace.h"

namespace {

using totalword::host::SavedPosition;
using totalword::host::TraceRenderer;
using namespace totalword::testing;

// Layouts with margins, indents, tab stops of every kind, justification,
// spacing and font sizes, in the first window and the second.
const std::vector<LayoutRecord> kLayouts = {
    {1, "#05;\\0A;/46;+14;.1E;", "FJt;LD6;RP1;"},
    {2, "\\0B;+14;<28;!30;", "FJf;TS12.5;"},
    {3, "/3C;,20;", "BL12;"},
    {17, "#0A;", "LD8;RP0.5;"},
    {205, "\\05;+0A;+14;+1E;", "TS10;FJt;"},
    {250, "/50;", "FDt;BL12;LD6;"},
};

// A small deterministic generator, the same on every platform.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int bound) { return static_cast<int>(next() % static_cast<std::uint64_t>(bound)); }
    bool chance(int percent) { return below(100) < percent; }

private:
    std::uint64_t state_;
};

std::string Pick(Rng& rng, std::initializer_list<const char*> choices) {
    const int index = rng.below(static_cast<int>(choices.size()));
    return *(choices.begin() + index);
}

// A line's contents: words, blanks, attribute switches, tabs, specials,
// bracketed sequences, carriage returns and bytes from 128.
std::string LineContents(Rng& rng) {
    std::string line;
    const int tokens = rng.below(7);
    for (int t = 0; t < tokens; ++t) {
        const int kind = rng.below(20);
        if (kind < 8) {
            const int letters = 1 + rng.below(7);
            for (int i = 0; i < letters; ++i) line += static_cast<char>('a' + rng.below(26));
        } else if (kind < 10) {
            line += ' ';
        } else if (kind < 13) {
            line += Pick(rng, {"\x12", "\x18", "\x19", "\x1c", "\x1d", "\x1f"});
        } else if (kind < 15) {
            line += '\t';
        } else if (kind == 15) {
            line += rng.chance(50) ? std::string(1, '\0') : std::string("\x16");
        } else if (kind == 16) {
            line += Pick(rng, {"\x08\x04\x03\x08", "\x08\x05\x02\x0c\x05\x08", "\x08\x05\x02\x09\x05\x08",
                               "\x08\x07xy\x08"});
        } else if (kind == 17) {
            line += '\r';
        } else if (kind == 18) {
            line += Pick(rng, {"\xe9", "\x80", "\xff"});
        } else {
            line += Pick(rng, {"\x07", "\x01", "\x1e"});
        }
    }
    return line;
}

std::string LineEnding(Rng& rng) {
    const int kind = rng.below(10);
    if (kind < 4) return "\n";
    if (kind < 7) return "\x14\r\n";
    if (kind == 7) return "\n\n";
    if (kind == 8) return "\x14\r\n\n";
    return "\x14" + std::string(1, static_cast<char>('a' + rng.below(26))) + "\r\n";
}

std::string LayoutSwitchLine(Rng& rng) {
    const int numbers[] = {1, 2, 3, 17, 205, 250, 9, 412};
    const int number = numbers[rng.below(8)];
    std::string line = rng.chance(70) ? "..LAYOUT" : "..TWFMT ";
    line += ThreeDigits(number);
    if (rng.chance(30)) line += " rest";
    return line + "\r\n";
}

std::string DotLine(Rng& rng) {
    return Pick(rng, {"..PAGE", "..page", "..HEAD1OR", "..FOOT2EC", "..head3ol", "..HEAD3X", "...abcdefgh",
                      "..X", "..PA", "..FOOT12E"});
}

// A body of lines; every line ends, so an end marker may follow.
std::string GenerateBody(Rng& rng) {
    std::string body;
    const int lines = 5 + rng.below(40);
    for (int i = 0; i < lines; ++i) {
        if (rng.chance(20)) body += std::string(static_cast<std::size_t>(1 + rng.below(14)), ' ');
        const int kind = rng.below(10);
        if (kind < 2) {
            body += LayoutSwitchLine(rng);
            continue;
        }
        if (kind < 4) body += DotLine(rng);
        body += LineContents(rng);
        body += LineEnding(rng);
    }
    return body;
}

// Most documents carry the layout area behind an end marker; some end at
// the end of the input and read every layout from position 0.
std::string GenerateDocument(std::uint64_t seed) {
    Rng rng(seed);
    const std::string body = GenerateBody(rng);
    if (seed % 5 == 4) return body;
    return WithLayouts(body, kLayouts, rng.chance(50) ? "..LYT ++" : "..LYT xx");
}

// How the host answers SoBreak(1, 0): stop at every break, or at every
// second break of a chunk. Either answer depends only on the chunk.
enum class Stops { EveryBreak, EverySecondBreak };

void InstallStops(Reader& reader, Stops stops, int* breaksInChunk) {
    if (stops == Stops::EveryBreak) {
        reader.trace().answerBreaks(TraceRenderer::StopAtParagraphs());
        return;
    }
    reader.trace().answerBreaks([breaksInChunk](std::uint32_t kind, std::uint32_t) -> std::uint32_t {
        if (kind != SO_BREAK_PARAGRAPH) return 0;
        return ++*breaksInChunk % 2 == 0 ? 1 : 0;
    });
}

struct Recording {
    std::vector<SavedPosition> before;  // before[i]: saved in front of chunk i
    std::vector<std::string> chunks;    // the calls of chunk i
};

constexpr int kChunkLimit = 2000;

// Reads the whole document, saving in front of every chunk, the first
// included.
Recording ReadAndSave(Reader& reader, int* breaksInChunk) {
    Recording recording;
    recording.before.push_back(reader.document()->save());
    for (int i = 0; i < kChunkLimit; ++i) {
        *breaksInChunk = 0;
        recording.chunks.push_back(reader.readChunk());
        if (reader.document()->ended()) break;
        recording.before.push_back(reader.document()->save());
    }
    EXPECT_TRUE(reader.document()->ended()) << "the document did not end within " << kChunkLimit << " reads";
    return recording;
}

std::string Printable(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte < 127 && byte != '\\') {
            out += c;
        } else {
            static const char kHex[] = "0123456789abcdef";
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

class ResumeTest : public ::testing::TestWithParam<Stops> {};

TEST_P(ResumeTest, EveryChunkReadAgainFromItsSavedPositionGivesTheSameCalls) {
    for (std::uint64_t seed = 1; seed <= 60; ++seed) {
        const std::string bytes = GenerateDocument(seed);
        SCOPED_TRACE("document " + std::to_string(seed) + ": " + Printable(bytes));
        Reader reader(bytes);
        ASSERT_TRUE(reader.ok());
        int breaksInChunk = 0;
        InstallStops(reader, GetParam(), &breaksInChunk);
        const Recording recording = ReadAndSave(reader, &breaksInChunk);
        ASSERT_EQ(recording.before.size(), recording.chunks.size());

        std::vector<std::size_t> order(recording.chunks.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        Rng rng(seed * 7919);
        for (std::size_t i = order.size(); i > 1; --i) {
            std::swap(order[i - 1], order[static_cast<std::size_t>(rng.below(static_cast<int>(i)))]);
        }

        int mismatches = 0;
        for (std::size_t i : order) {
            reader.document()->restore(recording.before[i]);
            breaksInChunk = 0;
            const std::string again = reader.readChunk();
            if (again != recording.chunks[i] && ++mismatches <= 2) {
                ADD_FAILURE() << "chunk " << i << " of " << recording.chunks.size() << " read again:\n"
                              << again << "first read:\n" << recording.chunks[i];
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Hosts, ResumeTest, ::testing::Values(Stops::EveryBreak, Stops::EverySecondBreak),
                         [](const auto& info) {
                             return std::string(info.param == Stops::EveryBreak ? "StoppingAtEveryBreak"
                                                                                : "StoppingAtEverySecondBreak");
                         });

TEST(RestartTest, APositionSavedBeforeTheFirstReadStartsTheDocumentOver) {
    for (std::uint64_t seed = 100; seed < 110; ++seed) {
        const std::string bytes = GenerateDocument(seed);
        SCOPED_TRACE("document " + std::to_string(seed) + ": " + Printable(bytes));
        Reader reader(bytes);
        ASSERT_TRUE(reader.ok());
        reader.trace().answerBreaks(TraceRenderer::StopAtParagraphs());
        const SavedPosition start = reader.document()->save();
        reader.trace().clear();
        reader.document()->readToEnd();
        const std::string first = reader.trace().text();

        reader.document()->restore(start);
        reader.trace().clear();
        reader.document()->readToEnd();
        EXPECT_EQ(reader.trace().text(), first);
    }
}

// --- the cost in host file operations ------------------------------------------

// Under 2048 bytes, with many line starts: blanks, markers, dot lines,
// empty lines and switches within the first window of layouts.
std::string SmallDocument() {
    std::string body;
    for (int i = 0; i < 12; ++i) {
        body += "   Indented text\x14\r\n\n..PAGE\r more\n..LAYOUT002\r\n  ..HEAD1OR\x14\r\n";
        body += "..TWFMT 017\r\n\tx\x08\x04\x03\x08y\n...abcdefgh\x14\r\n..LAYOUT001\r\n";
    }
    return WithLayouts(body, kLayouts);
}

TEST(InputCostTest, LineStartLookAheadsAndRestoresInsideTheWindowCallNoHostOperation) {
    const std::string bytes = SmallDocument();
    ASSERT_LT(bytes.size(), 2048u);
    Reader reader(bytes);
    ASSERT_TRUE(reader.ok());
    int breaksInChunk = 0;
    InstallStops(reader, Stops::EveryBreak, &breaksInChunk);
    const Recording recording = ReadAndSave(reader, &breaksInChunk);
    ASSERT_GT(recording.chunks.size(), 50u);
    // The first read fetches the whole file at once; everything after it,
    // look-aheads, layout records and positioning, stays inside the window.
    EXPECT_EQ(reader.file().stats().reads, 1u);
    EXPECT_EQ(reader.file().stats().tells, 1u);
    EXPECT_EQ(reader.file().stats().seeks, 0u);

    reader.file().monitor().resetStats();
    for (std::size_t i = recording.before.size(); i-- > 0;) {
        reader.document()->restore(recording.before[i]);
        reader.readChunk();
    }
    EXPECT_EQ(reader.file().stats().operations(), 0u);
}

TEST(InputCostTest, ReadingInSequenceCostsOneReadAndOneTellPer2048Bytes) {
    // Paragraphs of 128 bytes: no line start's look-ahead crosses the end of
    // a window.
    std::string body;
    for (int i = 0; i < 100; ++i) body += std::string(125, static_cast<char>('a' + i % 26)) + "\x14\r\n";
    const std::uint32_t marker = static_cast<std::uint32_t>(body.size());
    const std::string bytes = WithLayouts(body, {{1, "", ""}});
    const auto size = static_cast<std::uint32_t>(bytes.size());
    Reader reader(bytes);
    ASSERT_TRUE(reader.ok());
    reader.readChunk();
    ASSERT_TRUE(reader.document()->ended());

    // The search for the layout area passes over the whole file once, up to
    // the 0x1a that is its last byte. Then three moves: back to the start,
    // to layout 1's record (one window read there), back to the start. The
    // body is read from the start up to the end marker's eighth byte.
    const std::uint32_t search = (size + 2047) / 2048;
    const std::uint32_t bodyWindows = (marker + 7) / 2048 + 1;
    EXPECT_EQ(reader.file().stats().reads, search + 1 + bodyWindows);
    EXPECT_EQ(reader.file().stats().tells, search + 1 + bodyWindows);
    EXPECT_EQ(reader.file().stats().seeks, 3u);
}

}  // namespace
