/*
 * A host written in plain C99: the public header compiles under
 * -std=c99 -pedantic-errors, its records have the layout the filter relies
 * on, and a C program can load the module and open a document with it.
 */
#include <dlfcn.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "totalword/totalword.h"

/* Compile-time checks without C11's _Static_assert. */
#define CHECK_LAYOUT(name, condition) typedef char layout_check_##name[(condition) ? 1 : -1]

/* The macro turns a false condition into a typedef of an array with size -1, which the compiler
   must reject, so a wrong layout stops the build and a right one costs no storage. Each name is
   pasted into the typedef and has to be different, because C99 does not allow a typedef to be
   repeated. */
CHECK_LAYOUT(tab_record_size, sizeof(TabRecord) == 12);
CHECK_LAYOUT(tab_position_at_8, offsetof(TabRecord, tabPosition) == 8);
/* With 14 bytes in all and the name starting at 4, 10 bytes are left for formatName: exactly
   "TotalWord" and its terminator. */
CHECK_LAYOUT(file_info_size, sizeof(FileInfo) == 14);
CHECK_LAYOUT(format_name_at_4, offsetof(FileInfo, formatName) == 4);
/* Sizes and offsets are counted in pointers, so the checks hold for any pointer width. With 8-byte
   pointers, read is at 8, seek at 24 and tell at 32, which leaves the reserved members at 0 and
   16. */
CHECK_LAYOUT(host_file_five_members, sizeof(HostFile) == 5 * sizeof(KpProc));
CHECK_LAYOUT(host_file_read_second, offsetof(HostFile, read) == 1 * sizeof(KpProc));
CHECK_LAYOUT(host_file_seek_fourth, offsetof(HostFile, seek) == 3 * sizeof(KpProc));
CHECK_LAYOUT(host_file_tell_fifth, offsetof(HostFile, tell) == 4 * sizeof(KpProc));
CHECK_LAYOUT(saved_prefix, KP_SAVED_PREFIX_SIZE == 44);
CHECK_LAYOUT(table_size, KP_ROUTINE_TABLE_SIZE == 19);
CHECK_LAYOUT(slot_count, KP_ROUTINE_SLOT_COUNT == 65);
CHECK_LAYOUT(break_slot, SO_BREAK == 13 && SO_SECTION_TYPE == 26 && SO_FONT_SIZE == 44 && SO_PARA_SPACING == 46);
CHECK_LAYOUT(read_position, KP_RTN_STREAM_READ == 2 && KP_RTN_DO_SPECIAL == 18);
/* The named values of the contract keep the values hosts were built with. */
CHECK_LAYOUT(results, KP_OK == 0 && KP_END_OF_INPUT == 0xFFFF && SO_BREAK_STOP == 1);
CHECK_LAYOUT(seek_origins, KP_SEEK_SET == 0 && KP_SEEK_CURRENT == 1 && KP_SEEK_END == 2);
CHECK_LAYOUT(specials, SO_SPECIAL_TAB == 1 && SO_SPECIAL_TAB_SUBCODE == 1 && SO_SPECIAL_HARD_HYPHEN == 3 &&
                           SO_SPECIAL_HARD_HYPHEN_SUBCODE == 2 && SO_SPECIAL_PAGE_BREAK == 4 &&
                           SO_SPECIAL_PAGE_BREAK_SUBCODE == 1 && SO_SPECIAL_ZERO_BYTE == 6 &&
                           SO_SPECIAL_ZERO_BYTE_SUBCODE == 1);
CHECK_LAYOUT(attributes, SO_ATTR_BOLD == 2 && SO_ATTR_UNDERLINE == 4 && SO_ATTR_ITALIC == 8 &&
                             SO_ATTR_SUPERSCRIPT == 10 && SO_ATTR_SUBSCRIPT == 11 && SO_ATTR_STRIKE == 12);
CHECK_LAYOUT(alignments, SO_ALIGN_LEFT == 1 && SO_ALIGN_RIGHT == 2 && SO_ALIGN_CENTRE == 3 && SO_ALIGN_JUSTIFIED == 4);
CHECK_LAYOUT(tab_types, SO_TAB_LEFT == 1 && SO_TAB_RIGHT == 2 && SO_TAB_CENTRE == 3 && SO_TAB_DECIMAL == 4 &&
                            SO_TAB_STOP_LIMIT == 30);
