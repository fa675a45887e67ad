/*
 * totalword.h: the whole contract between the TotalWord reading filter
 * (libtotalword.so) and a host that loads it.
 *
 * Plain C; compiles as C99 and as C++.
 *
 * Calling order, per document:
 *   KpGetRtns once after loading (KpGetInfo may be called at any time);
 *   KpAllocProc; KpLocalUp with the host's open file; KpSetSoRtn for each
 *   routine and KpSetUser; KpStreamOpen; KpStreamSection; KpStreamRead,
 *   once per chunk, until it has sent SoBreak kind 2; KpLocalDown;
 *   KpFreeProc.
 * To remember a chunk boundary between two reads: KpStreamTell, then
 * KpGetData into a KP_SAVED_PREFIX_SIZE-byte area. To return to it:
 * KpSetData from that area, KpStreamSeek, then KpStreamRead.
 *
 * The filter trusts its arguments and the calling order. Arguments and
 * results marked 16-bit travel in 32-bit positions; only their low 16 bits
 * count. Results: 0 success (or a chunk stopped), 0xFFFF failure or end of
 * input. Calls for one document must not overlap; a host routine must not
 * call back into the filter for the same document. Distinct documents share
 * nothing and may be read side by side on different threads.
 */
#ifndef TOTALWORD_TOTALWORD_H
#define TOTALWORD_TOTALWORD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(TOTALWORD_BUILDING_MODULE) && defined(__GNUC__)
#define KP_EXPORT __attribute__((visibility("default")))
#else
#define KP_EXPORT
#endif

/* The generic routine reference held in the routine table and routine slots. */
typedef void (*KpProc)(void);

/* Per-document records owned by the filter; opaque to hosts. */
typedef struct FilterState FilterState;
typedef struct InputBuffer InputBuffer;

/*
 * The host's open file. A host may embed it as the first member of a record
 * of its own: the filter passes the HostFile itself as the first argument of
 * every operation. Result 0 means success.
 */
typedef struct HostFile HostFile;
struct HostFile {
    KpProc reserved1; /* never called */
    /* Deliver up to size bytes at dest, store how many in *count
       (0 only at the end of the file) and advance the file position. */
    uint32_t (*read)(HostFile* file, void* dest, uint32_t size, uint32_t* count);
    KpProc reserved3; /* never called */
    /* origin 0: offset from the start of the file; origin 2: from its end. */
    uint32_t (*seek)(HostFile* file, uint32_t origin, uint32_t offset);
    /* Store the current file position in *position. */
    uint32_t (*tell)(HostFile* file, uint32_t* position);
};

/* The tab stop record handed to SoTabStop; valid only during that call. */
typedef struct TabRecord {
    uint16_t tabType;     /* 1 left, 2 right, 3 centre, 4 decimal */
    uint16_t alignChar;   /* ',' or '.' for type 4, else 0 */
    uint16_t reserved4;   /* always 0 */
    uint16_t reserved6;   /* always 0 */
    int32_t tabPosition;  /* twips */
} TabRecord;

/* What KpStreamOpen writes into the host's FileInfo (the first 14 bytes). */
typedef struct FileInfo {
    uint16_t infoValue;      /* 120 */
    uint16_t formatCount;    /* 1 */
    char formatName[10];     /* "TotalWord" and a zero byte */
} FileInfo;

enum {
    KP_SAVED_PREFIX_SIZE = 44,
    KP_ROUTINE_TABLE_SIZE = 19, /* positions 0 to 18 */
    KP_ROUTINE_SLOT_COUNT = 65, /* slots 1 to 65 */
    KP_FORMAT_CODE = 1024
};

/* Positions of the routine table that KpGetRtns fills. */
enum {
    KP_RTN_STREAM_OPEN = 0,
    KP_RTN_STREAM_SECTION = 1,
    KP_RTN_STREAM_READ = 2,
    KP_RTN_STREAM_TELL = 3,
    KP_RTN_STREAM_SEEK = 4,
    KP_RTN_GET_INFO = 5,
    KP_RTN_GET_DATA = 6,
    KP_RTN_SET_DATA = 7,
    KP_RTN_LOCAL_UP = 8,
    KP_RTN_LOCAL_DOWN = 9,
    KP_RTN_ALLOC_PROC = 10,
    KP_RTN_FREE_PROC = 11,
    KP_RTN_SET_USER = 12,
    KP_RTN_SET_SO_RTN = 13,
    KP_RTN_STREAM_CLOSE = 14,
    KP_RTN_STREAM_READ_RECORD = 17,
    KP_RTN_DO_SPECIAL = 18
};

/* Host routine slots the filter calls. */
enum {
    SO_EMIT_CHAR = 1,
    SO_EMIT_CHAR_TYPED = 2,
    SO_EMIT_SPECIAL = 3,
    SO_CHAR_ATTR = 4,
    SO_PARA_ALIGN = 6,
    SO_PARA_INDENTS = 7,
    SO_TABS_BEGIN = 8,
    SO_TABS_END = 9,
    SO_TAB_STOP = 10,
    SO_PARA_MARGINS = 11,
    SO_BREAK = 13,
    SO_SECTION_TYPE = 26,
    SO_FONT_SIZE = 44,
    SO_PARA_SPACING = 46
};

/* SoBreak kinds; an answer of 1 to kind 1 ends the chunk. */
enum { SO_BREAK_PARAGRAPH = 1, SO_BREAK_END_OF_DOCUMENT = 2 };

