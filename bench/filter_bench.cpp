// Benchmarks of the filter on generated documents of 1, 16 and 128 MB:
//
//   BM_Floor              the bytes through the filter's input buffer and the
//                         same host file, one indirect call of a no-op per byte;
//   BM_WholeRead          the whole read through the loaded module, with host
//                         routines that do nothing (one KpStreamRead);
//   BM_ChunkedRead        the same, with a host that stops at every break;
//   BM_SaveEveryBoundary  the chunked read, saving the position after every
//                         chunk (KpStreamTell + KpGetData);
//   BM_RestoreRandomOrder every saved position restored once, in random order
//                         (KpSetData + KpStreamSeek + one KpStreamRead);
//   BM_LeanTextHost       the whole read by a minimal text converter (UTF-8
//                         from a table into a buffer written to /dev/null):
//                         the least a text command can cost.
//
// After the run a summary compares the figures with their goals: the whole
// read at 0.6 of the floor's throughput at least, the chunked read at 1.3
// times the whole read's time at most.
#include <benchmark/benchmark.h>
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

// The built module, or the one TOTALWORD_BENCH_MODULE names (to compare
// two builds of the filter with the same benchmarks).
const std::string& ModulePath() {
    static const std::string path = [] {
        const char* other = std::getenv("TOTALWORD_BENCH_MODULE");
        return std::string(other != nullptr && *other != '\0' ? other : TOTALWORD_MODULE_PATH);
    }();
    return path;
}

const Entries* LoadedEntries(std::string* error) {
    static std::string loadError;
    static const std::unique_ptr<totalword::host::Module> module =
        totalword::host::Module::load(ModulePath(), &loadError);
    if (module == nullptr) {
        *error = "cannot load " + ModulePath() + ": " + loadError;
        return nullptr;
    }
    return &module->entries();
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

const Entries* EntriesOrSkip(benchmark::State& state) {
    std::string error;
    const Entries* kp = LoadedEntries(&error);
    if (kp == nullptr) state.SkipWithError(error.c_str());
    return kp;
}

void SetThroughput(benchmark::State& state, std::int64_t bytesPerIteration) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytesPerIteration);
}

// ---------------------------------------------------------------------------

// Read through a volatile pointer at every byte, so the call stays an
// indirect call of a routine the compiler cannot see.
SoEmitCharProc volatile floorRoutine = &NoEmitChar;

void BM_Floor(benchmark::State& state) {
    MemoryHostFile& file = DocumentFile(state.range(0));
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        InputBuffer* input = totalword::CreateInputBuffer(file.get());
        bytes = 0;
        for (;;) {
            const std::uint16_t byte = totalword::ReadByte(input);
            if (byte == KP_END_OF_INPUT) break;
            floorRoutine(byte, 0, 0);
            ++bytes;
        }
        totalword::ReleaseInputBuffer(input);
    }
    if (bytes != file.size()) state.SkipWithError("the floor did not read every byte");
    SetThroughput(state, static_cast<std::int64_t>(file.size()));
}

void BM_WholeRead(benchmark::State& state) {
    const Entries* kp = EntriesOrSkip(state);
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
        reads = reader.readToEnd();
    }
    if (reads != 1) state.SkipWithError("a host that never stops should read the document in one call");
    SetThroughput(state, static_cast<std::int64_t>(file.size()));
}

void BM_ChunkedRead(benchmark::State& state) {
    const Entries* kp = EntriesOrSkip(state);
    if (kp == nullptr) return;
    MemoryHostFile& file = DocumentFile(state.range(0));
    std::size_t reads = 0;
    for (auto _ : state) {
        Reader reader(*kp, file.get(), &StopAtBreak);
        reads = reader.readToEnd();
    }
    state.counters["chunks"] = static_cast<double>(reads);
    SetThroughput(state, static_cast<std::int64_t>(file.size()));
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
BENCHMARK(BM_WholeRead)->Apply(Sizes);
BENCHMARK(BM_ChunkedRead)->Apply(Sizes);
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
        for (const char* size : {"1", "16", "128"}) {
            const double floor = time("BM_Floor", size);
            const double whole = time("BM_WholeRead", size);
            const double chunked = time("BM_ChunkedRead", size);
            if (floor > 0 && whole > 0) {
                std::printf("  %4s MB  whole read / floor throughput  %.2f  (goal >= 0.60)  %s\n", size, floor / whole,
                            floor / whole >= 0.6 ? "met" : "MISSED");
            }
            if (whole > 0 && chunked > 0) {
                std::printf("  %4s MB  chunked / whole read time       %.2f  (goal <= 1.30)  %s\n", size,
                            chunked / whole, chunked / whole <= 1.3 ? "met" : "MISSED");
            }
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
