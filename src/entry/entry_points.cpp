// The module's top floor: every exported entry point and the routine table
// they are handed out through. The floors below (body/, layouts/, dotcmd/,
// filter/) export nothing and never include this one.
#include <cstring>

#include "body/chunk_reader.h"
#include "entry/live_records.h"
#include "filter/filter_state.h"
#include "filter/host_routines.h"
#include "filter/input_buffer.h"
#include "layouts/layout_index.h"

namespace totalword {
namespace {

struct FormatEntry {
    std::uint16_t code;
    // "TotalWord" is nine characters plus the closing zero byte, which fills the array exactly; a
    // longer name would not compile.
    char name[10];
};

constexpr FormatEntry kFormatTable[] = {{KP_FORMAT_CODE, "TotalWord"}};
constexpr std::uint16_t kFormatCount = sizeof kFormatTable / sizeof kFormatTable[0];
static_assert(kFormatCount == KP_FORMAT_COUNT);

// The compiler's own build stamp: it honours SOURCE_DATE_EPOCH, so builds
// stay reproducible.
constexpr char kBuildDate[12] = __DATE__;
constexpr char kBuildTime[9] = __TIME__;

// Copying bytes instead of storing through a cast pointer means `out` needs no alignment. The
// caller must provide sizeof(T) bytes, which are filled in the machine's own byte order.
template <typename T>
void WriteValue(void* out, T value) {
    std::memcpy(out, &value, sizeof value);
}

// The table has one pointer type for entry points of differing signatures, so each pointer must be
// cast back to its real signature before it is called.
template <typename Entry>
KpProc AsProc(Entry entry) {
    return reinterpret_cast<KpProc>(entry);
}

}  // namespace
}  // namespace totalword

using namespace totalword;

