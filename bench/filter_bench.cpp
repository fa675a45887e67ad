// Benchmarks of the filter on generated documents of 1, 16 and 128 MB:
//
//   BM_Floor              the counting host: the document read from the same
//                         host file in 2048-byte windows (a tell and a read
//                         each, as the filter's refill makes), one indirect
//                         call per byte of a routine that only counts;
//   BM_FloorFarRoutine    the same, the routine in a loaded object of its own,
//                         as far from the loop as a host's routines are from
//                         the loaded filter;
//   BM_WholeRead          the whole read through the loaded module, the
//                         character routine counting and the others doing
//                         nothing (one KpStreamRead);
//   BM_WholeReadLinked    the same through the filter's objects linked into
//                         this program (near calls, as the browser viewer);
//   BM_ChunkPerParagraphWithoutLayoutArea
//                         a chunk per paragraph over the generated document cut
//                         before its layout area (1 to 16 MB): a truncated file;
//   BM_ChunkedRead        the same, with a host that stops at every break;
//   BM_SaveEveryBoundary  the chunked read, saving the position after every
//                         chunk (KpStreamTell + KpGetData);
//   BM_RestoreRandomOrder every saved position restored once, in random order
//                         (KpSetData + KpStreamSeek + one KpStreamRead);
//   BM_LeanTextHost       the whole read by a minimal text converter (UTF-8
//                         from a table into a buffer written to /dev/null):
//                         the least a text command can cost.
//
// With TOTALWORD_BENCH_BEFORE naming another build of the module, the reads
// through the module also run through that one, side by side (the *Before
// benchmarks). After the run a summary compares the figures with their
// goals: the whole read at 0.8 of the floor's throughput at least (the
// loaded module against the far floor, the linked filter against the
// floor), the chunked read at 1.3 times the whole read's time at most, and
// a chunk per paragraph without a layout area in time proportional to the
// size (time per MB within 1.5 times from 1 to 16 MB).
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/documents.h"
#include "filter/input_buffer.h"
#include "host/host_file.h"
#include "host/module.h"
#include "totalword/totalword.h"

