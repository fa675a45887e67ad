// The filter frame through the loaded module: the routine table, state
// records, routine slots, information requests, opening a document and the
// saved prefix.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "frame_support.h"
#include "host/dispatch.h"
#include "host/host_file.h"
#include "host/module.h"
#include "host/trace.h"

namespace totalword {
namespace {

using host::Entries;
using host::MemoryHostFile;
using host::TraceRenderer;
using testing::ModuleTest;
using testing::ModuleTestWithParam;
using Lines = std::vector<std::string>;

// The tests call the module's entry points directly and judge them from outside: by return values,
// by the bytes written to the caller's buffers, by the raw image of the state record and by the
// lines that a TraceRenderer collects from the host calls. OpenRecord ties a record to a host file
// for the length of a test, and a Dispatch installed afterwards sends the record's host calls to a
// trace. That order matters, because localUp resets the routine slots. Buffers are filled with
// kUntouched beforehand, so a byte written outside the expected range shows up.
constexpr std::uint8_t kUntouched = 0xCD;
constexpr std::size_t kSlotCount = KP_ROUTINE_SLOT_COUNT;

// A state record connected to a host file, released at the end of the test.
class OpenRecord {
public:
    // A constructor cannot use the fatal assertions, so a failure shows only as a null state() or
    // input(), which the tests check where they depend on it.
    OpenRecord(const Entries& kp, HostFile* file) : kp_(kp), file_(file) {
        state_ = kp_.allocProc();
        if (state_ != nullptr) {
            kp_.localUp(file_, &input_, state_);
        }
    }
    // Releases in the reverse order of the constructor: first the input buffer, then the record.
    // The host file is not owned, so it must be declared before the OpenRecord and outlive it.
    ~OpenRecord() {
        HostFile* back = nullptr;
        if (input_ != nullptr) {
            kp_.localDown(input_, &back);
        }
        if (state_ != nullptr) {
            kp_.freeProc(state_);
        }
    }
    // A copy would release the same input buffer and the same record a second time.
    OpenRecord(const OpenRecord&) = delete;
    OpenRecord& operator=(const OpenRecord&) = delete;

