// The host's layout area probe against the filter's own search and scan:
// fed the bytes the filter reads, it must find what the filter finds, in
// any cut of the bytes into reads, and a document read through an input
// file must report it without the file being read again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "filter/filter_state.h"
#include "frame_support.h"
#include "host/document.h"
#include "host/input_file.h"
#include "reader/layout_probe.h"
#include "reader/outline.h"
#include "reader/reader.h"
#include "layout_support.h"
#include "layouts/layout_grammar.h"
#include "layouts/layout_index.h"

namespace totalword {
namespace {

using namespace totalword::testing;
using totalword::testing::PrintTo;

const std::string kArea = "+++LIFETREE\r\n";

struct ProbeCase {
    const char* name;
    std::string bytes;
    bool found;
    std::uint64_t offset;  // of the first plus sign, when found
    std::size_t records;
};

std::vector<ProbeCase> ProbeCases() {
    return {
        {"MarkerAfterText", "abc" + kArea + "LYT 001;MR\r\r", true, 3, 1},
        // Four plus signs: the eight bytes read after three of them are a
        // plus sign and the first seven letters.
        {"FourPlusSignsHideTheMarker", "Hello\x14\r\n++++LIFETREE\r\nLYT 001;MR\r\nLD6;RP2;\r\n\x1a", false, 0, 0},
        // The number is decimal text: " 01" is layout 1.
        {"TwoBlanksBeforeTheNumber", "Hello\x14\r\n+++LIFETREE\r\nLYT  01;MR\r\nLD6;RP2;\r\n\x1a", true, 8, 1},
        {"ThreePlusSignsSwallowTheMarker", "+++ab" + kArea + "LYT 001;MR\r\r", false, 0, 0},
        {"ThreePlusSignsSwallowEightBytes", "+++abcdefgh" + kArea + "LYT 001;MR\r\r", true, 11, 1},
        {"AreaEndEndsTheScan", kArea + "LYT 001;MR\r\n\x1aLYT 002;MR", true, 0, 1},
        {"AreaEndRightAfterLDoesNotEndIt", kArea + "L\x1aLYT 001;MR", true, 0, 1},
        {"AHeadRightAfterAnotherLIsNotFound", kArea + "LLYT 001;MR LYT 002;MR", true, 0, 1},
        {"ANumberAbove996EndsTheScan", kArea + "LYT 997;MR LYT 001;MR", true, 0, 0},
        {"996DoesNotEndIt", kArea + "LYT 996;MR LYT 001;MR", true, 0, 2},
        {"OtherTagsAreNotRecords", kArea + "LYT 005;LU LYT 001;MR LYT 002;MR", true, 0, 2},
        {"EndOfInputInsideAHead", kArea + "LYT 001;MR LYT 002;M", true, 0, 1},
        {"EndOfInputInsideTheName", "text +++LIFETR", false, 0, 0},
        {"NoMarker", "plain text, no layouts LYT 001;MR", false, 0, 0},
        {"Empty", "", false, 0, 0},
    };
}

class ProbeTest : public ::testing::TestWithParam<ProbeCase> {};

// The bytes cut into reads of `piece` bytes, then the read that meets the end.
reader::LayoutAreaFacts Probe(const std::string& bytes, std::size_t piece) {
    reader::LayoutAreaProbe probe;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    std::size_t at = 0;
    for (; at < bytes.size(); at += piece) probe.delivered(at, data + at, std::min(piece, bytes.size() - at));
    probe.delivered(bytes.size(), data, 0);
    return probe.facts();
}

TEST_P(ProbeTest, FindsWhatTheFiltersSearchFindsInAnyCutOfTheReads) {
    const ProbeCase& c = GetParam();
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{2048}}) {
        const reader::LayoutAreaFacts facts = Probe(c.bytes, piece);
        EXPECT_TRUE(facts.scanned) << "pieces of " << piece;
        EXPECT_EQ(facts.found, c.found) << "pieces of " << piece;
        EXPECT_EQ(facts.offset, c.offset) << "pieces of " << piece;
        EXPECT_EQ(facts.records, c.records) << "pieces of " << piece;
    }
    // The filter's own search: the area starts right after the marker, or,
    // when there is none, behind the end of the input.
    LinkedDocument filter(c.bytes);
    FindLayoutArea(filter.input(), filter.state());
    const std::uint64_t areaStart = c.found ? c.offset + 11 : c.bytes.size() + 1;
    EXPECT_EQ(filter.state().windowStart[0], areaStart);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProbeTest, ::testing::ValuesIn(ProbeCases()), kCaseName);

TEST(LayoutProbe, ReadsAtOtherPositionsAreNotTheScans) {
    const std::string bytes = "ab" + kArea + "LYT 001;MR\x1a";
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    reader::LayoutAreaProbe probe;
    probe.delivered(5, data + 5, 4);  // ahead of the scan: passed over
    probe.delivered(0, data, 6);
    probe.delivered(2, data + 2, 6);  // partly read again: only the new bytes count
    probe.delivered(3, data, 0);      // nothing delivered behind the scan: not its end
    EXPECT_FALSE(probe.done());
    probe.delivered(8, data + 8, bytes.size() - 8);
    EXPECT_TRUE(probe.done());
    const reader::LayoutAreaFacts facts = probe.facts();
    EXPECT_TRUE(facts.found);
    EXPECT_EQ(facts.offset, 2u);
    EXPECT_EQ(facts.records, 1u);
}

