// Resuming through the loaded module: for random documents, every chunk
// read again from a position saved in front of it (KpStreamTell, KpGetData;
// later KpSetData, KpStreamSeek) gives exactly the host calls it gave the
// first time, in whatever order the positions are restored. Also a record
// opened again, which reads as a fresh one, and the cost of reading in host
// file operations.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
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

using totalword::documents::Random;
using totalword::documents::RandomDocument;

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
        const std::string bytes = RandomDocument(seed);
        SCOPED_TRACE("document " + std::to_string(seed) + ": " + Printable(bytes));
        Reader reader(bytes);
        ASSERT_TRUE(reader.ok());
        int breaksInChunk = 0;
        InstallStops(reader, GetParam(), &breaksInChunk);
        const Recording recording = ReadAndSave(reader, &breaksInChunk);
        ASSERT_EQ(recording.before.size(), recording.chunks.size());

        // Saving (KpStreamTell, KpGetData) changes nothing the host sees:
        // the same document read without saves gives the same chunks.
        Reader unsaved(bytes);
        InstallStops(unsaved, GetParam(), &breaksInChunk);
        for (std::size_t i = 0; i < recording.chunks.size(); ++i) {
            breaksInChunk = 0;
            ASSERT_EQ(unsaved.readChunk(), recording.chunks[i]) << "chunk " << i << " read without saving";
        }
        EXPECT_TRUE(unsaved.document()->ended());

        std::vector<std::size_t> order(recording.chunks.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        Random random(seed * 7919);
        for (std::size_t i = order.size(); i > 1; --i) {
            std::swap(order[i - 1], order[static_cast<std::size_t>(random.below(static_cast<int>(i)))]);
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
        const std::string bytes = RandomDocument(seed);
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

// --- reopening a record ---------------------------------------------------------

// What the host did with the record before it opened it again.
enum class BeforeReopen { FullRead, StoppedRead, Restore };

// Reads until the document ends, whatever it had come to before; the host
// never stops.
void ReadThrough(Reader& reader) {
    reader.trace().answerBreaks(0u);
    for (int i = 0; i < kChunkLimit; ++i) {
        reader.document()->readChunk();
        if (reader.document()->ended()) return;
    }
    ADD_FAILURE() << "the document did not end within " << kChunkLimit << " reads";
}

void ReadBeforeReopen(Reader& reader, BeforeReopen before) {
    if (before == BeforeReopen::FullRead) {
        ReadThrough(reader);
        return;
    }
    reader.trace().answerBreaks(TraceRenderer::StopAtParagraphs());
    reader.document()->readChunk();
    ASSERT_FALSE(reader.document()->ended()) << "the read did not stop before the end";
    if (before == BeforeReopen::StoppedRead) return;
    // Back to the second chunk after the input has met the end.
    const SavedPosition second = reader.document()->save();
    ReadThrough(reader);
    reader.document()->restore(second);
}

std::string Name(BeforeReopen before) {
    switch (before) {
        case BeforeReopen::FullRead: return "AfterAFullRead";
        case BeforeReopen::StoppedRead: return "AfterAStoppedRead";
        case BeforeReopen::Restore: return "AfterARestore";
    }
    return "Unknown";
}

void PrintTo(BeforeReopen before, std::ostream* os) {
    *os << Name(before);
}

class ReopenTest : public ::testing::TestWithParam<BeforeReopen> {};

// KpStreamOpen and KpStreamSection again on the same record: the read that
// follows gives the calls of a fresh record's read, wherever the input
// stands after the earlier reading.
TEST_P(ReopenTest, ReadsAsAFreshRecord) {
    // A paragraph, then the layout area with layout 1 right behind it.
    const std::string straight = "A\x14\r\n+++LIFETREE\r\nLYT 001;MR#05;\r\r\x1a";
    // The plus signs at 0 swallow those at 8, which from 8 on, where the
    // first chunk ends, would swallow the area marker's.
    const std::string shifted =
        WithLayouts("+++ab\x14\r\n+++\n", {{1, "#05;", ""}}, totalword::format::kLayoutsStart);
    ASSERT_EQ(shifted.find("+++", 9), 18u);
    std::vector<std::string> documents = {straight, shifted};
    for (std::uint64_t seed = 100; seed < 105; ++seed) documents.push_back(RandomDocument(seed));

    for (std::size_t d = 0; d < documents.size(); ++d) {
        const std::string& bytes = documents[d];
        SCOPED_TRACE("document " + std::to_string(d) + ": " + Printable(bytes));
        Reader fresh(bytes);
        ASSERT_TRUE(fresh.ok());
        ReadThrough(fresh);
        if (d < 2) {
            ASSERT_NE(fresh.trace().text().find("SoParaIndents"), std::string::npos) << "layout 1 is found";
        }

        Reader reader(bytes);
        ASSERT_TRUE(reader.ok());
        ASSERT_NO_FATAL_FAILURE(ReadBeforeReopen(reader, GetParam()));
        totalword::host::Document& document = *reader.document();
        FileInfo info{};
        ASSERT_EQ(KP_LOW16(document.entries().streamOpen(0, 0, 0, &info, document.state())), KP_OK);
        ASSERT_EQ(KP_LOW16(document.entries().streamSection(0, document.state())), KP_OK);
        reader.trace().clear();
        ReadThrough(reader);
        EXPECT_EQ(reader.trace().text(), fresh.trace().text());
    }
}

INSTANTIATE_TEST_SUITE_P(Records, ReopenTest,
                         ::testing::Values(BeforeReopen::FullRead, BeforeReopen::StoppedRead, BeforeReopen::Restore),
                         [](const auto& info) { return Name(info.param); });

// --- the cost in host file operations ------------------------------------------

// Under 2048 bytes, with many line starts: blanks, markers, dot lines,
// empty lines and switches within the first window of layouts.
std::string SmallDocument() {
    std::string body;
    for (int i = 0; i < 12; ++i) {
        body += "   Indented text\x14\r\n\n..PAGE\r more\n..LAYOUT002\r\n  ..HEAD1OR\x14\r\n";
        body += "..TWFMT 017\r\n\tx\x08\x04\x03\x08y\n...abcdefgh\x14\r\n..LAYOUT001\r\n";
    }
    return WithLayouts(body, totalword::documents::RandomDocumentLayouts());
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