    FilterState* state() const { return state_; }
    InputBuffer* input() const { return input_; }
    // Releases the input buffer as KpLocalDown does and reports the file
    // handed back.
    HostFile* localDown() {
        HostFile* back = nullptr;
        kp_.localDown(input_, &back);
        // With the pointer cleared, the destructor does not hand the same buffer back again.
        input_ = nullptr;
        return back;
    }
    // Connects the same record and file once more. Call it only after localDown, because it
    // overwrites input_, and a buffer still held there could no longer be released.
    void localUp() { kp_.localUp(file_, &input_, state_); }

private:
    // Kept as a reference, so the entry table must live longer than this object.
    const Entries& kp_;
    HostFile* file_;
    FilterState* state_ = nullptr;
    InputBuffer* input_ = nullptr;
};

// Where the routine slots begin in a state record, as the filter tells.
std::size_t SlotsOffset(const Entries& kp) {
    std::uint16_t offset = 0;
    EXPECT_EQ(kp.getInfo(&offset, KP_INFO_ROUTINE_SLOTS_OFFSET), 1u);
    return offset;
}

// Viewing the record as bytes lets the helpers compare it whole without knowing its fields.
const std::uint8_t* RecordBytes(const FilterState* state) {
    return reinterpret_cast<const std::uint8_t*>(state);
}

// Slots are numbered from 1. With the offset 1088 that the information requests expect and
// pointers of 8 bytes, slot 26 begins at 1088 + 25 * 8 = 1288. The copy with memcpy needs no
// alignment of the source.
KpProc SlotOf(const Entries& kp, const FilterState* state, std::size_t slot) {
    KpProc routine = nullptr;
    std::memcpy(&routine, RecordBytes(state) + SlotsOffset(kp) + (slot - 1) * sizeof(KpProc), sizeof routine);
    return routine;
}

// The record from its first byte to the end of the last routine slot.
std::vector<std::uint8_t> RecordImage(const Entries& kp, const FilterState* state) {
    const std::size_t extent = SlotsOffset(kp) + kSlotCount * sizeof(KpProc);
    return {RecordBytes(state), RecordBytes(state) + extent};
}

// Index 0 of the result holds slot 1, so a slot number has to be lowered by one before it is used
// as an index here.
std::vector<KpProc> AllSlots(const Entries& kp, const FilterState* state) {
    std::vector<KpProc> slots;
    for (std::size_t slot = 1; slot <= kSlotCount; ++slot) {
        slots.push_back(SlotOf(kp, state, slot));
    }
    return slots;
}

// Distinct routines whose only purpose is their address.
template <int N>
std::uint32_t Probe(std::uint32_t, std::uint32_t, std::uint32_t) {
    // A different return value gives each instance its own body, so a linker that merges identical
    // functions has no reason to give two probes one address.
    return N;
}
// The cast only makes the address fit a slot; the tests store and compare the pointer and do not
// call a probe through it.
template <int N>
KpProc ProbeProc() {
    return reinterpret_cast<KpProc>(&Probe<N>);
}

// The prefix that streamOpen must leave behind. It begins as all zeros, so bytes that belong to no
// field are expected to be zero as well.
std::vector<std::uint8_t> DefaultPrefix() {
    std::vector<std::uint8_t> prefix(KP_SAVED_PREFIX_SIZE, 0);
    testing::PutU32(prefix, KP_SAVED_CHUNK_START, 0);
    testing::PutU16(prefix, KP_SAVED_LAYOUT_NUMBER, 1);
    testing::PutU32(prefix, KP_SAVED_LEFT_MARGIN, 0);
    testing::PutU32(prefix, KP_SAVED_RIGHT_MARGIN, 9360);
    testing::PutU32(prefix, KP_SAVED_JUSTIFIED, 0);
    prefix[KP_SAVED_PARA_ALIGN] = 1;
    testing::PutU16(prefix, KP_SAVED_FONT_SIZE, 0);
    testing::PutU32(prefix, KP_SAVED_LINE_HEIGHT, 240);
    testing::PutU32(prefix, KP_SAVED_SPACING_FACTOR, 120);
    prefix[KP_SAVED_AT_DOCUMENT_START] = 1;
    return prefix;
}

// Reads the prefix through the module's own getData into an area 8 bytes too long. The surplus is
// checked and then cut off, so callers can compare the result with a vector of exactly the prefix
// size.
std::vector<std::uint8_t> GetPrefix(const Entries& kp, FilterState* state) {
    std::vector<std::uint8_t> area(KP_SAVED_PREFIX_SIZE + 8, kUntouched);
    kp.getData(area.data(), state);
    // Nothing is written past the prefix.
    EXPECT_TRUE(std::all_of(area.begin() + KP_SAVED_PREFIX_SIZE, area.end(),
                            [](std::uint8_t b) { return b == kUntouched; }));
    area.resize(KP_SAVED_PREFIX_SIZE);
    return area;
}

// ---------------------------------------------------------------------------
// The routine table

const char* const kTableNames[KP_ROUTINE_TABLE_SIZE] = {
    "KpStreamOpen", "KpStreamSection", "KpStreamRead", "KpStreamTell", "KpStreamSeek",
    "KpGetInfo",    "KpGetData",       "KpSetData",    "KpLocalUp",    "KpLocalDown",
    "KpAllocProc",  "KpFreeProc",      "KpSetUser",    "KpSetSoRtn",   "KpStreamClose",
    nullptr,        nullptr,           "KpStreamReadRecord", "KpDoSpecial"};

// The filled length is given apart from the count because the two differ: a count of 24 still
// fills 19 positions.
struct TableCase {
    std::uint32_t count;    // as passed
    std::size_t written;    // positions 0 .. written-1 are filled
};

// GoogleTest finds PrintTo through the namespace of its argument and uses it to show the
// parameter, so it must stay in the same namespace as the type.
void PrintTo(const TableCase& c, std::ostream* os) {
    *os << "count " << c.count;
}

class RoutineTableTest : public ModuleTestWithParam<TableCase> {};

// Each position has one of three outcomes: untouched beyond the written part, null where the table
// has a gap, or otherwise the address of the exported function of that name. The local table has
// 24 places, as many as the largest count passed, so no case can write past its end.
TEST_P(RoutineTableTest, FillsOnlyThePositionsTheHostHas) {
    const TableCase& c = GetParam();
    const KpProc sentinel = ProbeProc<7>();
    std::array<KpProc, 24> table;
    // The sentinel is not null, so a null written to the gaps at positions 15 and 16 can be told
    // from a position that was skipped.
    table.fill(sentinel);

    EXPECT_EQ(KP_LOW16(kp().getRtns(table.data(), c.count)), KP_OK);

    for (std::size_t position = 0; position < table.size(); ++position) {
        SCOPED_TRACE("position " + std::to_string(position));
        // This test must come first: kTableNames has names for positions 0 to 18 only, and the
        // positions from 19 to 23 would index past them.
        if (position >= c.written) {
            EXPECT_EQ(table[position], sentinel);
        } else if (kTableNames[position] == nullptr) {
            EXPECT_EQ(table[position], nullptr);
        } else {
            EXPECT_EQ(reinterpret_cast<void*>(table[position]), module().symbol(kTableNames[position]))
                << kTableNames[position];
        }
    }
}

// The low half of 0x10013 is 0x13, which is 19, that of 0x10012 is 18, and that of 0x10000 is 0,
// so the last case fills nothing.
INSTANTIATE_TEST_SUITE_P(Counts, RoutineTableTest,
                         ::testing::Values(TableCase{18, 18}, TableCase{19, 19}, TableCase{20, 19},
                                           TableCase{24, 19}, TableCase{17, 17}, TableCase{16, 16},
                                           TableCase{15, 15}, TableCase{5, 5}, TableCase{1, 1}, TableCase{0, 0},
                                           // only the low 16 bits of the count count
                                           TableCase{0x10013, 19}, TableCase{0x10012, 18},
                                           TableCase{0x10000, 0}));

// Two members of Entries that were swapped would show here, since each is compared with the
// address looked up under its own name. The list also covers KpGetRtns, KpGetSectionData and
// KpSetSectionData, which have no place in the routine table.
TEST_F(ModuleTest, LoadedEntriesAreTheExportedFunctions) {
    const host::Entries& e = kp();
    const std::vector<std::pair<const char*, void*>> pairs = {
        {"KpGetRtns", reinterpret_cast<void*>(e.getRtns)},
        {"KpStreamOpen", reinterpret_cast<void*>(e.streamOpen)},
        {"KpStreamSection", reinterpret_cast<void*>(e.streamSection)},
        {"KpStreamRead", reinterpret_cast<void*>(e.streamRead)},
        {"KpStreamTell", reinterpret_cast<void*>(e.streamTell)},
        {"KpStreamSeek", reinterpret_cast<void*>(e.streamSeek)},
        {"KpGetInfo", reinterpret_cast<void*>(e.getInfo)},
        {"KpGetData", reinterpret_cast<void*>(e.getData)},
        {"KpSetData", reinterpret_cast<void*>(e.setData)},
        {"KpLocalUp", reinterpret_cast<void*>(e.localUp)},
        {"KpLocalDown", reinterpret_cast<void*>(e.localDown)},
        {"KpAllocProc", reinterpret_cast<void*>(e.allocProc)},
        {"KpFreeProc", reinterpret_cast<void*>(e.freeProc)},
        {"KpSetUser", reinterpret_cast<void*>(e.setUser)},
        {"KpSetSoRtn", reinterpret_cast<void*>(e.setSoRtn)},
        {"KpStreamClose", reinterpret_cast<void*>(e.streamClose)},
        {"KpStreamReadRecord", reinterpret_cast<void*>(e.streamReadRecord)},
        {"KpDoSpecial", reinterpret_cast<void*>(e.doSpecial)},
        {"KpGetSectionData", reinterpret_cast<void*>(e.getSectionData)},
        {"KpSetSectionData", reinterpret_cast<void*>(e.setSectionData)},
    };
    std::vector<void*> distinct;
    for (const auto& [name, entry] : pairs) {
        EXPECT_NE(entry, nullptr) << name;
        EXPECT_EQ(entry, module().symbol(name)) << name;
        distinct.push_back(entry);
    }
    // The do-nothing entry points are still separate functions, so a host
    // that looks them up by name gets what it asked for.
    std::sort(distinct.begin(), distinct.end());
    // Once sorted, equal addresses would stand side by side, so one pass over neighbours finds any
    // pair.
    EXPECT_EQ(std::adjacent_find(distinct.begin(), distinct.end()), distinct.end());
}

TEST(ModuleLoad, ReportsAMissingFile) {
    std::string error;
    const auto module = host::Module::load("/nonexistent/libtotalword.so", &error);
    EXPECT_EQ(module, nullptr);
    EXPECT_NE(error.find("/nonexistent/libtotalword.so"), std::string::npos) << error;
}

// The C library can be loaded but has none of the entry points, so loading must fail at the symbol
// lookup, and the message has to name the missing function instead of the file.
TEST(ModuleLoad, ReportsALibraryWithoutTheEntryPoints) {
    std::string error;
    const auto module = host::Module::load("libc.so.6", &error);
    EXPECT_EQ(module, nullptr);
    EXPECT_NE(error.find("KpGetRtns"), std::string::npos) << error;
}

// ---------------------------------------------------------------------------
// State records

TEST_F(ModuleTest, AllocatedRecordsAreDistinctAndZero) {
    // Neither record goes through localUp, so even the routine slots must still be zero; after
    // localUp they hold routines that do nothing.
    FilterState* first = kp().allocProc();
    FilterState* second = kp().allocProc();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    const std::vector<std::uint8_t> image = RecordImage(kp(), first);
    EXPECT_TRUE(std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(GetPrefix(kp(), second), std::vector<std::uint8_t>(KP_SAVED_PREFIX_SIZE, 0));
    kp().freeProc(first);
    kp().freeProc(second);
}

// ---------------------------------------------------------------------------
// Releasing a reference the module does not know: nothing happens. Under
// the asan preset a release of any of these would be reported at once (or
// at the next touch of the host's buffer).

// Reads a document through the given record to its end, one chunk per
// paragraph; answers every call the host received.
std::string ReadThroughRecord(const Entries& kp, FilterState* state, const std::string& bytes) {
    MemoryHostFile file(bytes);
    TraceRenderer trace;
    trace.answerBreaks(TraceRenderer::StopAtParagraphs());
    host::Dispatch dispatch(trace);
    InputBuffer* input = nullptr;
    kp.localUp(file.get(), &input, state);
    dispatch.install(kp, state);
    FileInfo info{};
    kp.streamOpen(0, 0, 0, &info, state);
    kp.streamSection(0, state);
    for (int i = 0; i < 100 && KP_LOW16(kp.streamRead(input, state)) == KP_OK; ++i) {
        if (!trace.lines().empty() && trace.lines().back() == "SoBreak 2 0") break;
    }
    HostFile* back = nullptr;
    kp.localDown(input, &back);
    return trace.text();
}

const std::string kSmallDocument = std::string("One\x14\r\nTwo\x14\r\n..LYT ++\r\n+++LIFETREE\r\n") +
                                   "LYT 001;MR#05;+0A;\rFJt;\r\x1a";

enum class Foreign { ReleasedRecord, InsideALiveRecord, HostHeapBuffer, HostStackBuffer, Null };

struct ForeignCase {
    const char* name;
    Foreign reference;
};

const ForeignCase kForeignCases[] = {
    {"ARecordReleasedBefore", Foreign::ReleasedRecord},
    {"AnAddressInsideALiveRecord", Foreign::InsideALiveRecord},
    {"AHostsHeapBuffer", Foreign::HostHeapBuffer},
    {"AHostsStackBuffer", Foreign::HostStackBuffer},
    {"Null", Foreign::Null},
};

void PrintTo(const ForeignCase& c, std::ostream* os) {
    *os << c.name;
}

class ForeignReleaseTest : public ModuleTestWithParam<ForeignCase> {};

TEST_P(ForeignReleaseTest, DoesNothing) {
    FilterState* fresh = kp().allocProc();
    ASSERT_NE(fresh, nullptr);
    const std::string expected = ReadThroughRecord(kp(), fresh, kSmallDocument);
    kp().freeProc(fresh);
    ASSERT_NE(expected.find("SoBreak 2 0"), std::string::npos);

    FilterState* live = kp().allocProc();
    ASSERT_NE(live, nullptr);
    constexpr std::size_t kBufferSize = 4096;
    auto* heapBuffer = static_cast<std::uint8_t*>(std::malloc(kBufferSize));
    ASSERT_NE(heapBuffer, nullptr);
    std::memset(heapBuffer, kUntouched, kBufferSize);
    alignas(16) std::array<std::uint8_t, kBufferSize> stackBuffer;
    stackBuffer.fill(kUntouched);

    FilterState* reference = nullptr;
    switch (GetParam().reference) {
        case Foreign::ReleasedRecord:
            reference = kp().allocProc();
            ASSERT_NE(reference, nullptr);
            kp().freeProc(reference);
            break;
        case Foreign::InsideALiveRecord:
            reference = reinterpret_cast<FilterState*>(reinterpret_cast<std::uint8_t*>(live) + 16);
            break;
        case Foreign::HostHeapBuffer: reference = reinterpret_cast<FilterState*>(heapBuffer); break;
        case Foreign::HostStackBuffer: reference = reinterpret_cast<FilterState*>(stackBuffer.data()); break;
        case Foreign::Null: break;
    }
    kp().freeProc(reference);
    kp().freeProc(reference);

    // The host's buffers keep their bytes (a freed heap buffer would be
    // reported here under the asan preset), and the live record still reads.
    EXPECT_TRUE(std::all_of(heapBuffer, heapBuffer + kBufferSize, [](std::uint8_t b) { return b == kUntouched; }));
    EXPECT_TRUE(std::all_of(stackBuffer.begin(), stackBuffer.end(), [](std::uint8_t b) { return b == kUntouched; }));
    EXPECT_EQ(ReadThroughRecord(kp(), live, kSmallDocument), expected);
    std::free(heapBuffer);
    kp().freeProc(live);
    // Released once, it is unknown from then on.
    kp().freeProc(live);
}

INSTANTIATE_TEST_SUITE_P(References, ForeignReleaseTest, ::testing::ValuesIn(kForeignCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Routine slots

struct SlotCase {
    std::uint32_t argument;  // as passed to KpSetSoRtn
    std::size_t slot;        // the slot it sets; 0 for none
};

void PrintTo(const SlotCase& c, std::ostream* os) {
    *os << "slot " << c.argument;
}

class SlotTest : public ModuleTestWithParam<SlotCase> {};

// The expected image is the one taken before the call, with at most the one slot patched in.
// Comparing the full images then shows a write to any other byte up to the end of the last slot,
// and for an invalid number it shows that nothing changed.
TEST_P(SlotTest, SetsExactlyTheNamedSlot) {
    const SlotCase& c = GetParam();
    MemoryHostFile file("");
    OpenRecord record(kp(), file.get());
    ASSERT_NE(record.input(), nullptr);
    std::vector<std::uint8_t> expected = RecordImage(kp(), record.state());

    kp().setSoRtn(c.argument, ProbeProc<1>(), record.state());

    if (c.slot != 0) {
        EXPECT_EQ(SlotOf(kp(), record.state(), c.slot), ProbeProc<1>());
        const KpProc routine = ProbeProc<1>();
        std::memcpy(expected.data() + SlotsOffset(kp()) + (c.slot - 1) * sizeof(KpProc), &routine, sizeof routine);
    }
    EXPECT_EQ(RecordImage(kp(), record.state()), expected);
}

// The values 1 and 65 are the first and last valid slots, 0 and 66 their outer neighbours. 0x8000
// would be negative as a signed 16-bit number and could slip through a check of the upper bound
// alone. The low half of 0x1001A is 0x1A, which is 26.
INSTANTIATE_TEST_SUITE_P(Slots, SlotTest,
                         ::testing::Values(SlotCase{1, 1}, SlotCase{26, 26}, SlotCase{64, 64}, SlotCase{65, 65},
                                           SlotCase{0, 0}, SlotCase{66, 0}, SlotCase{0xFFFF, 0},
                                           SlotCase{0xFFFFFFFF, 0}, SlotCase{0x8000, 0}, SlotCase{0x7FFF, 0},
                                           // only the low 16 bits name the slot
                                           SlotCase{0x1001A, 26}, SlotCase{0x10000, 0}));

TEST_F(ModuleTest, InvalidSlotsLeaveTheUserWordsAndRoutinesWorking) {
    MemoryHostFile file("");
    OpenRecord record(kp(), file.get());
    ASSERT_NE(record.input(), nullptr);
    TraceRenderer trace;
    host::Dispatch traceDispatch(trace);
    traceDispatch.install(kp(), record.state());
    // A write for slot 0 would land just before the first slot and one for slot 66 just behind the
    // last. The section call below has to reach the trace all the same.
    for (std::uint32_t slot : {0u, 66u, 0xFFFFu, 0xFFFFFFFFu}) {
        kp().setSoRtn(slot, ProbeProc<2>(), record.state());
    }
    EXPECT_EQ(KP_LOW16(kp().streamSection(0, record.state())), KP_OK);
    EXPECT_EQ(trace.lines(), (Lines{"SoSectionType 0"}));
}

TEST_F(ModuleTest, NullRoutineRestoresTheSlotsNoOp) {
    MemoryHostFile file("");
    OpenRecord record(kp(), file.get());
    ASSERT_NE(record.input(), nullptr);
    // Taken after localUp and before install, so these are the slots' own do-nothing routines.
    const std::vector<KpProc> fresh = AllSlots(kp(), record.state());
    for (KpProc slot : fresh) {
        EXPECT_NE(slot, nullptr);
    }

    TraceRenderer trace;
    host::Dispatch traceDispatch(trace);
    traceDispatch.install(kp(), record.state());
    kp().setSoRtn(SO_SECTION_TYPE, nullptr, record.state());

    // The slot must hold its earlier address again, not null, because streamSection goes on
    // without a listener and must still return KP_OK.
    EXPECT_EQ(SlotOf(kp(), record.state(), SO_SECTION_TYPE), fresh[SO_SECTION_TYPE - 1]);
    EXPECT_EQ(KP_LOW16(kp().streamSection(0, record.state())), KP_OK);
    EXPECT_EQ(trace.lines(), Lines{});
}

TEST_F(ModuleTest, LocalUpDropsRoutinesInstalledBefore) {
    MemoryHostFile file("");
    TraceRenderer trace;
    // OpenRecord does not fit here: its constructor calls localUp at once, which leaves no moment
    // to install routines before it.
    FilterState* state = kp().allocProc();
    ASSERT_NE(state, nullptr);
    host::Dispatch traceDispatch(trace);
    traceDispatch.install(kp(), state);
    InputBuffer* input = nullptr;
    kp().localUp(file.get(), &input, state);
    ASSERT_NE(input, nullptr);

    EXPECT_EQ(KP_LOW16(kp().streamSection(0, state)), KP_OK);
    EXPECT_EQ(trace.lines(), Lines{});

    // Every slot holds what a record that never had routines holds.
    MemoryHostFile other("");
    OpenRecord fresh(kp(), other.get());
    EXPECT_EQ(AllSlots(kp(), state), AllSlots(kp(), fresh.state()));

    HostFile* back = nullptr;
    kp().localDown(input, &back);
    kp().freeProc(state);
}

TEST_F(ModuleTest, SecondLocalUpDropsRoutinesInstalledAfterTheFirst) {
    MemoryHostFile file("");
    OpenRecord record(kp(), file.get());
    ASSERT_NE(record.input(), nullptr);
    const std::vector<KpProc> fresh = AllSlots(kp(), record.state());
    TraceRenderer trace;
    host::Dispatch traceDispatch(trace);
    traceDispatch.install(kp(), record.state());
    // The last slot is filled too, so a reset that stopped short of the end would fail the
    // comparison of all slots.
    kp().setSoRtn(65, ProbeProc<3>(), record.state());

    EXPECT_EQ(record.localDown(), file.get());
    record.localUp();
    ASSERT_NE(record.input(), nullptr);

    EXPECT_EQ(AllSlots(kp(), record.state()), fresh);
    kp().streamSection(0, record.state());
    EXPECT_EQ(trace.lines(), Lines{});
}

TEST_F(ModuleTest, UserWordsReachEveryRoutineCall) {
    // Two records with their own listeners: each call reaches the listener
    // of its own record only.
    MemoryHostFile fileA("");
    MemoryHostFile fileB("");
    OpenRecord a(kp(), fileA.get());
    OpenRecord b(kp(), fileB.get());
    TraceRenderer traceA;
    TraceRenderer traceB;
    host::Dispatch traceADispatch(traceA);
    traceADispatch.install(kp(), a.state());
    host::Dispatch traceBDispatch(traceB);
    traceBDispatch.install(kp(), b.state());

    // Two calls on one record and one on the other make the traces differ in length, so swapped or
    // shared listeners cannot pass.
    kp().streamSection(0, a.state());
    kp().streamSection(0, a.state());
    kp().streamSection(0, b.state());

    EXPECT_EQ(traceA.lines(), (Lines{"SoSectionType 0", "SoSectionType 0"}));
    EXPECT_EQ(traceB.lines(), (Lines{"SoSectionType 0"}));
}

// ---------------------------------------------------------------------------
// Information requests

std::vector<std::uint8_t> U16(std::uint16_t value) {
    // The answers are numbers in the machine's own byte order: 44 becomes the bytes 2C 00 on a
    // little-endian machine.
    std::vector<std::uint8_t> bytes(2);
    testing::PutU16(bytes, 0, value);
    return bytes;
}

std::vector<std::uint8_t> U32(std::uint32_t value) {
    std::vector<std::uint8_t> bytes(4);
    testing::PutU32(bytes, 0, value);
    return bytes;
}

struct InfoCase {
    std::uint32_t request;
    std::vector<std::uint8_t> answer;  // exactly the bytes written
};

void PrintTo(const InfoCase& c, std::ostream* os) {
    *os << "request " << c.request;
}

class InfoTest : public ModuleTestWithParam<InfoCase> {};

// Comparing all 16 bytes checks the width of the answer as well as its value: a two-byte answer
// has to leave the other 14 bytes at 0xCD.
TEST_P(InfoTest, WritesExactlyItsAnswer) {
    const InfoCase& c = GetParam();
    std::vector<std::uint8_t> out(16, kUntouched);
    const std::uint32_t result = kp().getInfo(out.data(), c.request);
    EXPECT_EQ(result, 1u);
    std::vector<std::uint8_t> expected(16, kUntouched);
    std::copy(c.answer.begin(), c.answer.end(), expected.begin());
    EXPECT_EQ(out, expected);
}

// 0x10001 is answered like request 1 and 0xFFFF0006 like request 6. The byte order answer reads 78
// 56 34 12 on a little-endian machine, so its bytes tell the two orders apart.
INSTANTIATE_TEST_SUITE_P(Requests, InfoTest,
                         ::testing::Values(InfoCase{KP_INFO_SAVED_PREFIX_SIZE, U16(44)},
                                           InfoCase{KP_INFO_ROUTINE_SLOTS_OFFSET, U16(1088)},
                                           InfoCase{KP_INFO_FIXED_3, U16(80)}, InfoCase{KP_INFO_FIXED_4, U16(400)},
                                           InfoCase{KP_INFO_FIXED_5, U16(440)},
                                           InfoCase{KP_INFO_FORMAT_COUNT, U16(1)},
                                           InfoCase{KP_INFO_FORMAT_CODES, U16(1024)},
                                           InfoCase{KP_INFO_ZERO_10, U16(0)}, InfoCase{KP_INFO_ZERO_11, U16(0)},
                                           InfoCase{KP_INFO_BYTE_ORDER, U32(0x12345678)},
                                           // only the low 16 bits of the request count
                                           InfoCase{0x10001, U16(44)}, InfoCase{0xFFFF0006, U16(1)}));

// The low half of 0x10000 is 0 and that of 0x1000D is 13, so both fall outside the range just like
// the plain numbers. A refused request returns 0, where an answered one returns 1.
TEST_F(ModuleTest, InfoRequestsOutsideTheRangeWriteNothing) {
    for (std::uint32_t request : {0u, 13u, 14u, 100u, 0xFFFFu, 0x10000u, 0x1000Du}) {
        std::vector<std::uint8_t> out(16, kUntouched);
        EXPECT_EQ(kp().getInfo(out.data(), request), 0u) << request;
        EXPECT_EQ(out, std::vector<std::uint8_t>(16, kUntouched)) << request;
    }
}

// The length does not count the closing zero. For length 11 the text fills bytes 0 to 10, byte 11
// must be zero, and bytes 12 to 15 must be untouched.
std::string InfoText(const Entries& kp, std::uint32_t request, std::size_t length) {
    std::vector<std::uint8_t> out(16, kUntouched);
    EXPECT_EQ(kp.getInfo(out.data(), request), 1u);
    EXPECT_EQ(out[length], 0) << "the text ends with a zero byte";
    EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(length) + 1, out.end(),
                            [](std::uint8_t b) { return b == kUntouched; }));
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length)};
}

TEST_F(ModuleTest, BuildDateAndTimeHaveTheirForms) {
    // The values change with each build, so only the form is checked. The day's first character
    // may be a blank, because the compiler's date macro pads days below 10 that way, which keeps
    // the length at 11.
    const std::string date = InfoText(kp(), KP_INFO_BUILD_DATE, 11);
    EXPECT_TRUE(std::regex_match(date, std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 0-3][0-9] "
                                                  "[0-9]{4}")))
        << date;
    const std::string time = InfoText(kp(), KP_INFO_BUILD_TIME, 8);
    EXPECT_TRUE(std::regex_match(time, std::regex("([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]"))) << time;
}

