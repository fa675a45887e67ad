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
 * count. Results: KP_OK success (or a chunk stopped), KP_END_OF_INPUT
 * failure or end of input. Calls for one document must not overlap; a host routine must not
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
    /* origin KP_SEEK_SET: offset from the start of the file; KP_SEEK_END:
       from its end. */
    uint32_t (*seek)(HostFile* file, uint32_t origin, uint32_t offset);
    /* Store the current file position in *position. */
    uint32_t (*tell)(HostFile* file, uint32_t* position);
};

/* The tab stop record handed to SoTabStop; valid only during that call. */
typedef struct TabRecord {
    uint16_t tabType;     /* SO_TAB_LEFT ... SO_TAB_DECIMAL */
    uint16_t alignChar;   /* ',' or '.' for SO_TAB_DECIMAL, else 0 */
    uint16_t reserved4;   /* always 0 */
    uint16_t reserved6;   /* always 0 */
    int32_t tabPosition;  /* twips */
} TabRecord;

/* A layout has at most this many tab stops: one tab list brings at most
   as many SoTabStop calls. */
enum { SO_TAB_STOP_LIMIT = 30 };

/* What KpStreamOpen writes into the host's FileInfo (the first 14 bytes). */
typedef struct FileInfo {
    uint16_t infoValue;      /* KP_FILE_INFO_VALUE */
    uint16_t formatCount;    /* KP_FORMAT_COUNT */
    char formatName[10];     /* "TotalWord" and a zero byte */
} FileInfo;

enum {
    KP_SAVED_PREFIX_SIZE = 44,
    KP_ROUTINE_TABLE_SIZE = 19, /* positions 0 to 18 */
    KP_ROUTINE_SLOT_COUNT = 65, /* slots 1 to 65 */
    KP_ROUTINE_SLOTS_OFFSET = 1088, /* bytes of the state record before the slots */
    KP_FORMAT_CODE = 1024,
    KP_FORMAT_COUNT = 1,        /* entries of the module's format table */
    KP_FILE_INFO_VALUE = 120
};

/* The value of an argument or result marked 16-bit: its low 16 bits. */
#define KP_LOW16(value) ((uint16_t)((value) & 0xFFFFu))

/* Results of the entry points (their low 16 bits). KP_END_OF_INPUT also
   stands for a failure. A host file operation answers KP_OK on success. */
enum { KP_OK = 0, KP_END_OF_INPUT = 0xFFFF };

/* Seek origins. The host's seek is asked only for KP_SEEK_SET and
   KP_SEEK_END. */
enum { KP_SEEK_SET = 0, KP_SEEK_CURRENT = 1, KP_SEEK_END = 2 };

/*
 * KpGetInfo requests and what each answer means. The module answers every
 * request from 1 to 12 with a constant (8 and 9 with its build stamp).
 */
enum {
    KP_INFO_SAVED_PREFIX_SIZE = 1, /* u16: bytes of the saved position, KP_SAVED_PREFIX_SIZE */
    KP_INFO_ROUTINE_SLOTS_OFFSET = 2, /* u16: where the routine slots start in the state record */
    KP_INFO_FIXED_3 = 3,           /* u16 80: a fixed answer; the filter does not use it */
    KP_INFO_FIXED_4 = 4,           /* u16 400: a fixed answer; the filter does not use it */
    KP_INFO_FIXED_5 = 5,           /* u16 440: a fixed answer; the filter does not use it */
    KP_INFO_FORMAT_COUNT = 6,      /* u16: entries of the format table, KP_FORMAT_COUNT */
    KP_INFO_FORMAT_CODES = 7,      /* one u16 per format table entry: KP_FORMAT_CODE */
    KP_INFO_BUILD_DATE = 8,        /* 12 bytes: "Mmm dd yyyy" and a zero byte */
    KP_INFO_BUILD_TIME = 9,        /* 9 bytes: "hh:mm:ss" and a zero byte */
    KP_INFO_ZERO_10 = 10,          /* u16 0 */
    KP_INFO_ZERO_11 = 11,          /* u16 0 */
    KP_INFO_BYTE_ORDER = 12,       /* u32 KP_BYTE_ORDER_MARK: its bytes show the module's byte order */
    KP_INFO_FIRST = KP_INFO_SAVED_PREFIX_SIZE,
    KP_INFO_LAST = KP_INFO_BYTE_ORDER
};
#define KP_BYTE_ORDER_MARK 0x12345678u

/* Byte offsets of the fields of the saved position (KpGetData, KpSetData).
   The attribute flags are one byte each, 1 while that attribute is on. */
