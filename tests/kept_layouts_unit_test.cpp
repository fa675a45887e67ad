// Kept layouts: a chunk start that applies a layout from what the input
// buffer kept of its record gives, call for call and prefix for prefix, what
// reading the record again gives. Each document is read twice through the
// filter's linked-in objects, once as built and once with an input buffer
// that keeps no record (capacity 0: every application reads its record,
// the way every chunk start did before records were kept), and the two
// host traces must be the same. Also what keeping saves in host file
// operations, and that a record read through a failing host file is not
// kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "filter/input_buffer.h"
#include "fuzz/linked_entries.h"
#include "host/document.h"
#include "host/host_file.h"
#include "host/trace.h"
#include "layout_support.h"
#include "layouts/layout_record.h"
#include "tests/support/documents.h"

namespace totalword::testing {
namespace {

namespace fs = std::filesystem;
using documents::LayoutRecord;
using documents::SwitchLine;
using documents::WithLayouts;

constexpr int kChunkLimit = 20000;

std::string Hex(const host::SavedPosition& prefix) {
    std::string text;
    char byte[3];
    for (std::uint8_t b : prefix) {
        std::snprintf(byte, sizeof byte, "%02x", b);
        text += byte;
    }
    return text;
}

// How the host answers paragraph breaks: a chunk per paragraph (the
// document-viewing host), a chunk per two (so that a layout switch's own
// break goes on and the switch applies its layout inside a chunk), or one
// chunk for the whole document.
enum class Stops { EveryParagraph, EverySecondParagraph, Never };

// One document open through the linked entries.
class Reading {
public:
    Reading(const std::string& bytes, bool keep, Stops stops = Stops::EveryParagraph) : file_(bytes) {
        trace_.recordChunkEnds(true);
        if (stops == Stops::EveryParagraph) trace_.answerBreaks(host::TraceRenderer::StopAtParagraphs());
        if (stops == Stops::EverySecondParagraph) {
            trace_.answerBreaks([this](std::uint32_t kind, std::uint32_t) -> std::uint32_t {
                return kind == SO_BREAK_PARAGRAPH && ++breaks_ % 2 == 0 ? SO_BREAK_STOP : 0;
            });
        }
        std::string error;
        document_ = host::Document::open(robustness::LinkedEntries(), host::DocumentFile(file_), trace_, &error);
        EXPECT_NE(document_, nullptr) << error;
        if (document_ != nullptr && !keep) document_->input()->keptLayouts.capacity = 0;
    }

    bool ok() const { return document_ != nullptr; }
    host::Document& document() { return *document_; }
    host::MemoryHostFile& file() { return file_; }