TEST(LayoutGrammar, IsTheFiltersMarkerTable) {
    EXPECT_STREQ(kMarkerTable.entries[kMarkerLayoutArea], layout_grammar::kAreaName);
    EXPECT_STREQ(kMarkerTable.entries[kMarkerLayoutRecordTag], layout_grammar::kLayoutRecordTag);
    const std::uint8_t number[] = {' ', '0', '1'};
    EXPECT_EQ(layout_grammar::DecimalTextValue(number, 3), 1);
    EXPECT_EQ(DecimalTextValue(number, 3), 1);
}

// ---------------------------------------------------------------------------
// Through the module: an input file's document reports the facts the
// filter's reading gave.

class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& bytes) {
        path_ = (std::string(std::getenv("TMPDIR") != nullptr ? std::getenv("TMPDIR") : "/tmp")) + "/probe-XXXXXX";
        const int fd = ::mkstemp(path_.data());
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::close(fd);
    }
    ~TemporaryFile() { ::unlink(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct Read {
    host::DocumentFacts facts;
    host::ReadEnd end = host::ReadEnd::Reading;
    std::vector<std::string> trace;
    host::HostFileStats stats;
    std::string failure;
};

Read ReadThroughModule(const std::string& bytes, std::uint32_t failReadsAfter = 0) {
    Read read;
    const host::Module* module = LoadedModule();
    if (module == nullptr) return read;
    TemporaryFile file(bytes);
    // Read twice, the same way: the calls through a trace, the facts
    // through the reader (which alone watches the layout area go by).
    host::TraceRenderer trace;
    reader::DocumentOutline outline;
    reader::OutlineSink sink(outline);
    reader::Reader reader({}, sink);
    for (host::Listener* listener : {static_cast<host::Listener*>(&trace), static_cast<host::Listener*>(&reader)}) {
        std::string error;
        std::unique_ptr<host::InputFile> input = host::InputFile::open(file.path(), error);
        if (!input) {
            ADD_FAILURE() << error;
            return read;
        }
        auto document =
            host::Document::open(module->entries(), *input, *listener, &error, host::ChunkPolicy::PerParagraph);
        if (!document) {
            ADD_FAILURE() << error;
            return read;
        }
        if (failReadsAfter != 0) {
            document->readChunk();
            input->monitor().faults().failReads = failReadsAfter;
        }
        document->readToEnd();
        if (listener == &reader) {
            reader.finish();
            read.facts = document->facts();
            continue;
        }
        read.end = document->end();
        read.trace = trace.lines();
        read.stats = input->monitor().stats();
        read.failure = input->readFailure();
    }
    return read;
}

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(InputFileDocument, ReportsTheLayoutAreaTheFilterRead) {
    // Four plus signs: no area, so no layout is applied from it.
    const std::string fourBytes = "Hello\x14\r\n++++LIFETREE\r\nLYT 001;MR\r\nLD6;RP2;\r\n\x1a";
    const Read four = ReadThroughModule(fourBytes);
    EXPECT_FALSE(four.facts.layoutAreaFound);
    EXPECT_EQ(four.facts.layoutRecords, 0u);
    // Two blanks before the number: the filter applies the record as layout 1
    // (line spacing 2 of 12 points, 720 twips), and the facts say so.
    const std::string blanksBytes = "Hello\x14\r\n+++LIFETREE\r\nLYT  01;MR\r\nLD6;RP2;\r\n\x1a";
    const Read blanks = ReadThroughModule(blanksBytes);
    EXPECT_TRUE(blanks.facts.layoutAreaFound);
    EXPECT_EQ(blanks.facts.layoutAreaOffset, 8u);
    EXPECT_EQ(blanks.facts.layoutRecords, 1u);
    EXPECT_TRUE(Has(blanks.trace, "SoParaSpacing 3 720 0 0"));
    // No end marker: the body runs on to the end of the file.
    EXPECT_EQ(four.facts.bytes, fourBytes.size());
    EXPECT_EQ(blanks.facts.bytes, blanksBytes.size());
    for (const Read* read : {&four, &blanks}) {
        EXPECT_EQ(read->end, host::ReadEnd::EndOfInput);
        EXPECT_FALSE(read->facts.endMarkerSeen);
        EXPECT_TRUE(read->failure.empty());
    }
}

TEST(InputFileDocument, AnEndMarkerEndsTheReadAndItsFacts) {
    const std::string bytes = "One\x14\r\nTwo\x14\r\n..LYT \r\n" + kArea + "LYT 001;MR\r\nLD6;\r\n\x1a";
    const Read read = ReadThroughModule(bytes);
    EXPECT_EQ(read.end, host::ReadEnd::EndMarker);
    EXPECT_TRUE(read.facts.looksLikeTotalWord());
    EXPECT_EQ(read.facts.layoutAreaOffset, bytes.find("+++"));
    EXPECT_EQ(read.facts.paragraphs, 2u);
    EXPECT_EQ(read.facts.characters, 6u);
    EXPECT_EQ(read.stats.failedReads, 0u);
}

TEST(InputFileDocument, AFailedReadIsNotTheEndOfTheFile) {
    // A long body: the reads after the first chunk fail, which the filter
    // takes for the end of the input; the document and the file tell it.
    std::string bytes;
    for (int i = 0; i < 400; ++i) bytes += "A line of the body\x14\r\n";
    bytes += "..LYT \r\n" + kArea + "LYT 001;MR\r\n\x1a";
    const Read read = ReadThroughModule(bytes, 1000);
    EXPECT_EQ(read.end, host::ReadEnd::ReadFailure);
    EXPECT_GT(read.stats.failedReads, 0u);
    EXPECT_NE(read.failure.find("not read to its end"), std::string::npos) << read.failure;
    EXPECT_FALSE(read.facts.endMarkerSeen);
}

}  // namespace
}  // namespace totalword