TEST_F(ModuleTest, SlotsBeginWhereRequestTwoSays) {
    MemoryHostFile file("");
    OpenRecord record(kp(), file.get());
    ASSERT_NE(record.input(), nullptr);
    const std::size_t offset = SlotsOffset(kp());
    // Three different routines in the first, a middle and the last slot fix both the start and the
    // spacing: a wrong offset misplaces slot 1, and a wrong spacing misplaces slots 26 and 65.
    const auto routines = std::array{ProbeProc<11>(), ProbeProc<12>(), ProbeProc<13>()};
    const std::array<std::size_t, 3> slots = {1, 26, 65};
    for (std::size_t i = 0; i < slots.size(); ++i) {
        kp().setSoRtn(static_cast<std::uint32_t>(slots[i]), routines[i], record.state());
    }
    for (std::size_t i = 0; i < slots.size(); ++i) {
        KpProc stored = nullptr;
        std::memcpy(&stored, RecordBytes(record.state()) + offset + (slots[i] - 1) * sizeof(KpProc), sizeof stored);
        EXPECT_EQ(stored, routines[i]) << "slot " << slots[i];
    }
}

// ---------------------------------------------------------------------------
// Opening a document

TEST_F(ModuleTest, StreamOpenWritesTheFirstFourteenBytesOfFileInfo) {
    MemoryHostFile file("");
    OpenRecord record(kp(), file.get());
    std::vector<std::uint8_t> info(32, kUntouched);
    // The first three arguments are arbitrary here and zero in the second call below, yet the
    // answer must be the same.
    EXPECT_EQ(KP_LOW16(kp().streamOpen(0x11111111, 0x22222222, 0x33333333, info.data(), record.state())), KP_OK);

    // Two numbers of 2 bytes and a name of 10 bytes make 14; the remaining 18 bytes must keep
    // their filling.
    std::vector<std::uint8_t> expected(32, kUntouched);
    testing::PutU16(expected, 0, 120);
    testing::PutU16(expected, 2, 1);
    // Nine letters and the closing zero fill the array, so copying its full size brings the
    // terminator along.
    const char name[10] = "TotalWord";
    std::memcpy(expected.data() + 4, name, sizeof name);
    EXPECT_EQ(info, expected);

    // The same answer is read through the struct, which shows that its fields lie where the byte
    // image above puts them.
    FileInfo typed{};
    kp().streamOpen(0, 0, 0, &typed, record.state());
    EXPECT_EQ(typed.infoValue, 120);
    EXPECT_EQ(typed.formatCount, 1);
    EXPECT_STREQ(typed.formatName, "TotalWord");
}

