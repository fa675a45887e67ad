// A host with the filter linked in (the browser viewer's way) gets the same
// entry points as one that loads the module: every document reads the same.
#include <gtest/gtest.h>

#include "reader/outline.h"
#include "reader/reader.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/host_file.h"
#include "host/input_file.h"
#include "host/module.h"
#include "tests/support/documents.h"
#include "tests/support/reading_events.h"

namespace totalword::testing {
namespace {

std::string Example(const char* name) {
    return std::string(TOTALWORD_SOURCE_DIR) + "/examples/" + name;
}

// What a whole read tells, and the position saved after the first chunk.
struct Reading {
    host::DocumentFacts facts;
    host::SavedPosition second;
};

Reading Read(const host::Entries& entries, const std::string& path) {
    std::string error;
    auto file = host::InputFile::open(path, error);
    EXPECT_NE(file, nullptr) << error;
    Reading reading;
    if (!file) return reading;
    reader::DocumentOutline outline;
    reader::OutlineSink sink(outline);
    reader::Reader listener({}, sink);
    auto document = host::Document::open(entries, host::DocumentFile(*file), listener, &error,
                                         host::ChunkPolicy::PerParagraph);
    EXPECT_NE(document, nullptr) << error;
    if (!document) return reading;
    document->readChunk();
    reading.second = document->save();
    document->readToEnd();
    listener.finish();
    reading.facts = document->facts();
    return reading;
}

TEST(LinkedFilter, ReadsAsTheLoadedModule) {
    host::Entries linked;
    std::string error;
    ASSERT_TRUE(host::LinkedEntries(linked, &error)) << error;
    EXPECT_NE(linked.getRtns, nullptr);
    EXPECT_NE(linked.getSectionData, nullptr);
    EXPECT_NE(linked.setSectionData, nullptr);
    auto module = host::Module::load(TOTALWORD_MODULE_PATH, &error);
    ASSERT_NE(module, nullptr) << error;
    for (const char* name : {"letter.tw", "report.tw", "minutes.tw"}) {
        const Reading fromModule = Read(module->entries(), Example(name));
        const Reading fromLinked = Read(linked, Example(name));
        EXPECT_TRUE(fromLinked.facts.looksLikeTotalWord()) << name;
        EXPECT_EQ(fromLinked.facts.paragraphs, fromModule.facts.paragraphs) << name;
        EXPECT_EQ(fromLinked.facts.characters, fromModule.facts.characters) << name;
        EXPECT_EQ(fromLinked.facts.pageBreaks, fromModule.facts.pageBreaks) << name;
        EXPECT_EQ(fromLinked.second, fromModule.second) << name;
    }
}


// One reading of a document in memory through a reader: its events and the
// facts the document driver counted.
struct Events {
    std::string events;
    std::size_t characters = 0;
    std::size_t pageBreaks = 0;
    std::size_t paragraphs = 0;
};

enum class CharacterPath { ReaderSink, OneCallEach };

Events ReadEvents(const host::Entries& entries, const std::string& bytes, host::ChunkPolicy chunks,
                  bool showCommands, CharacterPath path) {
    host::MemoryHostFile file(bytes);
    EventRecorder recorder;
    reader::ReadingOptions options;
    options.showCommands = showCommands;
    reader::Reader reader(options, recorder);
    CharacterByCharacter oneByOne(reader);
    host::Listener& listener = path == CharacterPath::ReaderSink ? static_cast<host::Listener&>(reader) : oneByOne;
    std::string error;
    auto document = host::Document::open(entries, host::DocumentFile(file), listener, &error, chunks);
    EXPECT_NE(document, nullptr) << error;
    Events result;
    if (!document) return result;
    document->readToEnd();
    reader.finish();
    result.events = recorder.events();
    result.characters = document->facts().characters;
    result.pageBreaks = document->facts().pageBreaks;
    result.paragraphs = document->facts().paragraphs;
    return result;
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The documents compared: the examples, the shared synthetic and random
// ones, generated ones of several sizes and seeds (the benchmarks' and the
// batch's paragraphs), and runs of text that cross input windows with
// bytes from 127 up.
std::vector<std::pair<std::string, std::string>> ComparedDocuments() {
    std::vector<std::pair<std::string, std::string>> documents;
    for (const char* name : {"letter.tw", "report.tw", "minutes.tw"}) documents.emplace_back(name, FileBytes(Example(name)));
    int synthetic = 0;
    for (std::string& document : documents::SyntheticDocuments())
        documents.emplace_back("synthetic " + std::to_string(synthetic++), std::move(document));
    for (std::uint64_t seed = 0; seed < 300; ++seed)
        documents.emplace_back("random " + std::to_string(seed), documents::RandomDocument(seed));
    for (std::uint64_t seed = 1; seed <= 4; ++seed) {
        documents.emplace_back("generated " + std::to_string(seed),
                               documents::GenerateDocument(seed * 96 * 1024, documents::kDefaultSeed + seed));
    }
    std::string crossing;
    for (int i = 0; i < 7000; ++i) crossing += static_cast<char>(i % 7 == 0 ? 127 + i % 129 : 'a' + i % 26);
    documents.emplace_back("one line across windows", crossing + "\x14\r\n" + crossing);
    documents.emplace_back("blanks across windows", std::string(5000, ' ') + "x" + std::string(3000, ' ') + "\n y");
    return documents;
}

// The filter linked in hands the reader its text runs whole; what the
// reader tells must be what the loaded module's call per character makes
// it tell, and what one call per character through the linked filter does.
TEST(LinkedFilter, BoundTextRunsTellTheSameEventsAsTheModule) {
    host::Entries linked;
    std::string error;
    ASSERT_TRUE(host::LinkedEntries(linked, &error)) << error;
    auto module = host::Module::load(TOTALWORD_MODULE_PATH, &error);
    ASSERT_NE(module, nullptr) << error;
    {
        EventRecorder recorder;
        reader::Reader reader({}, recorder);
        ASSERT_EQ(reader.characterSink().routine, reader::Reader::kTextRoutine);  // the routine the runs are bound to
    }
    struct Way {
        host::ChunkPolicy chunks;
        bool showCommands;
    };
    const Way ways[] = {{host::ChunkPolicy::WholeDocument, false},
                        {host::ChunkPolicy::PerParagraphMerged, false},
                        {host::ChunkPolicy::PerParagraph, true}};
    std::size_t characters = 0;
    for (const auto& [name, bytes] : ComparedDocuments()) {
        for (const Way& way : ways) {
            const Events fromModule = ReadEvents(module->entries(), bytes, way.chunks, way.showCommands,
                                                 CharacterPath::ReaderSink);
            const Events bound = ReadEvents(linked, bytes, way.chunks, way.showCommands, CharacterPath::ReaderSink);
            const Events oneEach = ReadEvents(linked, bytes, way.chunks, way.showCommands, CharacterPath::OneCallEach);
            ASSERT_EQ(bound.events, fromModule.events) << name;
            ASSERT_EQ(oneEach.events, fromModule.events) << name;
            EXPECT_EQ(bound.characters, fromModule.characters) << name;
            EXPECT_EQ(bound.pageBreaks, fromModule.pageBreaks) << name;
            EXPECT_EQ(bound.paragraphs, fromModule.paragraphs) << name;
            characters += bound.characters;
        }
    }
    EXPECT_GT(characters, 1000000u);  // the comparison saw text, not only empty readings
}

}  // namespace
}  // namespace totalword::testing
