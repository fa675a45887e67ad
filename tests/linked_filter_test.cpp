// A host with the filter linked in (the browser viewer's way) gets the same
// entry points as one that loads the module: every document reads the same.
#include <gtest/gtest.h>

#include "reader/outline.h"
#include "reader/reader.h"

#include <string>

#include "host/document.h"
#include "host/input_file.h"
#include "host/module.h"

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

}  // namespace
}  // namespace totalword::testing