TEST_F(ModuleTest, StreamOpenSetsTheDocumentDefaults) {
    MemoryHostFile file("");
    OpenRecord record(kp(), file.get());
    FileInfo info{};
    kp().streamOpen(0, 0, 0, &info, record.state());
    EXPECT_EQ(GetPrefix(kp(), record.state()), DefaultPrefix());
}

TEST_F(ModuleTest, StreamOpenTouchesNeitherFileNorRoutines) {
    MemoryHostFile file("some text", 3);
    OpenRecord record(kp(), file.get());
    TraceRenderer trace;
    host::Dispatch traceDispatch(trace);
    traceDispatch.install(kp(), record.state());
    // Taken after install, so the comparison covers the trace's routines and not just the
    // do-nothing ones.
    const std::vector<KpProc> slots = AllSlots(kp(), record.state());
    FileInfo info{};
    kp().streamOpen(0, 0, 0, &info, record.state());
    EXPECT_EQ(AllSlots(kp(), record.state()), slots);
    EXPECT_EQ(file.stats().operations(), 0u);
    EXPECT_EQ(trace.lines(), Lines{});
}

TEST_F(ModuleTest, SecondStreamOpenResetsTheDefaultsAndKeepsTheRoutines) {
    MemoryHostFile file("");
    OpenRecord record(kp(), file.get());
    TraceRenderer trace;
    host::Dispatch traceDispatch(trace);
    traceDispatch.install(kp(), record.state());
    FileInfo info{};
    kp().streamOpen(0, 0, 0, &info, record.state());
    // Every field of the prefix changed; the bytes between and after the
    // fields stay zero, as in every prefix the filter hands out.
    std::vector<std::uint8_t> scrambled(KP_SAVED_PREFIX_SIZE, 0);
    // Byte 25 is the gap between fields, and bytes 37 to 43 are the rest of the 44. Byte 0 becomes
    // 0x5A, and byte 1 becomes 0x5A ^ 0x0D = 0x57.
    for (std::size_t i = 0; i < 37; ++i) {
        if (i != 25) {
            scrambled[i] = static_cast<std::uint8_t>(0x5A ^ (i * 13));
        }
    }
    kp().setData(scrambled.data(), record.state());
    // Without this check the test could pass on a prefix that had never changed from its defaults.
    ASSERT_EQ(GetPrefix(kp(), record.state()), scrambled);

    kp().streamOpen(0, 0, 0, &info, record.state());
    EXPECT_EQ(GetPrefix(kp(), record.state()), DefaultPrefix());
    kp().streamSection(0, record.state());
    EXPECT_EQ(trace.lines(), (Lines{"SoSectionType 0"}));
}

