// The converters read plain paragraphs on instead of stopping at every
// paragraph break (ChunkPolicy::PerParagraphMerged). Every output must be
// byte for byte what a chunk per paragraph gives; the documents here reach
// each case where reading on would differ (the line after an empty line, a
// layout switch, dot lines, HEAD and FOOT alignment, hanging indents, font
// size sequences, blank runs, no layout area at all).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "convert/conversion.h"
#include "host/host_file.h"
#include "host/module.h"
#include "writers/formats.h"
#include "frame_support.h"
#include "support/documents.h"

namespace totalword::testing {
namespace {

namespace docs = totalword::documents;

// The bytes of one output and the number of chunks read for it. Both stay empty if the output
// could not be made.
struct Rendering {
    std::string output;
    std::size_t chunks = 0;
};

// Counts the chunks of a read on the way to the output.
class CountingListener : public host::Output {
public:
    explicit CountingListener(host::Output& inner) : inner_(inner) {}
    host::ReadWatcher* readWatcher() override { return inner_.readWatcher(); }
    bool chunkEndWanted() override { return inner_.chunkEndWanted(); }
    void addFacts(host::DocumentFacts& facts) const override { inner_.addFacts(facts); }
    bool finish() override {
        const bool finished = inner_.finish();
        error_ = inner_.error();
        return finished;
    }
    host::CharacterSink characterSink() override { return inner_.characterSink(); }
    void emitChar(std::uint16_t c) override { inner_.emitChar(c); }
    void emitCharTyped(std::uint16_t c, std::uint32_t type) override { inner_.emitCharTyped(c, type); }
    void emitSpecial(std::uint32_t code, std::uint32_t subcode) override { inner_.emitSpecial(code, subcode); }
    void charAttr(std::uint32_t attribute, std::uint32_t on) override { inner_.charAttr(attribute, on); }
    void paraAlign(std::uint16_t alignment) override { inner_.paraAlign(alignment); }
    void paraIndents(std::int32_t left, std::int32_t right, std::int32_t first) override {
        inner_.paraIndents(left, right, first);
    }
    void tabsBegin() override { inner_.tabsBegin(); }
    void tabsEnd() override { inner_.tabsEnd(); }
    void tabStop(const TabRecord& tab) override { inner_.tabStop(tab); }
    void paraMargins(std::uint32_t left, std::uint32_t right) override { inner_.paraMargins(left, right); }
    std::uint32_t breakAt(std::uint32_t kind, std::uint32_t arg) override { return inner_.breakAt(kind, arg); }
    void sectionType(std::uint32_t type) override { inner_.sectionType(type); }
    void fontSize(std::uint16_t size) override { inner_.fontSize(size); }
    void paraSpacing(std::uint32_t mode, std::uint32_t height, std::uint32_t a, std::uint32_t b) override {
        inner_.paraSpacing(mode, height, a, b);
    }
    void chunkEnd(std::uint32_t result) override {
        ++chunks;
        inner_.chunkEnd(result);
    }
    std::size_t chunks = 0;

private:
    host::Output& inner_;
};

class MergedChunks : public ModuleTest {
protected:

    Rendering render(const std::string& document, const writers::OutputFormat& format, host::ChunkPolicy chunks,
                     bool showCommands) {
        writers::OutputSettings settings;
        settings.reading.showCommands = showCommands;
        settings.writing.title = "t";
        std::ostringstream out;
        std::string error;
        auto output = writers::MakeOutput(format, out, settings);
        Rendering rendering;
        CountingListener counting(*output);
        host::MemoryHostFile memory(document);
        convert::Source source(memory);
        host::DocumentFacts facts;
        EXPECT_TRUE(convert::ReadDocument(kp(), source, counting, chunks, &out, facts, error)) << error;
        rendering.output = out.str();
        rendering.chunks = counting.chunks;
        return rendering;
    }