/*
 * Host routine types. Each takes the arguments listed, then the two user
 * words of KpSetUser. Only the answer of SoBreak is used. Install a routine
 * with KpSetSoRtn(slot, (KpProc)routine, state); the filter calls each slot
 * through its own type below. A slot the host leaves empty (or sets to null)
 * holds the filter's own no-op of that slot's type: it does nothing and
 * answers 0. Hosts never call slots themselves.
 */
typedef uint32_t (*SoEmitCharProc)(uint32_t character16, uint32_t user1, uint32_t user2);
typedef uint32_t (*SoEmitCharTypedProc)(uint32_t character16, uint32_t type, uint32_t user1, uint32_t user2);
typedef uint32_t (*SoEmitSpecialProc)(uint32_t code, uint32_t subcode, uint32_t user1, uint32_t user2);
typedef uint32_t (*SoCharAttrProc)(uint32_t attribute, uint32_t on, uint32_t user1, uint32_t user2);
typedef uint32_t (*SoParaAlignProc)(uint32_t alignment16, uint32_t user1, uint32_t user2);
typedef uint32_t (*SoParaIndentsProc)(int32_t left, int32_t right, int32_t firstLine, uint32_t user1, uint32_t user2);
typedef uint32_t (*SoTabsBeginProc)(uint32_t user1, uint32_t user2);
typedef uint32_t (*SoTabsEndProc)(uint32_t user1, uint32_t user2);
typedef uint32_t (*SoTabStopProc)(const TabRecord* tab, uint32_t user1, uint32_t user2);
typedef uint32_t (*SoParaMarginsProc)(uint32_t left, uint32_t right, uint32_t user1, uint32_t user2);
typedef uint32_t (*SoBreakProc)(uint32_t kind, uint32_t zero, uint32_t user1, uint32_t user2);
typedef uint32_t (*SoSectionTypeProc)(uint32_t type, uint32_t user1, uint32_t user2);
typedef uint32_t (*SoFontSizeProc)(uint32_t size16, uint32_t user1, uint32_t user2);
typedef uint32_t (*SoParaSpacingProc)(uint32_t mode, uint32_t height, uint32_t zero1, uint32_t zero2, uint32_t user1,
                                      uint32_t user2);

/* Entry points. The 16-bit results are 0 or 0xFFFF. */
KP_EXPORT uint32_t KpGetRtns(KpProc* table, uint32_t count16);
KP_EXPORT FilterState* KpAllocProc(void);
KP_EXPORT void KpFreeProc(FilterState* state);
KP_EXPORT void KpLocalUp(HostFile* hostFile, InputBuffer** inputOut, FilterState* state);
KP_EXPORT void KpLocalDown(InputBuffer* input, HostFile** hostFileOut);
KP_EXPORT void KpSetSoRtn(uint32_t slot16, KpProc routine, FilterState* state);
KP_EXPORT void KpSetUser(uint32_t userWord1, uint32_t userWord2, FilterState* state);
KP_EXPORT uint32_t KpStreamOpen(uint32_t arg1, uint32_t arg2, uint32_t arg3, void* fileInfo, FilterState* state);
KP_EXPORT uint32_t KpStreamSection(uint32_t arg1, FilterState* state);
KP_EXPORT uint32_t KpStreamRead(InputBuffer* input, FilterState* state);
KP_EXPORT uint32_t KpStreamTell(InputBuffer* input, FilterState* state);
KP_EXPORT uint32_t KpStreamSeek(InputBuffer* input, FilterState* state);
/* Requests 1 to 12 write their answer (at most 12 bytes) and return 1;
   others write nothing and return 0. */
KP_EXPORT uint32_t KpGetInfo(void* out, uint32_t request16);
KP_EXPORT void KpGetData(void* saveArea, FilterState* state);
KP_EXPORT void KpSetData(const void* saveArea, FilterState* state);
KP_EXPORT void KpStreamClose(void);
KP_EXPORT void KpStreamReadRecord(void);
KP_EXPORT void KpDoSpecial(void);
KP_EXPORT void KpGetSectionData(void);
KP_EXPORT void KpSetSectionData(void);

/* Types of the entry points as they come out of the routine table. */
typedef uint32_t (*KpGetRtnsProc)(KpProc* table, uint32_t count16);
typedef FilterState* (*KpAllocProcProc)(void);
typedef void (*KpFreeProcProc)(FilterState* state);
typedef void (*KpLocalUpProc)(HostFile* hostFile, InputBuffer** inputOut, FilterState* state);
typedef void (*KpLocalDownProc)(InputBuffer* input, HostFile** hostFileOut);
typedef void (*KpSetSoRtnProc)(uint32_t slot16, KpProc routine, FilterState* state);
typedef void (*KpSetUserProc)(uint32_t userWord1, uint32_t userWord2, FilterState* state);
typedef uint32_t (*KpStreamOpenProc)(uint32_t, uint32_t, uint32_t, void* fileInfo, FilterState* state);
typedef uint32_t (*KpStreamSectionProc)(uint32_t, FilterState* state);
typedef uint32_t (*KpStreamProc)(InputBuffer* input, FilterState* state);
typedef uint32_t (*KpGetInfoProc)(void* out, uint32_t request16);
typedef void (*KpGetDataProc)(void* saveArea, FilterState* state);
typedef void (*KpSetDataProc)(const void* saveArea, FilterState* state);
typedef void (*KpVoidProc)(void);

#ifdef __cplusplus
}
#endif

#endif /* TOTALWORD_TOTALWORD_H */