TEST_F(ModuleTest, StreamSectionAnnouncesSectionTypeZero) {
    MemoryHostFile file("");
    OpenRecord record(kp(), file.get());
    TraceRenderer trace;
    host::Dispatch traceDispatch(trace);
    traceDispatch.install(kp(), record.state());
    FileInfo info{};
    kp().streamOpen(0, 0, 0, &info, record.state());
    // The section number passed in is arbitrary, and the announcement must say 0 regardless.
    EXPECT_EQ(KP_LOW16(kp().streamSection(0xDEADBEEF, record.state())), KP_OK);
    EXPECT_EQ(trace.lines(), (Lines{"SoSectionType 0"}));
    EXPECT_EQ(file.stats().operations(), 0u);
}

// ---------------------------------------------------------------------------
// The saved prefix

TEST_F(ModuleTest, SetDataThenGetDataGivesTheSameBytes) {
    MemoryHostFile file("");
    OpenRecord record(kp(), file.get());
    FileInfo info{};
    kp().streamOpen(0, 0, 0, &info, record.state());
    const std::vector<std::uint8_t> before = RecordImage(kp(), record.state());

    // Unlike the scrambled prefix above, this one also fills the bytes outside the fields: byte 25
    // gets 25 * 7 + 3 = 178. So the prefix has to survive as a block of bytes and not merely field
    // by field.
    std::vector<std::uint8_t> area(KP_SAVED_PREFIX_SIZE);
    for (std::size_t i = 0; i < area.size(); ++i) {
        area[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    kp().setData(area.data(), record.state());

    EXPECT_EQ(GetPrefix(kp(), record.state()), area);
    // Only the prefix changed.
    const std::vector<std::uint8_t> after = RecordImage(kp(), record.state());
    // The prefix lies at the very start of the record, so everything behind it, the routine slots
    // included, must equal the image taken before setData.
    EXPECT_TRUE(std::equal(before.begin() + KP_SAVED_PREFIX_SIZE, before.end(), after.begin() + KP_SAVED_PREFIX_SIZE));
    EXPECT_TRUE(std::equal(area.begin(), area.end(), after.begin()));
}

// ---------------------------------------------------------------------------
// Giving the file back

TEST_F(ModuleTest, LocalDownHandsBackTheFileUntouched) {
    char path[] = "/tmp/totalword-frame-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // The file loses its name at once but stays usable through the descriptor, so nothing is left
    // in /tmp even when an assertion ends the test early.
    unlink(path);
    ASSERT_EQ(write(fd, "0123456789", 10), 10);
    {
        host::FdHostFile file(fd);
        // After the write the position is 10. Moving it to 7, neither the start nor the end, makes
        // any later read or seek visible.
        ASSERT_TRUE(file.setPosition(7));
        FilterState* state = kp().allocProc();
        ASSERT_NE(state, nullptr);
        InputBuffer* input = nullptr;
        kp().localUp(file.get(), &input, state);
        ASSERT_NE(input, nullptr);
        HostFile* back = nullptr;
        kp().localDown(input, &back);
        kp().freeProc(state);

        EXPECT_EQ(back, file.get());
        // The setPosition call above is not counted in these statistics, so 0 means that the
        // module neither read nor moved the file.
        EXPECT_EQ(file.stats().operations(), 0u);
    }
    // By now the host file object is gone as well, so this covers both it and the module; neither
    // may close the descriptor.
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the descriptor is still open";
    // The position is asked from the system itself and not from the host file's own record of it.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 7);
    close(fd);
}

TEST_F(ModuleTest, EachInputBufferHandsBackItsOwnFile) {
    MemoryHostFile first("a");
    MemoryHostFile second("b", 100);
    OpenRecord a(kp(), first.get());
    OpenRecord b(kp(), second.get());
    ASSERT_NE(a.input(), nullptr);
    ASSERT_NE(b.input(), nullptr);
    EXPECT_NE(a.input(), b.input());
    // The buffer made last goes down first, so an answer that followed the order of creation would
    // give the wrong file. Each localDown clears the pointer, which leaves the destructors only
    // the records to free.
    EXPECT_EQ(b.localDown(), second.get());
    EXPECT_EQ(a.localDown(), first.get());
    EXPECT_EQ(second.position(), 100u);
    EXPECT_EQ(first.stats().operations() + second.stats().operations(), 0u);
}

}  // namespace
}  // namespace totalword