CHECK_LAYOUT(fixed_arguments, SO_CHAR_TYPE_COMMAND == 6 && SO_PAGE_WIDTH == 12240 && SO_SPACING_MODE == 3 &&
                                  SO_SINGLE_SPACING == 120 && KP_FILE_INFO_VALUE == 120 && KP_FORMAT_COUNT == 1);
CHECK_LAYOUT(info_requests, KP_INFO_SAVED_PREFIX_SIZE == 1 && KP_INFO_ROUTINE_SLOTS_OFFSET == 2 &&
                                KP_INFO_FORMAT_CODES == 7 && KP_INFO_BUILD_DATE == 8 && KP_INFO_BYTE_ORDER == 12 &&
                                KP_INFO_FIRST == 1 && KP_INFO_LAST == 12 && KP_ROUTINE_SLOTS_OFFSET == 1088);
CHECK_LAYOUT(saved_fields, KP_SAVED_CHUNK_START == 0 && KP_SAVED_FLAG_BOLD == 4 && KP_SAVED_FLAG_STRIKE == 5 &&
                               KP_SAVED_FLAG_UNDERLINE == 6 && KP_SAVED_FLAG_SUBSCRIPT == 7 &&
                               KP_SAVED_FLAG_SUPERSCRIPT == 8 && KP_SAVED_FLAG_ITALIC == 9 &&
                               KP_SAVED_LAYOUT_NUMBER == 10 && KP_SAVED_LEFT_MARGIN == 12 &&
                               KP_SAVED_RIGHT_MARGIN == 16 && KP_SAVED_JUSTIFIED == 20 && KP_SAVED_PARA_ALIGN == 24 &&
                               KP_SAVED_FONT_SIZE == 26 && KP_SAVED_LINE_HEIGHT == 28 &&
                               KP_SAVED_SPACING_FACTOR == 32 && KP_SAVED_AT_DOCUMENT_START == 36);

/* Failed checks are counted instead of ending the run, so one run reports as many as possible;
   main turns a nonzero count into exit status 1. */
static int failures = 0;

