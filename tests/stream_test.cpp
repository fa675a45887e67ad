// Reading documents through the loaded module with the document driver:
// chunks, the end of a document, remembering chunk boundaries and returning
// to another input window, and where the host file stands. Returning to
// every boundary: resume_test; documents side by side:
// threads_side_by_side_test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "frame_support.h"
#include "host/document.h"
#include "host/host_file.h"
#include "host/trace.h"
#include "tests/support/documents.h"

namespace totalword {
namespace {

using host::Document;
using host::MemoryHostFile;
using host::SavedPosition;
using host::TraceRenderer;
using testing::ModuleTest;
using testing::ModuleTestWithParam;
using Lines = std::vector<std::string>;


// ---------------------------------------------------------------------------
// Documents

std::string ReadFile(const std::string& path) {
    // An unreadable path marks the test as failed but does not stop it; the caller then gets an
    // empty string.
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// FileDescriptorGivesTheSameDocument opens this same path through a descriptor and compares the
// two readings, so the two paths have to stay alike.
std::string Letter() {
    return ReadFile(std::string(TOTALWORD_SOURCE_DIR) + "/host/examples/letter.tw");
}


// A document of many paragraphs over several input windows, with attributes
// carried across paragraph ends, tabs, empty lines and layout switches.
std::string LongDocument() {
    std::string body;
    for (int i = 0; i < 90; ++i) {
        // Switch lines come before paragraphs 24, 49 and 74. There i / 25 is 0, 1 and 2, so the
        // body selects layout 2, then layout 1 through the other marker, then layout 2 again.
        if (i % 25 == 24) {
            body += (i / 25) % 2 == 0 ? "..LAYOUT002\r\n" : "..TWFMT 001\r\n";
        }
        body += "Paragraph " + std::to_string(i) + ": ";
        if (i % 3 == 0) {
            body += "\x12strong\x12 and \x1c";  // attribute 12 stays on into the next chunk start
        }
        body += "some words\tafter a tab\nand a second line";
        if (i % 7 == 0) {
            body += "\x19";  // attribute 10 switched on, ended by the paragraph end
        }
        body += "\x14\r\n";
        if (i % 11 == 0) {
            body += "\n";  // an empty paragraph
        }
    }
    return documents::WithLayouts(body, {{1, "#00;\\0B;/46;+14;.1E;", "FJf;LD6;RP0;TS12;"},
                                         {2, "#05;\\0A;/46;+14;.1E;", "FJt;LD6;RP1;"}});
}

// Without an end marker the body runs to the end of the file.
std::string UnmarkedDocument() {
    // The last words have no paragraph end byte either, so the final chunk ends with the input and
    // not at a paragraph break.
    return "First paragraph.\x14\r\nSecond one, \x12with\x12 more.\x14\r\nLast words";
}

// One row of the parameter table. The text is made by a plain function pointer, so nothing is
// built or read from disk until a test calls make().
struct NamedDocument {
    const char* name;
    std::string (*make)();
    std::uint32_t lastResult;  // of the read that ends the document
};

// GoogleTest finds this by argument-dependent lookup and shows the name in its messages; without
// it a parameter would be printed as raw bytes.
void PrintTo(const NamedDocument& d, std::ostream* os) {
    *os << d.name;
}

// A body closed by an end marker finishes with result 0. A body that runs out of bytes, the empty
// one included, finishes with KP_END_OF_INPUT.
const NamedDocument kDocuments[] = {
    {"letter", &Letter, 0},
    {"long", &LongDocument, 0},
    {"unmarked", &UnmarkedDocument, KP_END_OF_INPUT},
    {"empty", [] { return std::string(); }, KP_END_OF_INPUT},
};

// ---------------------------------------------------------------------------
// Reading helpers

struct Reading {
    std::vector<Lines> chunks;  // the calls of each read
    std::vector<std::uint32_t> results;
};

// Reads a whole document, one paragraph per chunk when stopping.
Reading ReadAll(const host::Entries& kp, const std::string& bytes, bool stop, std::uint32_t standing = 0) {
    // With stop set, the trace answers paragraph breaks by stopping, so each readChunk returns
    // there; otherwise one call runs to the end. The standing value is where the host file is
    // positioned before the document is opened.
    Reading reading;
    MemoryHostFile file(bytes, standing);
    TraceRenderer trace;
    if (stop) {
        trace.answerBreaks(TraceRenderer::StopAtParagraphs());
    }
    auto document = Document::open(kp, file.get(), trace);
    // The ASSERT macros need a function returning void, so the null case is reported here and left
    // by hand. Callers then see no chunks and must check for that before using front() or back().
    EXPECT_NE(document, nullptr);
    if (document == nullptr) {
        return reading;
    }
    // Opening makes exactly one call to the host. Taking it here keeps it out of the first chunk,
    // which must begin with the margins.
    EXPECT_EQ(trace.takeLines(), (Lines{"SoSectionType 0"}));
    // One result and one list of calls are added per read, so results[i] and chunks[i] describe
    // the same read.
    while (!document->ended()) {
        reading.results.push_back(document->readChunk());
        reading.chunks.push_back(trace.takeLines());
    }
    EXPECT_TRUE(document->close());
    return reading;
}

// ---------------------------------------------------------------------------
// The end of a document

class DocumentEndTest : public ModuleTestWithParam<std::tuple<NamedDocument, bool>> {};

// Checks the outer shape of any document in both modes: margins once at the very start, the end
// break once at the very end, and a paragraph break closing every chunk in between.
TEST_P(DocumentEndTest, EndsWithOneEndOfDocumentBreak) {
    const auto& [doc, stop] = GetParam();
    const Reading reading = ReadAll(kp(), doc.make(), stop);
    ASSERT_FALSE(reading.chunks.empty());

    // front() and back() on an empty vector are undefined, so each is guarded by an ASSERT that
    // leaves the test first.
    ASSERT_FALSE(reading.chunks.front().empty());
    EXPECT_EQ(reading.chunks.front().front(), "SoParaMargins 0 12240") << "the first read starts the document";
    ASSERT_FALSE(reading.chunks.back().empty());
    EXPECT_EQ(reading.chunks.back().back(), "SoBreak 2 0");
    EXPECT_EQ(reading.results.back(), doc.lastResult);

    std::size_t endBreaks = 0;
    std::size_t margins = 0;
    for (std::size_t i = 0; i < reading.chunks.size(); ++i) {
        for (const std::string& line : reading.chunks[i]) {
            endBreaks += line == "SoBreak 2 0";
            margins += line == "SoParaMargins 0 12240";
        }
        // Only chunks before the last can have stopped at a paragraph. In the mode without stops
        // there is a single chunk and this branch is not entered.
        if (i + 1 < reading.chunks.size()) {
            EXPECT_EQ(reading.results[i], 0u);
            EXPECT_EQ(reading.chunks[i].back(), "SoBreak 1 0") << "chunk " << i << " stopped at a paragraph break";
        }
    }
    EXPECT_EQ(margins, 1u) << "only the first read announces the margins";
    EXPECT_EQ(endBreaks, 1u);
    if (!stop) {
        EXPECT_EQ(reading.chunks.size(), 1u) << "a host that never stops reads the document in one call";
    }
}

// Four documents in two modes make eight cases.
INSTANTIATE_TEST_SUITE_P(Documents, DocumentEndTest,
                         ::testing::Combine(::testing::ValuesIn(kDocuments), ::testing::Bool()));

TEST_F(ModuleTest, ParagraphChunksHoldTheWholeText) {
    // Stopping at every paragraph break changes where the reads end, not the
    // text that reaches the host.
    auto text = [](const Reading& reading) {
        std::string all;
        for (const Lines& chunk : reading.chunks) {
            for (const std::string& line : chunk) {
                // rfind with position 0 matches only at the start of the line. The prefix is 11
                // characters long, so substr(11) begins at the character code.
                if (line.rfind("SoEmitChar ", 0) == 0) {
                    all += static_cast<char>(std::stoi(line.substr(11)));
                }
            }
        }
        return all;
    };
    const std::string bytes = LongDocument();
    const Reading whole = ReadAll(kp(), bytes, false);
    const Reading paragraphs = ReadAll(kp(), bytes, true);
    // Ninety paragraphs each give a chunk, and the end of the document needs at least one more.
    EXPECT_GT(paragraphs.chunks.size(), 90u);
    EXPECT_EQ(text(paragraphs), text(whole));
    EXPECT_NE(text(whole).find("Paragraph 89: some words"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Remembering and returning to chunk boundaries

TEST_F(ModuleTest, TellRemembersWhereTheNextChunkStarts) {
    // The first paragraph takes offsets 0 to 4: A, B, the end byte, CR and LF. The second
    // therefore starts at offset 5, the value expected in the saved position.
    MemoryHostFile file("AB\x14\r\nCD\x14\r\n");
    TraceRenderer trace;
    trace.answerBreaks(TraceRenderer::StopAtParagraphs());
    auto document = Document::open(kp(), file.get(), trace);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->readChunk(), 0u);
    // Clears the operations of opening and reading, so the count below belongs to save() alone.
    file.monitor().resetStats();
    const SavedPosition saved = document->save();
    // The chunk start is held in the first four bytes of the saved position; memcpy reads it
    // without relying on the alignment of the byte buffer.
    std::uint32_t chunkStart = 0;
    std::memcpy(&chunkStart, saved.data(), sizeof chunkStart);
    EXPECT_EQ(chunkStart, 5u) << "right after the paragraph end and its two bytes";
    EXPECT_EQ(saved[KP_SAVED_AT_DOCUMENT_START], 0) << "the first read is over";
    EXPECT_EQ(file.stats().operations(), 0u) << "remembering costs no host file operation";
}

TEST_F(ModuleTest, ReturningToAnEarlierWindowReadsItAgain) {
    const std::string bytes = LongDocument();
    // The document must span more than two windows of 2048 bytes, or reading to the end might
    // leave the first window still in memory and prove nothing.
    ASSERT_GT(bytes.size(), 2 * 2048u);
    const Reading reference = ReadAll(kp(), bytes, true);
    MemoryHostFile file(bytes);
    TraceRenderer trace;
    trace.answerBreaks(TraceRenderer::StopAtParagraphs());
    auto document = Document::open(kp(), file.get(), trace);
    ASSERT_NE(document, nullptr);
    document->readChunk();
    // Saved after the first chunk, so the read after the restore has to repeat chunk 1 of the
    // reference.
    const SavedPosition saved = document->save();
    document->readToEnd();

    // Reset before the restore, so reads made by either the restore or the next chunk are counted.
    file.monitor().resetStats();
    document->restore(saved);
    // Drops the calls of the read to the end, leaving only those of the repeated chunk for the
    // comparison.
    trace.clear();
    document->readChunk();
    EXPECT_GT(file.stats().reads, 0u) << "the first window had to be read again";
    EXPECT_EQ(trace.takeLines(), reference.chunks[1]);
}

// ---------------------------------------------------------------------------
// Host files

TEST_F(ModuleTest, WhereTheHostFileStandsDoesNotMatter) {
    const std::string bytes = LongDocument();
    const Reading reference = ReadAll(kp(), bytes, true);
    // Positions inside the first window, on a window boundary, at the end of the file and far past
    // it.
    for (std::uint32_t standing : {7u, 2048u, static_cast<std::uint32_t>(bytes.size()), 100000u}) {
        const Reading reading = ReadAll(kp(), bytes, true, standing);
        EXPECT_EQ(reading.chunks, reference.chunks) << "standing at " << standing;
    }
}

TEST_F(ModuleTest, FileDescriptorGivesTheSameDocument) {
    const std::string path = std::string(TOTALWORD_SOURCE_DIR) + "/host/examples/letter.tw";
    const Reading reference = ReadAll(kp(), Letter(), false);
    std::string error;
    auto file = host::FdHostFile::open(path, &error);
    ASSERT_NE(file, nullptr) << error;
    TraceRenderer trace;
    auto document = Document::open(kp(), file->get(), trace);
    ASSERT_NE(document, nullptr);
    // Drops the call made by opening, which ReadAll also takes out before its first chunk.
    trace.clear();
    document->readToEnd();
    ASSERT_EQ(reference.chunks.size(), 1u);
    EXPECT_EQ(trace.lines(), reference.chunks[0]);
}

}  // namespace
}  // namespace totalword