namespace {

using totalword::host::Entries;
using totalword::host::MemoryHostFile;

constexpr std::int64_t kMegabyte = 1024 * 1024;

// ---------------------------------------------------------------------------
// The documents, generated once per size and kept in memory.

MemoryHostFile& DocumentFile(std::int64_t megabytes) {
    static std::map<std::int64_t, std::unique_ptr<MemoryHostFile>> files;
    auto& file = files[megabytes];
    if (file == nullptr) {
        const std::string bytes = totalword::documents::GenerateDocument(static_cast<std::size_t>(megabytes * kMegabyte));
        file = std::make_unique<MemoryHostFile>(bytes);
    }
    return *file;
}

// The same generated document cut before its layout area, as a truncated
// file is: every entry of the layout index is 0, so the layout record is the
// body from position 0.
MemoryHostFile& DocumentWithoutLayoutAreaFile(std::int64_t megabytes) {
    static std::map<std::int64_t, std::unique_ptr<MemoryHostFile>> files;
    auto& file = files[megabytes];
    if (file == nullptr) {
        std::string bytes = totalword::documents::GenerateDocument(static_cast<std::size_t>(megabytes * kMegabyte));
        bytes.resize(std::min(bytes.size(), bytes.find("+++")));
        file = std::make_unique<MemoryHostFile>(bytes);
    }
    return *file;
}

// The built module, or the one TOTALWORD_BENCH_MODULE names (to compare
// two builds of the filter with the same benchmarks).
const std::string& ModulePath() {
    static const std::string path = [] {
        const char* other = std::getenv("TOTALWORD_BENCH_MODULE");
        return std::string(other != nullptr && *other != '\0' ? other : TOTALWORD_MODULE_PATH);
    }();
    return path;
}

// Another build of the module to run side by side (TOTALWORD_BENCH_BEFORE),
// or empty.
const std::string& BeforePath() {
    static const std::string path = [] {
        const char* before = std::getenv("TOTALWORD_BENCH_BEFORE");
        return std::string(before != nullptr ? before : "");
    }();
    return path;
}

enum class Filter { Module, Before, Linked };

const Entries* LoadEntries(const std::string& path, std::string* error) {
    // Each path is loaded once and kept for the whole run.
    static std::map<std::string, std::unique_ptr<totalword::host::Module>> modules;
    auto& module = modules[path];
    std::string loadError;
    if (module == nullptr) module = totalword::host::Module::load(path, &loadError);
    if (module == nullptr) {
        *error = "cannot load " + path + ": " + loadError;
        return nullptr;
    }
    return &module->entries();
}

const Entries* LinkedEntries(std::string* error) {
    static Entries entries;
    static const bool built = [] {
        totalword::host::RoutineTable table{};
        entries.getRtns = &KpGetRtns;
        return KP_LOW16(KpGetRtns(table.data(), KP_ROUTINE_TABLE_SIZE)) == KP_OK &&
               totalword::host::EntriesFromTable(table, entries, nullptr);
    }();
    if (!built) *error = "the linked filter's routine table is unusable";
    return built ? &entries : nullptr;
}

const Entries* EntriesOf(Filter filter, std::string* error) {
    switch (filter) {
        case Filter::Module: return LoadEntries(ModulePath(), error);
        case Filter::Before: return LoadEntries(BeforePath(), error);
        case Filter::Linked: return LinkedEntries(error);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Host routines that do nothing, of the exact types of their slots. The
// break routines note the end of the document, which is all a host needs
// to know when to stop reading.

bool documentEnded = false;

std::uint32_t NoEmitChar(std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t NoEmitCharTyped(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t NoEmitSpecial(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t NoCharAttr(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t NoParaAlign(std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t NoParaIndents(std::int32_t, std::int32_t, std::int32_t, std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t NoTabsBegin(std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t NoTabsEnd(std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t NoTabStop(const TabRecord*, std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t NoParaMargins(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t NoSectionType(std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t NoFontSize(std::uint32_t, std::uint32_t, std::uint32_t) { return 0; }
std::uint32_t NoParaSpacing(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
    return 0;
}
std::uint32_t GoOnAtBreak(std::uint32_t kind, std::uint32_t, std::uint32_t, std::uint32_t) {
    if (kind == SO_BREAK_END_OF_DOCUMENT) documentEnded = true;
    return 0;
}
std::uint32_t StopAtBreak(std::uint32_t kind, std::uint32_t, std::uint32_t, std::uint32_t) {
    if (kind == SO_BREAK_END_OF_DOCUMENT) documentEnded = true;
    return SO_BREAK_STOP;
}

// The character routine of the counting host and of the whole reads.
std::uint64_t charactersCounted = 0;
std::uint32_t CountCharacter(std::uint32_t, std::uint32_t, std::uint32_t) {
    return static_cast<std::uint32_t>(++charactersCounted);
}

// Counting routines, for the calls-per-byte figures of an untimed pass.
std::uint64_t charCalls = 0;
std::uint64_t otherCalls = 0;
std::uint32_t CountEmitChar(std::uint32_t, std::uint32_t, std::uint32_t) { return static_cast<std::uint32_t>(++charCalls); }
std::uint32_t CountEmitCharTyped(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
    return static_cast<std::uint32_t>(++charCalls);
}
std::uint32_t CountOther4(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
    return static_cast<std::uint32_t>(++otherCalls);
}

template <typename Proc>
KpProc AsProc(Proc routine) {
    return reinterpret_cast<KpProc>(routine);
}

// One document opened through the module's entry points, with the no-op
// routines installed directly in the slots.
class Reader {
public:
    Reader(const Entries& kp, HostFile* file, SoBreakProc onBreak) : kp_(kp) {
        state_ = kp.allocProc();
        kp.localUp(file, &input_, state_);
        const std::pair<std::uint16_t, KpProc> routines[] = {
            {SO_EMIT_CHAR, AsProc(&NoEmitChar)},       {SO_EMIT_CHAR_TYPED, AsProc(&NoEmitCharTyped)},
            {SO_EMIT_SPECIAL, AsProc(&NoEmitSpecial)}, {SO_CHAR_ATTR, AsProc(&NoCharAttr)},
            {SO_PARA_ALIGN, AsProc(&NoParaAlign)},     {SO_PARA_INDENTS, AsProc(&NoParaIndents)},
            {SO_TABS_BEGIN, AsProc(&NoTabsBegin)},     {SO_TABS_END, AsProc(&NoTabsEnd)},
            {SO_TAB_STOP, AsProc(&NoTabStop)},         {SO_PARA_MARGINS, AsProc(&NoParaMargins)},
            {SO_BREAK, AsProc(onBreak)},               {SO_SECTION_TYPE, AsProc(&NoSectionType)},
            {SO_FONT_SIZE, AsProc(&NoFontSize)},       {SO_PARA_SPACING, AsProc(&NoParaSpacing)},
        };
        for (const auto& [slot, routine] : routines) kp.setSoRtn(slot, routine, state_);
        kp.setUser(0, 0, state_);
        FileInfo info{};
        kp.streamOpen(0, 0, 0, &info, state_);
        kp.streamSection(0, state_);
    }
    ~Reader() {
        HostFile* file = nullptr;
        kp_.localDown(input_, &file);
        kp_.freeProc(state_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    void install(std::uint16_t slot, KpProc routine) { kp_.setSoRtn(slot, routine, state_); }

    // One KpStreamRead; true while the document goes on.
    bool readChunk() {
        documentEnded = false;
        const std::uint32_t result = KP_LOW16(kp_.streamRead(input_, state_));
        return !documentEnded && result != KP_END_OF_INPUT;
    }
    // Reads to the end; answers the number of reads.
    std::size_t readToEnd() {
        std::size_t reads = 1;
        while (readChunk()) ++reads;
        return reads;
    }

    using Saved = std::array<std::uint8_t, KP_SAVED_PREFIX_SIZE>;
    void save(Saved& saved) {
        kp_.streamTell(input_, state_);
        kp_.getData(saved.data(), state_);
    }
    void restore(const Saved& saved) {
        kp_.setData(saved.data(), state_);
        kp_.streamSeek(input_, state_);
    }

private:
    const Entries& kp_;
    FilterState* state_ = nullptr;
    InputBuffer* input_ = nullptr;
};

const Entries* EntriesOrSkip(benchmark::State& state, Filter filter = Filter::Module) {
    std::string error;
    const Entries* kp = EntriesOf(filter, &error);
    if (kp == nullptr) state.SkipWithError(error.c_str());
    return kp;
}

void SetThroughput(benchmark::State& state, std::int64_t bytesPerIteration) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytesPerIteration);
}

// ---------------------------------------------------------------------------

// The counting host: an independent loop, not the filter's input buffer.
// The routine's address is read through a volatile pointer once per window,
// so that every call stays an indirect call of a routine the compiler
// cannot see (the filter too loads its character routine once per run).
SoEmitCharProc volatile floorRoutine = &CountCharacter;

void CountingHost(benchmark::State& state, SoEmitCharProc routine) {
    MemoryHostFile& file = DocumentFile(state.range(0));
    HostFile* host = file.get();
    std::array<std::uint8_t, totalword::kWindowBytes> window{};
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        host->seek(host, KP_SEEK_SET, 0);
        for (;;) {
            std::uint32_t position = 0;
            host->tell(host, &position);
            std::uint32_t count = 0;
            if (host->read(host, window.data(), totalword::kWindowBytes, &count) != KP_OK || count == 0) break;
            const SoEmitCharProc emit = routine != nullptr ? routine : floorRoutine;
            for (std::uint32_t i = 0; i < count; ++i) emit(window[i], 0, 0);
            bytes += count;
        }
    }
    if (bytes != file.size()) state.SkipWithError("the floor did not read every byte");
    SetThroughput(state, static_cast<std::int64_t>(file.size()));
}

void BM_Floor(benchmark::State& state) {
    CountingHost(state, nullptr);
}

void BM_FloorFarRoutine(benchmark::State& state) {
    static void* const library = dlopen(TOTALWORD_BENCH_COUNTER_PATH, RTLD_NOW | RTLD_LOCAL);
    void* const symbol = library != nullptr ? dlsym(library, "TotalwordBenchCount") : nullptr;
    if (symbol == nullptr) {
        state.SkipWithError("cannot load the far counting routine (" TOTALWORD_BENCH_COUNTER_PATH ")");
        return;
    }
    CountingHost(state, reinterpret_cast<SoEmitCharProc>(symbol));
}

void WholeRead(benchmark::State& state, Filter filter) {
    const Entries* kp = EntriesOrSkip(state, filter);
    if (kp == nullptr) return;
    MemoryHostFile& file = DocumentFile(state.range(0));

    // Untimed: how many host calls the read makes per byte.
    {
        Reader counting(*kp, file.get(), &GoOnAtBreak);
        counting.install(SO_EMIT_CHAR, AsProc(&CountEmitChar));
        counting.install(SO_EMIT_CHAR_TYPED, AsProc(&CountEmitCharTyped));
        counting.install(SO_EMIT_SPECIAL, AsProc(&CountOther4));
        counting.install(SO_CHAR_ATTR, AsProc(&CountOther4));
        charCalls = otherCalls = 0;
        counting.readToEnd();
        state.counters["chars/byte"] = static_cast<double>(charCalls) / static_cast<double>(file.size());
        state.counters["specials+attrs/byte"] = static_cast<double>(otherCalls) / static_cast<double>(file.size());
    }

    std::size_t reads = 0;
    for (auto _ : state) {
        Reader reader(*kp, file.get(), &GoOnAtBreak);
        reader.install(SO_EMIT_CHAR, AsProc(&CountCharacter));
        reads = reader.readToEnd();
    }
    if (reads != 1) state.SkipWithError("a host that never stops should read the document in one call");
    SetThroughput(state, static_cast<std::int64_t>(file.size()));
}

void BM_WholeRead(benchmark::State& state) {
    WholeRead(state, Filter::Module);
}
void BM_WholeReadBefore(benchmark::State& state) {
    WholeRead(state, Filter::Before);
}
void BM_WholeReadLinked(benchmark::State& state) {
    WholeRead(state, Filter::Linked);
}

// Untimed: host file operations per chunk start, beyond what one read of
// the document costs.
double HostOperationsPerChunkStart(const Entries& kp, MemoryHostFile& file) {
    file.monitor().resetStats();
    {
        Reader once(kp, file.get(), &GoOnAtBreak);
        once.readToEnd();
    }
    const double single = file.stats().operations();
    file.monitor().resetStats();
    std::size_t chunks = 0;
    {
        Reader chunked(kp, file.get(), &StopAtBreak);
        chunks = chunked.readToEnd();
    }
    const double extra = file.stats().operations() - single;
    return chunks > 1 ? extra / static_cast<double>(chunks - 1) : 0;
}

void ChunkedRead(benchmark::State& state, Filter filter) {
    const Entries* kp = EntriesOrSkip(state, filter);
    if (kp == nullptr) return;
    MemoryHostFile& file = DocumentFile(state.range(0));
    state.counters["host ops/chunk start"] = HostOperationsPerChunkStart(*kp, file);
    std::size_t reads = 0;
    for (auto _ : state) {
        Reader reader(*kp, file.get(), &StopAtBreak);
        reads = reader.readToEnd();
    }
    state.counters["chunks"] = static_cast<double>(reads);
    SetThroughput(state, static_cast<std::int64_t>(file.size()));
}

void BM_ChunkedRead(benchmark::State& state) {
    ChunkedRead(state, Filter::Module);
}
void BM_ChunkedReadBefore(benchmark::State& state) {
    ChunkedRead(state, Filter::Before);
}

// A chunk per paragraph, the way a document-viewing host reads, over a
// document without a layout area.
void ChunkPerParagraphWithoutLayoutArea(benchmark::State& state, Filter filter) {
    const Entries* kp = EntriesOrSkip(state, filter);
    if (kp == nullptr) return;
    MemoryHostFile& file = DocumentWithoutLayoutAreaFile(state.range(0));
    std::size_t reads = 0;
    for (auto _ : state) {
        Reader reader(*kp, file.get(), &StopAtBreak);
        reads = reader.readToEnd();
    }
    state.counters["chunks"] = static_cast<double>(reads);
    state.counters["ms/MB"] = benchmark::Counter(static_cast<double>(state.range(0)) / 1000.0,
                                                 benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
    file.monitor().resetStats();
    {
        Reader counted(*kp, file.get(), &StopAtBreak);
        counted.readToEnd();
    }
    state.counters["host ops/chunk"] = static_cast<double>(file.stats().operations()) / static_cast<double>(reads);
    SetThroughput(state, static_cast<std::int64_t>(file.size()));
}

void BM_ChunkPerParagraphWithoutLayoutArea(benchmark::State& state) {
    ChunkPerParagraphWithoutLayoutArea(state, Filter::Module);
}
void BM_ChunkPerParagraphWithoutLayoutAreaBefore(benchmark::State& state) {
    ChunkPerParagraphWithoutLayoutArea(state, Filter::Before);
}

void BM_SaveEveryBoundary(benchmark::State& state) {
    const Entries* kp = EntriesOrSkip(state);
    if (kp == nullptr) return;
    MemoryHostFile& file = DocumentFile(state.range(0));
    std::vector<Reader::Saved> saved;
    saved.reserve(file.size() / 64);
    for (auto _ : state) {
        saved.clear();
        Reader reader(*kp, file.get(), &StopAtBreak);
        while (reader.readChunk()) reader.save(saved.emplace_back());
    }
    state.counters["saves"] = static_cast<double>(saved.size());
    state.counters["saved bytes"] = static_cast<double>(saved.size() * KP_SAVED_PREFIX_SIZE);
    SetThroughput(state, static_cast<std::int64_t>(file.size()));
}

void BM_RestoreRandomOrder(benchmark::State& state) {
    const Entries* kp = EntriesOrSkip(state);
    if (kp == nullptr) return;
    MemoryHostFile& file = DocumentFile(state.range(0));
    Reader reader(*kp, file.get(), &StopAtBreak);

    // Untimed: a save at every boundary, then a seeded shuffle.
    std::vector<Reader::Saved> saved;
    while (reader.readChunk()) reader.save(saved.emplace_back());
    if (saved.empty()) {
        state.SkipWithError("the document has no boundary");
        return;
    }
    std::uint32_t firstStart = 0;
    std::memcpy(&firstStart, saved.front().data(), sizeof firstStart);  // chunkStart leads the prefix
    totalword::documents::Random random(totalword::documents::kDefaultSeed);
    for (std::size_t i = saved.size() - 1; i > 0; --i) std::swap(saved[i], saved[random.next() % (i + 1)]);

    for (auto _ : state) {
        for (const Reader::Saved& position : saved) {
            reader.restore(position);
            benchmark::DoNotOptimize(reader.readChunk());
        }
    }
    state.counters["restores"] = static_cast<double>(saved.size());
    state.counters["restores/s"] =
        benchmark::Counter(static_cast<double>(saved.size()), benchmark::Counter::kIsIterationInvariantRate);
    // Every chunk after the first is read once.
    SetThroughput(state, static_cast<std::int64_t>(file.size() - firstStart));
}

// ---------------------------------------------------------------------------
// A lean text host: what a text converter costs at least on top of the
// filter. Its routines are free functions that append UTF-8 (a table built
// once through iconv) to a 64 KB buffer written to /dev/null when full; a
// paragraph break is a line end, a tab a tab. No other work per character.

struct TextSink {
    std::array<std::array<char, 4>, 256> utf8{};  // length in [3], bytes before
    std::array<char, 65536> buffer{};
    std::size_t used = 0;
    std::uint64_t written = 0;
    int fd = -1;

    void flush() {
        if (used != 0 && ::write(fd, buffer.data(), used) < 0) fd = -1;
        written += used;
        used = 0;
    }
    void put(char c) {
        if (used == buffer.size()) flush();
        buffer[used++] = c;
    }
    void character(std::uint32_t c) {
        const auto& code = utf8[c & 0xFF];
        if (used + 3 > buffer.size()) flush();
        for (int i = 0; i < code[3]; ++i) buffer[used++] = code[static_cast<std::size_t>(i)];
    }
};

TextSink* textSink = nullptr;

bool BuildTextSink(TextSink& sink) {
    iconv_t converter = iconv_open("UTF-8", "CP437");
    if (converter == reinterpret_cast<iconv_t>(-1)) return false;
    for (int byte = 0; byte < 256; ++byte) {
        char in = static_cast<char>(byte);
        char out[8];
        char* inPtr = &in;
        char* outPtr = out;
        std::size_t inLeft = 1;
        std::size_t outLeft = sizeof out;
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        std::size_t length = 0;
        if (iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) {
            length = std::min<std::size_t>(sizeof out - outLeft, 3);
        }
        auto& code = sink.utf8[static_cast<std::size_t>(byte)];
        if (length == 0) {
            code = {'?', 0, 0, 1};
        } else {
            for (std::size_t i = 0; i < length; ++i) code[i] = out[i];
            code[3] = static_cast<char>(length);
        }
    }
    iconv_close(converter);
    sink.fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    return sink.fd >= 0;
}

std::uint32_t TextEmitChar(std::uint32_t c, std::uint32_t, std::uint32_t) {
    textSink->character(c);
    return 0;
}
std::uint32_t TextEmitCharTyped(std::uint32_t c, std::uint32_t, std::uint32_t, std::uint32_t) {
    textSink->character(c);
    return 0;
}
std::uint32_t TextEmitSpecial(std::uint32_t code, std::uint32_t, std::uint32_t, std::uint32_t) {
    if (code == SO_SPECIAL_TAB) textSink->put('\t');
    return 0;
}
std::uint32_t TextBreak(std::uint32_t kind, std::uint32_t, std::uint32_t, std::uint32_t) {
    if (kind == SO_BREAK_END_OF_DOCUMENT) documentEnded = true;
    textSink->put('\n');
    return 0;
}

void BM_LeanTextHost(benchmark::State& state) {
    const Entries* kp = EntriesOrSkip(state);
    if (kp == nullptr) return;
    MemoryHostFile& file = DocumentFile(state.range(0));
    static TextSink sink;
    static const bool built = BuildTextSink(sink);
    if (!built) {
        state.SkipWithError("cannot build the CP437 table or open /dev/null");
        return;
    }
    textSink = &sink;
    for (auto _ : state) {
        sink.written = 0;
        Reader reader(*kp, file.get(), &TextBreak);
        reader.install(SO_EMIT_CHAR, AsProc(&TextEmitChar));
        reader.install(SO_EMIT_CHAR_TYPED, AsProc(&TextEmitCharTyped));
        reader.install(SO_EMIT_SPECIAL, AsProc(&TextEmitSpecial));
        reader.readToEnd();
        sink.flush();
    }
    state.counters["output bytes"] = static_cast<double>(sink.written);
    SetThroughput(state, static_cast<std::int64_t>(file.size()));
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Floor)->Apply(Sizes);
BENCHMARK(BM_FloorFarRoutine)->Apply(Sizes);
BENCHMARK(BM_WholeRead)->Apply(Sizes);
BENCHMARK(BM_WholeReadLinked)->Apply(Sizes);
BENCHMARK(BM_ChunkedRead)->Apply(Sizes);
BENCHMARK(BM_ChunkPerParagraphWithoutLayoutArea)
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveEveryBoundary)->Apply(Sizes);
BENCHMARK(BM_RestoreRandomOrder)->Apply(Sizes);
BENCHMARK(BM_LeanTextHost)->Apply(Sizes);

// ---------------------------------------------------------------------------
// The summary: the console output as usual, then the goals.

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that the output can be read by scripts.
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) != 0 ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            if (run.error_occurred) continue;
            // With repetitions, the median stands for the benchmark.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const std::string key = run.run_name.function_name + "/" + run.run_name.args;
            if (run.run_type == Run::RT_Iteration && medians_.count(key) != 0) continue;
            auto& time = run.run_type == Run::RT_Aggregate ? medians_[key] : last_[key];
            time = run.GetAdjustedCPUTime();
            if (run.run_type == Run::RT_Aggregate) last_.erase(key);
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nGoals (CPU time per document; with repetitions, the medians):\n");
        auto ratio = [](const char* what, const char* size, double floor, double read) {
            if (floor <= 0 || read <= 0) return;
            std::printf("  %4s MB  %-42s %.2f  (goal >= 0.80)  %s\n", size, what, floor / read,
                        floor / read >= 0.8 ? "met" : "MISSED");
        };
        for (const char* size : {"1", "16", "128"}) {
            const double floor = time("BM_Floor", size);
            const double farFloor = time("BM_FloorFarRoutine", size);
            const double whole = time("BM_WholeRead", size);
            const double chunked = time("BM_ChunkedRead", size);
            ratio("whole read (module) / far floor", size, farFloor, whole);
            ratio("whole read (module, before) / far floor", size, farFloor, time("BM_WholeReadBefore", size));
            ratio("whole read (linked) / floor", size, floor, time("BM_WholeReadLinked", size));
            if (whole > 0 && chunked > 0) {
                std::printf("  %4s MB  chunked / whole read time                  %.2f  (goal <= 1.30)  %s\n", size,
                            chunked / whole, chunked / whole <= 1.3 ? "met" : "MISSED");
            }
        }
        // Time per MB of a chunk per paragraph without a layout area.
        double fastest = 0;
        double slowest = 0;
        for (const char* size : {"1", "2", "4", "8", "16"}) {
            const double perMegabyte = time("BM_ChunkPerParagraphWithoutLayoutArea", size) / std::atof(size);
            if (perMegabyte <= 0) continue;
            fastest = fastest == 0 ? perMegabyte : std::min(fastest, perMegabyte);
            slowest = std::max(slowest, perMegabyte);
        }
        if (fastest > 0) {
            std::printf("  no layout area, a chunk per paragraph: slowest / fastest time per MB, 1 to 16 MB  %.2f  "
                        "(goal <= 1.50)  %s\n",
                        slowest / fastest, slowest / fastest <= 1.5 ? "met" : "MISSED");
        }
    }

private:
    double time(const std::string& function, const std::string& size) const {
        const std::string key = function + "/" + size;
        if (auto it = medians_.find(key); it != medians_.end()) return it->second;
        if (auto it = last_.find(key); it != last_.end()) return it->second;
        return 0;
    }

    std::map<std::string, double> medians_;
    std::map<std::string, double> last_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::AddCustomContext("module", ModulePath());
    if (!BeforePath().empty()) {
        // The build before, side by side: its whole and chunked reads, and
        // the reads without a layout area at the sizes its time allows
        // (a chunk start read the body again).
        benchmark::AddCustomContext("before", BeforePath());
        benchmark::RegisterBenchmark("BM_WholeReadBefore", BM_WholeReadBefore)->Apply(Sizes);
        benchmark::RegisterBenchmark("BM_ChunkedReadBefore", BM_ChunkedReadBefore)->Apply(Sizes);
        benchmark::RegisterBenchmark("BM_ChunkPerParagraphWithoutLayoutAreaBefore",
                                     BM_ChunkPerParagraphWithoutLayoutAreaBefore)
            ->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