    // Every text-rendering format, with and without command text shown:
    // the outputs of both policies are equal. Returns the chunks of the
    // text output under each policy.
    std::pair<std::size_t, std::size_t> expectSameOutputs(const std::string& document, const std::string& name) {
        std::pair<std::size_t, std::size_t> chunks{0, 0};
        for (const writers::OutputFormat& format : writers::OutputFormats()) {
            if (!format.rendersText() || format.needsFile) continue;
            for (bool showCommands : {false, true}) {
                const Rendering each = render(document, format, host::ChunkPolicy::PerParagraph, showCommands);
                const Rendering merged = render(document, format, host::ChunkPolicy::PerParagraphMerged, showCommands);
                EXPECT_EQ(merged.output, each.output)
                    << name << " as " << format.name << (showCommands ? " with commands" : "");
                EXPECT_LE(merged.chunks, each.chunks) << name;
                if (format.name == "text" && !showCommands) chunks = {each.chunks, merged.chunks};
            }
        }
        return chunks;
    }
};

// Opened as binary, so that line ends and control bytes arrive unchanged. A file that cannot be
// opened gives an empty string.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Two layouts that differ in their codes and keywords, so that a switch to number 2 really changes
// something. The list is built on the first call and lives until the program ends, which makes the
// returned reference valid throughout.
const std::vector<docs::LayoutRecord>& TwoLayouts() {
    static const std::vector<docs::LayoutRecord> layouts = [] {
        docs::LayoutRecord first;
        first.number = 1;
        first.codes = "#05;\\0A;/46;+14;<28;.32;";
        first.keywords = "FJt;LD6;TS12;";
        docs::LayoutRecord second;
        second.number = 2;
        second.codes = "\\01;/3C;!1E;";
        second.keywords = "FJf;BL12;TS10;RP1;";
        return std::vector<docs::LayoutRecord>{first, second};
    }();
    return layouts;
}

// Each shows one place where stopping and reading on differ in the filter.
struct Case {
    const char* name;
    std::string body;
};

std::vector<Case> Cases() {
    // 0x14 with CR and LF ends a paragraph here, while a bare \n in the bodies is only a soft line
    // end. A hex escape takes in all hex digits that follow, so literals are split where a letter
    // such as B comes next.
    const std::string end = "\x14\r\n";
    // The last body contains a zero byte and therefore gives its length, 5; built from the literal
    // alone, the string would stop after "B".
    return {
        {"plain paragraphs", "One plain paragraph\nwith a soft line end." + end + "Two." + end + "Three." + end},
        {"blanks after an empty line", "First." + end + "\n     Indented by blanks." + end + "After." + end},
        {"a line of blanks only", "First." + end + "      \nNext." + end + "Last." + end},
        {"a tab-only line", "First." + end + "\t\nNext." + end},
        {"layout switch", "First." + end + docs::SwitchLine(2) + "   Second layout." + end + "More." + end},
        {"header and footer", "..HEAD1OC Centred head\x14\r\n..FOOT1ER page\x14\r\nBody." + end + "Body two." + end},
        {"header on a soft line", "..HEAD1OR Right head\nbody after it." + end + "Left again?" + end},
        {"hanging indent", "1.\tItem one\x08\x04\x03\x08" " runs on." + end + "Next paragraph." + end},
        {"hanging indent first", "\x08\x04\x03\x08" "Hanging at the start." + end + "Next." + end},
        {"font size", "Big \x08\x05\x02\x18\x05\x08" "text." + end + "After the change." + end},
        {"attributes across", "\x12" "Bold\nstill" + end + "Not bold." + end + "\x1f" + "under" + end},
        {"page command", "Before." + end + "..PAGE\r\nAfter the page." + end + "Then." + end},
        {"three dots", "Text." + end + "...ABCDEFGH rest" + end + "More." + end},
        {"typed line", "Text." + end + "..X typed\r more" + end + "Plain." + end},
        {"specials", std::string("A\x16" "B\0C", 5) + end + "D." + end},
    };
}

TEST_F(MergedChunks, EveryOutputIsTheSameAsAChunkPerParagraph) {
    for (const Case& c : Cases()) {
        expectSameOutputs(docs::WithLayouts(c.body, TwoLayouts()), c.name);
        // Without a layout area the filter applies whatever it finds at
        // the record's place, the body itself.
        expectSameOutputs(c.body, std::string(c.name) + " without layout area");
    }
}

TEST_F(MergedChunks, GeneratedSyntheticRandomAndExampleDocuments) {
    std::vector<std::pair<std::string, std::string>> documents;
    // Fixed seeds give the same documents on each run, and the seed in the name tells which one
    // failed.
    for (std::uint64_t seed = 1; seed <= 3; ++seed)
        documents.emplace_back("generated " + std::to_string(seed), docs::GenerateDocument(24 * 1024, seed));
    for (std::uint64_t seed = 1; seed <= 40; ++seed)
        documents.emplace_back("random " + std::to_string(seed), docs::RandomDocument(seed));
    int synthetic = 0;
    for (const std::string& document : docs::SyntheticDocuments())
        documents.emplace_back("synthetic " + std::to_string(++synthetic), document);
    // The order of a directory listing is not defined, so each example goes by its file name
    // rather than by a number.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TOTALWORD_SOURCE_DIR) + "/examples")) {
        if (entry.path().extension() == ".tw") documents.emplace_back(entry.path().filename(), ReadFile(entry.path()));
    }
    for (const auto& [name, document] : documents) expectSameOutputs(document, name);
}

// A thread's readers hand their paragraph buffers on to the next one (a
// batch worker reads document after document): each document, read after
// others on one thread or while another reader holds the buffers, gives
// what it gives read first on a thread of its own.
TEST_F(MergedChunks, ReadersOnOneThreadKeepNothingOfTheDocumentBefore) {
    std::vector<std::pair<std::string, std::string>> documents;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TOTALWORD_SOURCE_DIR) + "/examples")) {
        if (entry.path().extension() == ".tw") documents.emplace_back(entry.path().filename(), ReadFile(entry.path()));
    }
    documents.emplace_back("generated", docs::GenerateDocument(24 * 1024, 7));
    for (std::uint64_t seed = 1; seed <= 8; ++seed)
        documents.emplace_back("random " + std::to_string(seed), docs::RandomDocument(seed));
    for (const writers::OutputFormat& format : writers::OutputFormats()) {
        if (!format.rendersText() || format.needsFile) continue;
        for (const auto& [name, document] : documents) {
            std::string alone;
            std::thread([&, &document = document] {
                alone = render(document, format, host::ChunkPolicy::PerParagraph, true).output;
            }).join();
            EXPECT_EQ(render(document, format, host::ChunkPolicy::PerParagraph, true).output, alone)
                << name << " as " << format.name << ", read after the others";
            // A reader made while another is reading on the thread.
            writers::OutputSettings settings;
            std::ostringstream ignored;
            const auto holding = writers::MakeOutput(format, ignored, settings);
            EXPECT_EQ(render(document, format, host::ChunkPolicy::PerParagraph, true).output, alone)
                << name << " as " << format.name << ", read while another reader holds the thread's buffers";
        }
    }
}