extern "C" {

uint32_t KpGetRtns(KpProc* table, uint32_t count16) {
    // Only the low 16 bits count: 0x10002 asks for 2 entries.
    const std::uint16_t count = static_cast<std::uint16_t>(count16);
    const KpProc entries[KP_ROUTINE_TABLE_SIZE] = {
        AsProc(&KpStreamOpen), AsProc(&KpStreamSection), AsProc(&KpStreamRead), AsProc(&KpStreamTell),
        AsProc(&KpStreamSeek), AsProc(&KpGetInfo),       AsProc(&KpGetData),    AsProc(&KpSetData),
        AsProc(&KpLocalUp),    AsProc(&KpLocalDown),     AsProc(&KpAllocProc),  AsProc(&KpFreeProc),
        AsProc(&KpSetUser),    AsProc(&KpSetSoRtn),      AsProc(&KpStreamClose), nullptr,
        nullptr,               AsProc(&KpStreamReadRecord), AsProc(&KpDoSpecial),
    };
    // Positions 0 to 17 always belong to the table, 18 only to a table of 19
    // or more; a smaller table is never written past its end.
    constexpr std::uint16_t kTableSize = KP_ROUTINE_TABLE_SIZE;
    constexpr std::uint16_t kLastPosition = KP_RTN_DO_SPECIAL;
    // A count of 5 copies 5 entries, 18 copies 18, and both 19 and 30 copy 19. Positions 15 and 16
    // are copied as null, so they must not be called.
    const std::uint16_t last = count >= kTableSize ? kTableSize : (count < kLastPosition ? count : kLastPosition);
    for (std::uint16_t i = 0; i < last; ++i) table[i] = entries[i];
    return KP_OK;
}

FilterState* KpAllocProc(void) {
    return AllocateLiveRecord();
}

// A reference KpAllocProc did not hand out, or one already released, does
// nothing (null included).
void KpFreeProc(FilterState* state) {
    ReleaseLiveRecord(state);
}

// Resets every slot to a no-op, so it has to run before KpSetSoRtn or it would drop the routines
// already set.
void KpLocalUp(HostFile* hostFile, InputBuffer** inputOut, FilterState* state) {
    *inputOut = CreateInputBuffer(hostFile);
    for (std::int16_t slot = 1; slot <= KP_ROUTINE_SLOT_COUNT; ++slot) state->routines[slot - 1] = NoOpRoutine(slot);
}

void KpLocalDown(InputBuffer* input, HostFile** hostFileOut) {
    *hostFileOut = ReleaseInputBuffer(input);
}

void KpSetSoRtn(uint32_t slot16, KpProc routine, FilterState* state) {
    // The sign matters: 0xFFFF becomes -1 and is refused. Slots count from 1, so slot 1 is
    // routines[0].
    const auto slot = static_cast<std::int16_t>(slot16);
    if (slot < 1 || slot > KP_ROUTINE_SLOT_COUNT) return;
    // Null puts the no-op back, which keeps the slot callable; EmitTextRun calls its routine
    // without a null test.
    state->routines[slot - 1] = routine != nullptr ? routine : NoOpRoutine(slot);
}

void KpSetUser(uint32_t userWord1, uint32_t userWord2, FilterState* state) {
    state->userWord1 = userWord1;
    state->userWord2 = userWord2;
}

// Fills 14 bytes of `fileInfo`: two 16-bit values, then the ten-byte name with its zero byte. No
// input is read here; the first KpStreamRead does that.
uint32_t KpStreamOpen(uint32_t, uint32_t, uint32_t, void* fileInfo, FilterState* state) {
    auto* info = static_cast<unsigned char*>(fileInfo);
    WriteValue<std::uint16_t>(info + 0, KP_FILE_INFO_VALUE);
    WriteValue<std::uint16_t>(info + 2, kFormatCount);
    std::memcpy(info + 4, kFormatTable[0].name, sizeof kFormatTable[0].name);
    SetDocumentDefaults(*state);
    return KP_OK;
}

uint32_t KpStreamSection(uint32_t, FilterState* state) {
    SoSectionType(*state, 0);
    return KP_OK;
}

uint32_t KpStreamRead(InputBuffer* input, FilterState* state) {
    return ReadChunk(input, *state);
}

// The position is left in `chunkStart`, not answered; KpStreamSeek returns to it from there.
uint32_t KpStreamTell(InputBuffer* input, FilterState* state) {
    state->chunkStart = Tell(input);
    return KP_OK;
}

uint32_t KpStreamSeek(InputBuffer* input, FilterState* state) {
    // This may scan the input and move its position, so the seek to `chunkStart` has to come last.
    EnsureLayoutWindow(input, *state, state->layoutIndex);
    Seek(input, state->chunkStart, KP_SEEK_SET);
    return KP_OK;
}

// Answers 1 when `out` was written and 0 for an unknown request, which leaves `out` untouched. The
// room needed depends on the request: 2 bytes for most, 4 for the byte order, 12 for the date, 9
// for the time.
uint32_t KpGetInfo(void* out, uint32_t request16) {
    switch (static_cast<std::uint16_t>(request16)) {
        case KP_INFO_SAVED_PREFIX_SIZE: WriteValue<std::uint16_t>(out, KP_SAVED_PREFIX_SIZE); break;
        case KP_INFO_ROUTINE_SLOTS_OFFSET: WriteValue<std::uint16_t>(out, offsetof(FilterState, routines)); break;
        case KP_INFO_FIXED_3: WriteValue<std::uint16_t>(out, 80); break;
        case KP_INFO_FIXED_4: WriteValue<std::uint16_t>(out, 400); break;
        case KP_INFO_FIXED_5: WriteValue<std::uint16_t>(out, 440); break;
        case KP_INFO_FORMAT_COUNT: WriteValue<std::uint16_t>(out, kFormatCount); break;
        case KP_INFO_FORMAT_CODES:
            for (std::uint16_t i = 0; i < kFormatCount; ++i)
                WriteValue<std::uint16_t>(static_cast<unsigned char*>(out) + 2 * i, kFormatTable[i].code);
            break;
        case KP_INFO_BUILD_DATE: std::memcpy(out, kBuildDate, sizeof kBuildDate); break;
        case KP_INFO_BUILD_TIME: std::memcpy(out, kBuildTime, sizeof kBuildTime); break;
        case KP_INFO_ZERO_10: WriteValue<std::uint16_t>(out, 0); break;
        case KP_INFO_ZERO_11: WriteValue<std::uint16_t>(out, 0); break;
        case KP_INFO_BYTE_ORDER: WriteValue<std::uint32_t>(out, KP_BYTE_ORDER_MARK); break;
        default: return 0;
    }
    return 1;
}

void KpGetData(void* saveArea, FilterState* state) {
    std::memcpy(saveArea, state, KP_SAVED_PREFIX_SIZE);
}

// A raw copy of the leading bytes of FilterState, so reordering or resizing fields in that prefix
// changes the saved form. The input does not move until KpStreamSeek is called.
void KpSetData(const void* saveArea, FilterState* state) {
    std::memcpy(state, saveArea, KP_SAVED_PREFIX_SIZE);
}

// Releases nothing: the input buffer goes with KpLocalDown and the state with KpFreeProc.
void KpStreamClose(void) {}
void KpStreamReadRecord(void) {}
void KpDoSpecial(void) {}
void KpGetSectionData(void) {}
void KpSetSectionData(void) {}

}  // extern "C"