    // Reads to the end; every call, and the prefix saved after each chunk.
    std::string readToEnd(std::vector<host::SavedPosition>* before = nullptr) {
        std::string prefixes;
        for (int i = 0; i < kChunkLimit && !document_->ended(); ++i) {
            if (before != nullptr) before->push_back(document_->save());
            document_->readChunk();
            prefixes += Hex(document_->save()) + "\n";
        }
        EXPECT_TRUE(document_->ended());
        return trace_.text() + prefixes;
    }
    // One chunk read from a saved position.
    std::string readFrom(const host::SavedPosition& position) {
        trace_.clear();
        document_->restore(position);
        document_->readChunk();
        return trace_.text() + Hex(document_->save()) + "\n";
    }

private:
    host::MemoryHostFile file_;
    host::TraceRenderer trace_;
    std::unique_ptr<host::Document> document_;
    std::uint64_t breaks_ = 0;
};

// Reads the document with kept records and with none, and compares; then
// restores every position saved in front of a chunk, in reverse order,
// into the same record and into a fresh one, and compares again.
void ExpectKeptLayoutsReadAsRecords(const std::string& bytes, const std::string& name) {
    SCOPED_TRACE(name);
    for (Stops stops : {Stops::EverySecondParagraph, Stops::Never}) {
        Reading kept(bytes, true, stops);
        Reading read(bytes, false, stops);
        ASSERT_TRUE(kept.ok() && read.ok());
        EXPECT_EQ(kept.readToEnd(), read.readToEnd()) << (stops == Stops::Never ? "one read" : "a chunk per two paragraphs");
    }
    std::vector<host::SavedPosition> before;
    Reading kept(bytes, true);
    Reading read(bytes, false);
    ASSERT_TRUE(kept.ok() && read.ok());
    const std::string keptCalls = kept.readToEnd(&before);
    ASSERT_EQ(keptCalls, read.readToEnd());
    ASSERT_FALSE(before.empty());

    Reading keptFresh(bytes, true);
    Reading readFresh(bytes, false);
    int mismatches = 0;
    for (std::size_t i = before.size(); i-- > 0;) {
        if (kept.readFrom(before[i]) != read.readFrom(before[i]) && ++mismatches <= 2) {
            ADD_FAILURE() << "chunk " << i << " restored into the same record differs";
        }
        // Twice into the fresh record: the second application is kept.
        for (int again = 0; again < 2; ++again) {
            if (keptFresh.readFrom(before[i]) != readFresh.readFrom(before[i]) && ++mismatches <= 2) {
                ADD_FAILURE() << "chunk " << i << " restored into a fresh record differs";
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> Examples() {
    std::vector<fs::path> paths;
    for (const char* name : {"letter.tw", "report.tw", "minutes.tw"}) {
        paths.push_back(fs::path(TOTALWORD_SOURCE_DIR) / "examples" / name);
    }
    return paths;
}

// The part of a document in front of its layout area: a truncated file.
std::string WithoutLayoutArea(const std::string& bytes) {
    const std::size_t area = bytes.find("+++");
    return area == std::string::npos ? bytes : bytes.substr(0, area);
}

TEST(KeptLayouts, TheExamplesReadAsWithTheRecordsReadAgain) {
    for (const fs::path& path : Examples()) {
        const std::string bytes = Slurp(path);
        ASSERT_FALSE(bytes.empty()) << path;
        ExpectKeptLayoutsReadAsRecords(bytes, path.filename().string());
    }
}

TEST(KeptLayouts, DocumentsWithoutALayoutAreaReadAsWithTheRecordsReadAgain) {
    for (const fs::path& path : Examples()) {
        const std::string bytes = WithoutLayoutArea(Slurp(path));
        ASSERT_EQ(bytes.find("LIFETREE"), std::string::npos);
        ExpectKeptLayoutsReadAsRecords(bytes, path.filename().string() + " without its layout area");
    }
    const std::string generated = WithoutLayoutArea(documents::GenerateDocument(64 * 1024));
    ExpectKeptLayoutsReadAsRecords(generated, "a generated document without its layout area");
    // The body is the record: keywords, codes and justification in the
    // text read from position 0.
    ExpectKeptLayoutsReadAsRecords("#0A;+14;\rFJt;TS12;\x14\r\nB\x14\r\nFJf;C\x14\r\n", "keywords in the body");
}

TEST(KeptLayouts, TheSyntheticAndRandomDocumentsReadAsWithTheRecordsReadAgain) {
    const std::vector<std::string> synthetic = documents::SyntheticDocuments();
    for (std::size_t i = 0; i < synthetic.size(); ++i) {
        ExpectKeptLayoutsReadAsRecords(synthetic[i], "synthetic document " + std::to_string(i));
    }
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        ExpectKeptLayoutsReadAsRecords(documents::RandomDocument(seed), "random document " + std::to_string(seed));
    }
}

// Paragraphs with a switch line now and then, cycling through the layouts.
std::string Switching(const std::vector<LayoutRecord>& layouts, int paragraphs, int every) {
    std::string body;
    for (int i = 0; i < paragraphs; ++i) {
        body += "Paragraph " + std::to_string(i) + " with\ta tab and \x12" "bold\x12 text.\x14\r\n";
        if (i % every == every - 1) body += SwitchLine(layouts[static_cast<std::size_t>(i / every) % layouts.size()].number);
    }
    return WithLayouts(body, layouts);
}

TEST(KeptLayouts, LayoutSwitchesReadAsWithTheRecordsReadAgain) {
    const std::vector<LayoutRecord> layouts = {
        {1, "#05;\\03;/40;+0A;<14;!1E;,28;.32;", "LD6;TS12;"},
        {2, "\\0A;", "BL3;RP2;"},
        {3, "", ""},
        {4, "+05;+0A;+0F;", "FDt;BL4;LD8;"},
    };
    ExpectKeptLayoutsReadAsRecords(Switching(layouts, 60, 3), "switches every third paragraph");
    ExpectKeptLayoutsReadAsRecords(Switching(layouts, 40, 1), "a switch after every paragraph");
    // More layouts than are kept at once: the least recently applied make
    // room and are read again.
    std::vector<LayoutRecord> many;
    for (int n = 1; n <= 3 * kKeptLayoutCount; ++n) many.push_back({n, "#0" + std::to_string(n % 10) + ";", "TS" + std::to_string(n) + ";"});
    ExpectKeptLayoutsReadAsRecords(Switching(many, 6 * kKeptLayoutCount, 1), "more layouts than are kept");
}

TEST(KeptLayouts, JustifiedLayoutsReadAsWithTheRecordsReadAgain) {
    // FJ toggles within one record, repeated and unknown values, records
    // without FJ after justified ones, and dot lines that align on their
    // own between them.
    const std::vector<LayoutRecord> layouts = {
        {1, "", "FJt;"},
        {2, "", "FJf;"},
        {3, "", "FJt;FJf;FJt;"},
        {4, "", "FJt;FJt;FJx;FJf;FJf;FJt;FJf;"},
        {5, "#05;", "TS10;"},
        {6, "", "FJ;FJq;"},
        {7, "", "FJf;FJt;"},
    };
    std::string body;
    const int order[] = {1, 5, 3, 3, 2, 4, 1, 6, 7, 1, 7, 2, 6, 5, 4, 4, 3};
    for (std::size_t i = 0; i < std::size(order); ++i) {
        body += "Text " + std::to_string(i) + ".\x14\r\n..HEAD1OR\r\nMore text.\x14\r\n";
        body += SwitchLine(order[i]);
        if (i % 3 == 0) body += "..FOOT1EC\r\n";
    }
    ExpectKeptLayoutsReadAsRecords(WithLayouts(body, layouts), "justification toggles");
}

TEST(KeptLayouts, WindowsOfTwoHundredLayoutsReadAsWithTheRecordsReadAgain) {
    // Layouts in four windows; switches go back and forth between them, so
    // the index is rebuilt while records of other windows are kept.
    std::vector<LayoutRecord> layouts;
    for (int n : {1, 2, 150, 199, 200, 201, 250, 399, 401, 555, 600, 777, 996}) {
        layouts.push_back({n, "#0" + std::to_string(n % 7) + ";+1" + std::to_string(n % 10) + ";",
                           n % 2 == 0 ? "FJt;LD6;" : "TS" + std::to_string(n % 40) + ";"});
    }
    std::string body;
    const int order[] = {201, 1, 555, 2, 250, 996, 201, 150, 777, 401, 1, 600, 199, 399, 250, 200, 555};
    for (std::size_t i = 0; i < std::size(order); ++i) {
        body += "Before switch " + std::to_string(i) + ".\x14\r\n" + SwitchLine(order[i]) + "After.\x14\r\n";
    }
    ExpectKeptLayoutsReadAsRecords(WithLayouts(body, layouts), "windows of 200 layouts");
}

// --- what keeping saves ----------------------------------------------------

struct Cost {
    std::uint32_t operations = 0;
    std::uint32_t seeks = 0;
};

Cost ChunkPerParagraphCost(const std::string& bytes, bool keep) {
    Reading reading(bytes, keep);
    EXPECT_TRUE(reading.ok());
    if (!reading.ok()) return {};
    reading.readToEnd();
    return {reading.file().stats().operations(), reading.file().stats().seeks};
}

Cost OneReadCost(const std::string& bytes) {
    host::MemoryHostFile file(bytes);
    host::TraceRenderer trace;
    auto document = host::Document::open(robustness::LinkedEntries(), host::DocumentFile(file), trace);
    EXPECT_NE(document, nullptr);
    if (document == nullptr) return {};
    document->readToEnd();
    return {file.stats().operations(), file.stats().seeks};
}

TEST(KeptLayouts, ChunkStartsOfOneLayoutCostNoHostFileOperation) {
    // One layout, the area at the end, paragraphs over many windows: a
    // chunk per paragraph costs what one read costs.
    std::string body;
    for (int i = 0; i < 400; ++i) body += "A paragraph of plain text, number " + std::to_string(i) + ".\x14\r\n";
    const std::string withArea = WithLayouts(body, {{1, "#05;+0A;", "FJt;TS12;"}});
    const std::string withoutArea = body;
    for (const std::string* bytes : {&withArea, &withoutArea}) {
        const Cost once = OneReadCost(*bytes);
        const Cost kept = ChunkPerParagraphCost(*bytes, true);
        const Cost read = ChunkPerParagraphCost(*bytes, false);
        EXPECT_EQ(kept.operations, once.operations);
        EXPECT_EQ(kept.seeks, once.seeks);
        // Every one of the 400 chunk starts read its record again.
        EXPECT_GT(read.operations, once.operations + 400);
    }
}

// --- a failing host file ---------------------------------------------------

TEST(KeptLayouts, ARecordReadWhileAHostReadFailsIsNotKept) {
    // Layout 1's record lies beyond the first window.
    std::string bytes(3000, 'x');
    bytes += "#05;+0A;\rTS12;\r\n";
    LinkedDocument document(bytes);
    document.state().chunkStart = 0;
    std::fill(std::begin(document.state().layoutPos), std::end(document.state().layoutPos), 3000u);
    document.file().faults().failReads = 1;
    ApplyLayout(1, document.input(), document.state());
    EXPECT_EQ(document.input()->keptLayouts.count, 0u);
    const std::vector<std::string> failed = document.lines();

    ApplyLayout(1, document.input(), document.state());
    EXPECT_EQ(document.input()->keptLayouts.count, 1u);
    const std::vector<std::string> read(document.lines().begin() + static_cast<std::ptrdiff_t>(failed.size()),
                                        document.lines().end());
    const std::uint32_t operations = document.file().stats().operations();
    ApplyLayout(1, document.input(), document.state());
    EXPECT_EQ(document.file().stats().operations(), operations) << "the kept record is applied without the file";
    const std::vector<std::string> kept(document.lines().begin() + static_cast<std::ptrdiff_t>(failed.size() + read.size()),
                                        document.lines().end());
    // The failed reading took the record for another (its first window
    // missing); the reading after it and the kept record agree.
    EXPECT_NE(failed, read);
    EXPECT_EQ(kept, read);
    EXPECT_NE(std::find(read.begin(), read.end(), "SoFontSize 12"), read.end());
}

}  // namespace
}  // namespace totalword::testing