static void expect(int condition, const char* what) {
    if (!condition) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

/* An empty file is enough to open a document. */
static uint32_t empty_read(HostFile* file, void* dest, uint32_t size, uint32_t* count) {
    (void)file, (void)dest, (void)size;
    *count = 0;
    /* Result 0 together with a count of 0 means the end of the input; a nonzero result would mean
       a failed read. */
    return 0;
}
static uint32_t empty_seek(HostFile* file, uint32_t origin, uint32_t offset) {
    (void)file, (void)origin, (void)offset;
    /* Every seek is accepted without moving anything, which agrees with empty_tell reporting
       position 0 each time. */
    return 0;
}
static uint32_t empty_tell(HostFile* file, uint32_t* position) {
    (void)file;
    *position = 0;
    return 0;
}

/* Only calls with the expected arguments are counted, so a call with wrong user words leaves the
   count at 0 and fails the check in main. */
static unsigned section_calls = 0;
static uint32_t section_type(uint32_t type, uint32_t user1, uint32_t user2) {
    if (type == 0 && user1 == 0x1234 && user2 == 0x5678) {
        ++section_calls;
    }
    return 0;
}

int main(void) {
    /* RTLD_NOW resolves all the module's symbols here, so a missing one is a load error and not a
       crash in a later call. RTLD_LOCAL keeps its symbols out of the lookup of other libraries. */
    void* handle = dlopen(TOTALWORD_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    void* symbol;
    KpGetRtnsProc get_rtns;
    KpProc table[KP_ROUTINE_TABLE_SIZE];
    KpAllocProcProc alloc_proc;
    KpFreeProcProc free_proc;
    KpLocalUpProc local_up;
    KpLocalDownProc local_down;
    KpSetSoRtnProc set_so_rtn;
    KpSetUserProc set_user;
    KpStreamOpenProc stream_open;
    KpStreamSectionProc stream_section;
    KpGetInfoProc get_info;
    HostFile file;
    HostFile* back = NULL;
    InputBuffer* input = NULL;
    FilterState* state;
    FileInfo info;
    uint16_t prefix_size = 0;

    if (handle == NULL) {
        fprintf(stderr, "cannot load %s: %s\n", TOTALWORD_MODULE_PATH, dlerror());
        return 1;
    }
    symbol = dlsym(handle, "KpGetRtns");
    if (symbol == NULL) {
        fprintf(stderr, "no KpGetRtns: %s\n", dlerror());
        return 1;
    }
    /* ISO C has no conversion from an object pointer to a function pointer, and -pedantic-errors
       would reject the cast. Copying the pointer's bytes gets round that. */
    memcpy(&get_rtns, &symbol, sizeof get_rtns);
    /* Clearing the table first makes an entry that KpGetRtns did not fill read as NULL, which the
       test of the pointers below relies on. */
    memset(table, 0, sizeof table);
    expect(KP_LOW16(get_rtns(table, KP_ROUTINE_TABLE_SIZE)) == KP_OK, "KpGetRtns answers 0");

    /* The table holds every routine under one generic type. Each must be cast back to its own type
       before the call, since calling through another function type is undefined. */
    alloc_proc = (KpAllocProcProc)table[KP_RTN_ALLOC_PROC];
    free_proc = (KpFreeProcProc)table[KP_RTN_FREE_PROC];
    local_up = (KpLocalUpProc)table[KP_RTN_LOCAL_UP];
    local_down = (KpLocalDownProc)table[KP_RTN_LOCAL_DOWN];
    set_so_rtn = (KpSetSoRtnProc)table[KP_RTN_SET_SO_RTN];
    set_user = (KpSetUserProc)table[KP_RTN_SET_USER];
    stream_open = (KpStreamOpenProc)table[KP_RTN_STREAM_OPEN];
    stream_section = (KpStreamSectionProc)table[KP_RTN_STREAM_SECTION];
    get_info = (KpGetInfoProc)table[KP_RTN_GET_INFO];
    if (!alloc_proc || !free_proc || !local_up || !local_down || !set_so_rtn || !set_user || !stream_open ||
        !stream_section || !get_info) {
        fprintf(stderr, "the routine table lacks entry points\n");
        return 1;
    }

    /* The && finishes the call before prefix_size is read, so the comparison sees the value just
       stored. */
    expect(get_info(&prefix_size, KP_INFO_SAVED_PREFIX_SIZE) == 1 && prefix_size == KP_SAVED_PREFIX_SIZE, "KpGetInfo 1 answers 44");

    file.reserved1 = NULL;
    file.read = empty_read;
    file.reserved3 = NULL;
    file.seek = empty_seek;
    file.tell = empty_tell;

    state = alloc_proc();
    expect(state != NULL, "KpAllocProc gives a record");
    if (state == NULL) {
        return 1;
    }
    /* The routine and the user words are set before the stream is opened, because KpStreamSection
       already calls back into the host. */
    local_up(&file, &input, state);
    expect(input != NULL, "KpLocalUp gives an input buffer");
    set_so_rtn(SO_SECTION_TYPE, (KpProc)section_type, state);
    set_user(0x1234, 0x5678, state);
    /* A fill of 0xCD keeps a field that KpStreamOpen left alone from passing by luck, as leftover
       zeros or old values might. */
    memset(&info, 0xCD, sizeof info);
    expect(KP_LOW16(stream_open(0, 0, 0, &info, state)) == KP_OK, "KpStreamOpen answers 0");
    expect(info.infoValue == 120 && info.formatCount == 1, "FileInfo values");
    /* Ten bytes compare the nine letters and the terminator. */
    expect(memcmp(info.formatName, "TotalWord", 10) == 0, "FileInfo format name");
    expect(KP_LOW16(stream_section(0, state)) == KP_OK, "KpStreamSection answers 0");
    expect(section_calls == 1, "SoSectionType reached the C host with its user words");
    /* back starts as NULL, so a call that stores nothing fails the next check. The buffer is given
       up before the state record, and the module is unloaded last because all these pointers lead
       into it. */
    local_down(input, &back);
    expect(back == &file, "KpLocalDown hands back the file");
    free_proc(state);
    dlclose(handle);

    if (failures != 0) {
        return 1;
    }
    printf("header and C host: all checks passed\n");
    return 0;
}