enum {
    KP_SAVED_CHUNK_START = 0,       /* u32: file position where the next chunk starts */
    KP_SAVED_FLAG_BOLD = 4,         /* u8: SO_ATTR_BOLD */
    KP_SAVED_FLAG_STRIKE = 5,       /* u8: SO_ATTR_STRIKE */
    KP_SAVED_FLAG_UNDERLINE = 6,    /* u8: SO_ATTR_UNDERLINE */
    KP_SAVED_FLAG_SUBSCRIPT = 7,    /* u8: SO_ATTR_SUBSCRIPT */
    KP_SAVED_FLAG_SUPERSCRIPT = 8,  /* u8: SO_ATTR_SUPERSCRIPT */
    KP_SAVED_FLAG_ITALIC = 9,       /* u8: SO_ATTR_ITALIC */
    KP_SAVED_LAYOUT_NUMBER = 10,    /* i16: the layout in force */
    KP_SAVED_LEFT_MARGIN = 12,      /* i32, twips */
    KP_SAVED_RIGHT_MARGIN = 16,     /* i32, twips */
    KP_SAVED_JUSTIFIED = 20,        /* i32: 1 while the layout justifies */
    KP_SAVED_PARA_ALIGN = 24,       /* u8: SO_ALIGN_LEFT or SO_ALIGN_JUSTIFIED */
    KP_SAVED_FONT_SIZE = 26,        /* u16 */
    KP_SAVED_LINE_HEIGHT = 28,      /* i32, twips */
    KP_SAVED_SPACING_FACTOR = 32,   /* i32: SO_SINGLE_SPACING is single spacing */
    KP_SAVED_AT_DOCUMENT_START = 36 /* u8: 1 until the first read */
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

/* SoBreak kinds; an answer of SO_BREAK_STOP to kind 1 ends the chunk. */
enum { SO_BREAK_PARAGRAPH = 1, SO_BREAK_END_OF_DOCUMENT = 2 };
enum { SO_BREAK_STOP = 1 };

/* The character type of SoEmitCharTyped: command text (dot command lines,
   layout switch lines), the only type the filter sends. */
enum { SO_CHAR_TYPE_COMMAND = 6 };

/* SoEmitSpecial: each special character is a (code, subcode) pair. The
   names give the conventional reading; what a host shows is its own. */
enum {
    SO_SPECIAL_TAB = 1, SO_SPECIAL_TAB_SUBCODE = 1,                 /* body byte 0x09 */
    SO_SPECIAL_HARD_HYPHEN = 3, SO_SPECIAL_HARD_HYPHEN_SUBCODE = 2, /* body byte 0x16: no line break here */
    SO_SPECIAL_PAGE_BREAK = 4, SO_SPECIAL_PAGE_BREAK_SUBCODE = 1,   /* a ..PAGE line */
    SO_SPECIAL_ZERO_BYTE = 6, SO_SPECIAL_ZERO_BYTE_SUBCODE = 1      /* body byte 0x00: shows nothing */
};

/* SoCharAttr attribute codes, switched on (1) and off (0); their
   conventional readings. Superscript and subscript are never on together. */
enum {
    SO_ATTR_BOLD = 2,        /* body byte 0x12 */
    SO_ATTR_UNDERLINE = 4,   /* body byte 0x1f */
    SO_ATTR_ITALIC = 8,      /* body byte 0x1d */
    SO_ATTR_SUPERSCRIPT = 10, /* body byte 0x19 */
    SO_ATTR_SUBSCRIPT = 11,  /* body byte 0x18 */
    SO_ATTR_STRIKE = 12      /* body byte 0x1c */
};

/* SoParaAlign alignments. */
enum { SO_ALIGN_LEFT = 1, SO_ALIGN_RIGHT = 2, SO_ALIGN_CENTRE = 3, SO_ALIGN_JUSTIFIED = 4 };

/* TabRecord tab types. */
enum { SO_TAB_LEFT = 1, SO_TAB_RIGHT = 2, SO_TAB_CENTRE = 3, SO_TAB_DECIMAL = 4 };

/* SoParaMargins always brings 0 and the page width the filter assumes;
   SoParaSpacing's first argument is always SO_SPACING_MODE, and its height
   is the line height scaled by the spacing factor over SO_SINGLE_SPACING. */
enum { SO_PAGE_WIDTH = 12240, SO_SPACING_MODE = 3, SO_SINGLE_SPACING = 120 };

/* The margins a document has when it is opened, in twips from the page's
   left edge: they hold until the first layout that gives indents, so a
   layout with no margin codes, or a document with no layout area, has
   these (the filter announces indents only when a layout gives them). */
enum { SO_OPENING_LEFT_MARGIN = 0, SO_OPENING_RIGHT_MARGIN = 9360 };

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

/* Entry points. The 16-bit results are KP_OK or KP_END_OF_INPUT. */
KP_EXPORT uint32_t KpGetRtns(KpProc* table, uint32_t count16);
KP_EXPORT FilterState* KpAllocProc(void);
/* Releases a state KpAllocProc handed out. Any other pointer (null, one
 * released already, one the module never handed out) is left alone: the
 * call does nothing. */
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
/* Requests KP_INFO_FIRST to KP_INFO_LAST write their answer (at most 12
   bytes) and return 1; others write nothing and return 0. */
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
