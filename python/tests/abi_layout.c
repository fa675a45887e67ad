/*
 * Prints the layout of the conversion library's C records (each one's size
 * and each field's offset and size) and its status values as one JSON
 * object, as the compiler lays them out from totalword/convert.h. The
 * Python package's test compares its ctypes copies of the records with it.
 */
#include <stddef.h>
#include <stdio.h>

#include "totalword/convert.h"

static int first_record = 1;
static int first_field = 1;

static void begin_record(const char* name, size_t size) {
    printf("%s\"%s\":{\"size\":%zu,\"fields\":{", first_record ? "" : ",", name, size);
    first_record = 0;
    first_field = 1;
}

static void field(const char* name, size_t offset, size_t size) {
    printf("%s\"%s\":[%zu,%zu]", first_field ? "" : ",", name, offset, size);
    first_field = 0;
}

static void end_record(void) { printf("}}"); }

#define RECORD(type) begin_record(#type, sizeof(type))
#define FIELD(type, name) field(#name, offsetof(type, name), sizeof(((type*)0)->name))

int main(void) {
    printf("{\"records\":{");
    RECORD(tw_facts);
    FIELD(tw_facts, bytes);
    FIELD(tw_facts, looks_like_totalword);
    FIELD(tw_facts, layout_area_found);
    FIELD(tw_facts, layout_area_offset);
    FIELD(tw_facts, layout_records);
    FIELD(tw_facts, end_marker_seen);
    FIELD(tw_facts, paragraphs);
    FIELD(tw_facts, characters);
    FIELD(tw_facts, page_breaks);
    FIELD(tw_facts, output_bytes);
    end_record();
    RECORD(tw_tab_stop);
    FIELD(tw_tab_stop, kind);
    FIELD(tw_tab_stop, position);
    FIELD(tw_tab_stop, align_char);
    end_record();
    RECORD(tw_run);
    FIELD(tw_run, text);
    FIELD(tw_run, length);
    FIELD(tw_run, attributes);
    FIELD(tw_run, font_size);
    FIELD(tw_run, command);
    FIELD(tw_run, segment);
    end_record();
    RECORD(tw_paragraph);
    FIELD(tw_paragraph, left_indent);
    FIELD(tw_paragraph, right_indent);
    FIELD(tw_paragraph, first_line_indent);
    FIELD(tw_paragraph, tab_origin);
    FIELD(tw_paragraph, alignment);
    FIELD(tw_paragraph, line_height);
    FIELD(tw_paragraph, font_size);
    FIELD(tw_paragraph, tab_count);
    FIELD(tw_paragraph, tabs);
    FIELD(tw_paragraph, segment_count);
    FIELD(tw_paragraph, run_count);
    FIELD(tw_paragraph, runs);
    FIELD(tw_paragraph, continuation);
    FIELD(tw_paragraph, page_break_before);
    end_record();
    RECORD(tw_paragraph_role);
    FIELD(tw_paragraph_role, role);
    FIELD(tw_paragraph_role, line);
    FIELD(tw_paragraph_role, pages);
    FIELD(tw_paragraph_role, page);
    end_record();
    RECORD(tw_header_footer_line);
    FIELD(tw_header_footer_line, role);
    FIELD(tw_header_footer_line, line);
    FIELD(tw_header_footer_line, pages);
    FIELD(tw_header_footer_line, alignment);
    FIELD(tw_header_footer_line, page);
    FIELD(tw_header_footer_line, text);
    FIELD(tw_header_footer_line, length);
    end_record();
    printf("},\"statuses\":{\"TW_OK\":%d,\"TW_ERROR_ARGUMENT\":%d,\"TW_ERROR_MODULE\":%d,\"TW_ERROR_OPEN\":%d,"
           "\"TW_ERROR_FORMAT\":%d,\"TW_ERROR_ENCODING\":%d,\"TW_ERROR_READ\":%d,\"TW_ERROR_NOT_TOTALWORD\":%d,"
           "\"TW_ERROR_WRITE\":%d,\"TW_ERROR_INTERNAL\":%d}}\n",
           TW_OK, TW_ERROR_ARGUMENT, TW_ERROR_MODULE, TW_ERROR_OPEN, TW_ERROR_FORMAT, TW_ERROR_ENCODING, TW_ERROR_READ,
           TW_ERROR_NOT_TOTALWORD, TW_ERROR_WRITE, TW_ERROR_INTERNAL);
    return 0;
}