TEST_F(MergedChunks, PlainParagraphsReadOnInOneChunk) {
    const std::string end = "\x14\r\n";
    std::string body;
    for (int i = 0; i < 50; ++i) body += "Paragraph " + std::to_string(i) + "\nof plain text." + end;
    const auto [each, merged] = expectSameOutputs(docs::WithLayouts(body, TwoLayouts()), "fifty plain paragraphs");
    EXPECT_GE(each, 50u);
    EXPECT_EQ(merged, 2u) << "the first paragraph's chunk, then one for the rest";
    // A layout switch and a dot line each end a chunk, and so does the
    // paragraph after them, whose chunk starts with the switch.
    const std::string mixed = "A." + end + "B." + end + docs::SwitchLine(2) + "C." + end + "D." + end +
                              "..HEAD1OC head" + end + "E." + end + "F." + end;
    const auto [mixedEach, mixedMerged] = expectSameOutputs(docs::WithLayouts(mixed, TwoLayouts()), "mixed");
    EXPECT_GT(mixedMerged, 1u);
    EXPECT_LT(mixedMerged, mixedEach);
}

// A layout whose justification switches depend on the state they meet: the
// first chunk start applies them to the state the filter opens with, every
// later one to the state they left, so the second paragraph is justified in
// a chunk of its own (found by the writers' fuzz target).
TEST_F(MergedChunks, TheFirstChunkEndsAtItsFirstParagraph) {
    const std::string document = "*\x14\rFJf;FJt";
    expectSameOutputs(document, "justification switched twice in the first chunk");
    expectSameOutputs(document + "\nMore text.\x14\r\nLast.", "and more after it");
}

}  // namespace
}  // namespace totalword::testing
