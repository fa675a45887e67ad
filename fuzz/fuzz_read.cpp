// libFuzzer target over the whole read path: the filter's objects are linked
// in directly, the input is split into a host script and a document (see
// read_harness.h), and any broken host rule aborts the run. Then the same
// script is read again twice without failing host reads, once with the
// layout records the input buffer keeps and once keeping none (every
// layout application reads its record): the calls must be the same.
// Built as fuzz_read_bound, on the filter's objects with text runs bound to
// the reader (TOTALWORD_FUZZ_BOUND_TEXT): the checking host runs on that
// build too, and the document is read through the reader twice, its text
// runs taken whole and one call per character: the events must be the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "filter/input_buffer.h"
#include "fuzz/linked_entries.h"
#include "fuzz/read_harness.h"
#if defined(TOTALWORD_FUZZ_BOUND_TEXT)
#include "host/document.h"
#include "host/host_file.h"
#include "tests/support/reading_events.h"
#endif

namespace {

void KeepNoLayouts(totalword::host::Document& document) {
    document.input()->keptLayouts.capacity = 0;
}

#if defined(TOTALWORD_FUZZ_BOUND_TEXT)
std::string ReaderEvents(std::span<const std::uint8_t> document, bool oneCallEach) {
    using namespace totalword;
    host::MemoryHostFile file(document);
    testing::EventRecorder recorder;
    reader::Reader reader({}, recorder);
    testing::CharacterByCharacter oneByOne(reader);
    host::Listener& listener = oneCallEach ? static_cast<host::Listener&>(oneByOne) : reader;
    auto opened = host::Document::open(robustness::LinkedEntries(), host::DocumentFile(file), listener, nullptr,
                                       host::ChunkPolicy::PerParagraphMerged);
    if (!opened) return "(not opened)";
    opened->readToEnd();
    reader.finish();
    return recorder.events() + std::to_string(opened->facts().characters);
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace totalword::robustness;
    const std::string violation = RunScriptedInput(LinkedEntries(), std::span<const std::uint8_t>(data, size));
    if (!violation.empty()) {
        std::fprintf(stderr, "host rule broken: %s\n", violation.c_str());
        __builtin_trap();
    }

    std::span<const std::uint8_t> document;
    Script script = ParseScript(std::span<const std::uint8_t>(data, size), &document);
    std::vector<Call> kept;
    std::vector<Call> read;
    const std::string keptViolation = RunScriptCollecting(LinkedEntries(), document, script, &kept);
    script.afterOpen = &KeepNoLayouts;
    const std::string readViolation = RunScriptCollecting(LinkedEntries(), document, script, &read);
    if (keptViolation.empty() != readViolation.empty() || kept != read) {
        std::size_t at = 0;
        while (at < kept.size() && at < read.size() && kept[at] == read[at]) ++at;
        std::fprintf(stderr, "kept layouts differ from records read again at call %zu of %zu and %zu (%s / %s)\n", at,
                     kept.size(), read.size(), keptViolation.c_str(), readViolation.c_str());
        __builtin_trap();
    }
#if defined(TOTALWORD_FUZZ_BOUND_TEXT)
    if (ReaderEvents(document, false) != ReaderEvents(document, true)) {
        std::fprintf(stderr, "the reader's events differ between bound text runs and one call per character\n");
        __builtin_trap();
    }
#endif
    return 0;
}
