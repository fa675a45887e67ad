// The exported entry points (all but KpStreamRead, which is the chunk
// reader) and the routine table they are handed out through.
#include <cstdlib>
#include <cstring>

#include "filter/filter_state.h"
#include "filter/host_routines.h"
#include "filter/input_buffer.h"
#include "layouts/layout_index.h"

namespace totalword {
namespace {

struct FormatEntry {
    std::uint16_t code;
    // Room for nine characters and a zero byte, just what "TotalWord" needs.
    char name[10];
};

constexpr FormatEntry kFormatTable[] = {{KP_FORMAT_CODE, "TotalWord"}};
constexpr std::uint16_t kFormatCount = sizeof kFormatTable / sizeof kFormatTable[0];

// The compiler's own build stamp: it honours SOURCE_DATE_EPOCH, so builds
// stay reproducible.
constexpr char kBuildDate[12] = __DATE__;
constexpr char kBuildTime[9] = __TIME__;

// Goes through memcpy so that `out` may have any alignment, as with the format codes written at
// computed offsets below.
template <typename T>
void WriteValue(void* out, T value) {
    std::memcpy(out, &value, sizeof value);
}

// Erases the signature so that unlike entry points fit one table; a call is valid only after
// casting back to the real one.
template <typename Entry>
KpProc AsProc(Entry entry) {
    return reinterpret_cast<KpProc>(entry);
}

}  // namespace
}  // namespace totalword

using namespace totalword;

extern "C" {

uint32_t KpGetRtns(KpProc* table, uint32_t count16) {
    // The upper half of `count16` is dropped, so 0x10000 counts as 0 and nothing is written.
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
    const std::uint16_t last = count >= KP_ROUTINE_TABLE_SIZE ? KP_ROUTINE_TABLE_SIZE : (count < 18 ? count : 18);
    // Null entries at positions 15 and 16 are copied like the others, which clears whatever the
    // caller's table held there.
    for (std::uint16_t i = 0; i < last; ++i) table[i] = entries[i];
    return 0;
}

// The caller owns the block and gives it back through KpFreeProc. The memory is zeroed, but
// KpLocalUp and KpStreamOpen still have to run before a read.
FilterState* KpAllocProc(void) {
    return static_cast<FilterState*>(std::calloc(1, sizeof(FilterState)));
}

// Null is allowed, as for free. The input buffer is not part of this block; KpLocalDown releases
// it.
void KpFreeProc(FilterState* state) {
    std::free(state);
}

void KpLocalUp(HostFile* hostFile, InputBuffer** inputOut, FilterState* state) {
    *inputOut = CreateInputBuffer(hostFile);
    // Every slot gets a callable routine, so a host may set only those it wants. Slot numbers
    // start at 1 and array indexes at 0.
    for (std::int16_t slot = 1; slot <= KP_ROUTINE_SLOT_COUNT; ++slot) state->routines[slot - 1] = NoOpRoutine(slot);
}

// The buffer is gone after this call, so `input` must not be used again.
void KpLocalDown(InputBuffer* input, HostFile** hostFileOut) {
    *hostFileOut = ReleaseInputBuffer(input);
}

void KpSetSoRtn(uint32_t slot16, KpProc routine, FilterState* state) {
    const auto slot = static_cast<std::int16_t>(slot16);
    // A slot out of range is ignored without any answer to the caller.
    if (slot < 1 || slot > KP_ROUTINE_SLOT_COUNT) return;
    state->routines[slot - 1] = routine != nullptr ? routine : NoOpRoutine(slot);
}

// Both words are passed back to the host with each routine call. EmitTextRun loads them once per
// text run, so a change made during a run shows only after it.
void KpSetUser(uint32_t userWord1, uint32_t userWord2, FilterState* state) {
    state->userWord1 = userWord1;
    state->userWord2 = userWord2;
}

uint32_t KpStreamOpen(uint32_t, uint32_t, uint32_t, void* fileInfo, FilterState* state) {
    auto* info = static_cast<unsigned char*>(fileInfo);
    WriteValue<std::uint16_t>(info + 0, 120);
    // Has to agree with kFormatCount, which KpGetInfo answers for the same table.
    WriteValue<std::uint16_t>(info + 2, 1);
    std::memcpy(info + 4, kFormatTable[0].name, sizeof kFormatTable[0].name);
    // Resets the state for a new document, so values restored with KpSetData must be put in after
    // this call, not before.
    SetDocumentDefaults(*state);
    return 0;
}

uint32_t KpStreamSection(uint32_t, FilterState* state) {
    SoSectionType(*state, 0);
    return 0;
}

uint32_t KpStreamTell(InputBuffer* input, FilterState* state) {
    state->chunkStart = Tell(input);
    return 0;
}

uint32_t KpStreamSeek(InputBuffer* input, FilterState* state) {
    // Comes before the seek because finding the layout may itself move the input; in the other
    // order reading could resume at the wrong byte.
    EnsureLayoutWindow(input, *state, state->layoutIndex);
    Seek(input, state->chunkStart, 0);
    return 0;
}

uint32_t KpGetInfo(void* out, uint32_t request16) {
    switch (static_cast<std::uint16_t>(request16)) {
        case 1: WriteValue<std::uint16_t>(out, kSavedPrefixSize); break;
        // The offset of slot 1 within FilterState, cut to 16 bits; it shifts when fields ahead of
        // `routines` change.
        case 2: WriteValue<std::uint16_t>(out, offsetof(FilterState, routines)); break;
        case 3: WriteValue<std::uint16_t>(out, 80); break;
        case 4: WriteValue<std::uint16_t>(out, 400); break;
        case 5: WriteValue<std::uint16_t>(out, 440); break;
        case 6: WriteValue<std::uint16_t>(out, kFormatCount); break;
        // Two bytes per format are written, so the caller's room has to match the count from
        // request 6.
        case 7:
            for (std::uint16_t i = 0; i < kFormatCount; ++i)
                WriteValue<std::uint16_t>(static_cast<unsigned char*>(out) + 2 * i, kFormatTable[i].code);
            break;
        case 8: std::memcpy(out, kBuildDate, sizeof kBuildDate); break;
        case 9: std::memcpy(out, kBuildTime, sizeof kBuildTime); break;
        case 10: WriteValue<std::uint16_t>(out, 0); break;
        case 11: WriteValue<std::uint16_t>(out, 0); break;
        // Stored in native order: a little-endian machine leaves the bytes 78 56 34 12, a
        // big-endian one 12 34 56 78.
        case 12: WriteValue<std::uint32_t>(out, 0x12345678); break;
        default: return 0;
    }
    return 1;
}

// `saveArea` needs room for kSavedPrefixSize bytes, the size request 1 answers. Fields beyond that
// prefix are not saved.
void KpGetData(void* saveArea, FilterState* state) {
    std::memcpy(saveArea, state, kSavedPrefixSize);
}

void KpSetData(const void* saveArea, FilterState* state) {
    std::memcpy(state, saveArea, kSavedPrefixSize);
}

void KpStreamClose(void) {}
void KpStreamReadRecord(void) {}
void KpDoSpecial(void) {}
// This one and KpSetSectionData are exported but have no place in the KpGetRtns table.
void KpGetSectionData(void) {}
void KpSetSectionData(void) {}

}  // extern "C"
