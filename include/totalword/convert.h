/*
 * totalword conversion library (libtotalword-convert.so): TotalWord
 * documents into text, HTML, Markdown, OpenDocument or call traces, their
 * facts, and their paragraphs, from plain C. It loads the filter module
 * (libtotalword.so) itself and is the same conversion the totalword command
 * makes, byte for byte.
 *
 * Every function returns a tw_status (or a value that says failure by
 * itself); after a failure tw_last_error() gives a one-line message. A
 * failure about a document begins with its path (or the name given to a
 * document in memory) and ": ", as the command's messages do, so a program
 * can log it as it is ("letter.tw: no such file"). No
 * function lets an exception or a crash through. A document is used by one
 * thread at a time; different documents may be converted on different
 * threads at once, and options may be shared once set.
 *
 * Build with: pkg-config --cflags --libs totalword-convert, or CMake's
 * find_package(totalword) and the target totalword::convert.
 */
#ifndef TOTALWORD_CONVERT_H
#define TOTALWORD_CONVERT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TW_API __attribute__((visibility("default")))
#else
#define TW_API
#endif

typedef enum tw_status {
    TW_OK = 0,
    TW_ERROR_ARGUMENT = 1,       /* a null pointer where one is not allowed, or a value out of its range */
    TW_ERROR_MODULE = 2,         /* the filter module cannot be found or loaded */
    TW_ERROR_OPEN = 3,           /* the document cannot be opened: missing, a folder, unreadable */
    TW_ERROR_FORMAT = 4,         /* no output format has that name */
    TW_ERROR_ENCODING = 5,       /* a code page iconv does not know */
    TW_ERROR_READ = 6,           /* reading the document failed */
    TW_ERROR_NOT_TOTALWORD = 7,  /* strict options: the file does not look like a TotalWord document */
    TW_ERROR_WRITE = 8,          /* writing the output failed; the target is as before */
    TW_ERROR_INTERNAL = 9        /* out of memory, or a failure this library did not expect */
} tw_status;

/* The calling thread's message for its last failure ("" when none). Valid
 * until the thread's next call into the library. */
TW_API const char* tw_last_error(void);
/* The system's error number (an errno value) behind the calling thread's
 * last failure when the system gave one (a document that cannot be opened:
 * ENOENT when it is missing, EISDIR for a folder, EACCES, ...), else 0. */
TW_API int tw_last_errno(void);
/* The library's version, "MAJOR.MINOR.PATCH". */
TW_API const char* tw_version(void);

/* The output formats, in the command's order: the name (as the command's
 * subcommand: "text", "html", "md", "odt", "fodt", "trace") and the file
 * extension of each; NULL past the last. */
TW_API const char* tw_format_name(size_t index);
TW_API const char* tw_format_extension(size_t index);

/* Options of a conversion. New options are the command's defaults: text,
 * code page 437, command text hidden, page breaks shown, not strict, no
 * text width. */
typedef struct tw_options tw_options;
TW_API tw_status tw_options_new(tw_options** options);
TW_API void tw_options_free(tw_options* options);
/* A format by name (tw_format_name). TW_ERROR_FORMAT for another name. */
TW_API tw_status tw_options_set_format(tw_options* options, const char* name);
/* The code page of characters 128 to 255: "437", "850" or any name iconv
 * knows. TW_ERROR_ENCODING when iconv does not know it. */
TW_API tw_status tw_options_set_encoding(tw_options* options, const char* name);
/* Show the document's command text (dot command lines) when on is not 0. */
TW_API tw_status tw_options_set_show_commands(tw_options* options, int on);
/* Render page breaks when on is not 0 (the default). */
TW_API tw_status tw_options_set_page_breaks(tw_options* options, int on);
/* The format's JSON form (trace: a JSON object per call) when on is not 0. */
TW_API tw_status tw_options_set_json(tw_options* options, int on);
/* When on is not 0, a file that does not look like a TotalWord document
 * fails with TW_ERROR_NOT_TOTALWORD (its output is not kept); the command
 * converts such a file anyway, as the library does by default. */
TW_API tw_status tw_options_set_strict(tw_options* options, int on);
/* The text output wraps each paragraph at width columns, 20 to 1000,
 * keeping its indents and alignment (the command's text --width); 0, the
 * default, writes a line per paragraph. The other formats do not wrap.
 * TW_ERROR_ARGUMENT for another width, the options as they were. */
TW_API tw_status tw_options_set_width(tw_options* options, unsigned width);

/* What reading a document tells about it (the command's info). */
typedef struct tw_facts {
    uint64_t bytes;
    int looks_like_totalword; /* layout area, layout records and end marker all found */
    int layout_area_found;
    uint64_t layout_area_offset;
    size_t layout_records;
    int end_marker_seen;
    size_t paragraphs;        /* paragraphs holding shown text or tabs */
    size_t characters;        /* shown text characters */
    size_t page_breaks;
    uint64_t output_bytes;    /* the output's size, after a conversion */
} tw_facts;

/* A document, opened from a file or from bytes in memory (copied). The
 * filter module is module_path when not NULL, else the one named by the
 * environment variable TOTALWORD_MODULE, else the one next to this library,
 * in the install's library folder, or where the dynamic loader finds it.
 * name (may be NULL) names a document in memory in its outputs (the HTML
 * page's title); a file is named by its file name. A file is opened here,
 * so a missing file or a folder fails here. A regular file is then let go
 * and opened again by each use, so an open document holds no file
 * descriptor (a program may keep thousands) and each use reads the file as
 * it is then. Anything else (a pipe) has its bytes copied here and read by
 * the first conversion, for it can be read once; each later use opens it
 * again. */
typedef struct tw_document tw_document;
TW_API tw_status tw_open_path(const char* path, const char* module_path, tw_document** document);
TW_API tw_status tw_open_memory(const void* bytes, size_t size, const char* name, const char* module_path,
                                tw_document** document);
TW_API void tw_close(tw_document* document);

/* Converts into a buffer the caller frees with tw_free; facts, when not
 * NULL, receives the document's facts (as far as it was read, also on
 * failure). options may be NULL (the defaults). */
TW_API tw_status tw_convert_to_memory(tw_document* document, const tw_options* options, char** data, size_t* size,
                                      tw_facts* facts);
/* Converts into the file path, atomically: the file is there complete or,
 * on failure, as it was before. Not synced: tw_sync_outputs does that. */
TW_API tw_status tw_convert_to_file(tw_document* document, const tw_options* options, const char* path,
                                    tw_facts* facts);
/* tw_open_path, tw_convert_to_file and tw_close in one call: what a batch
 * does per document (for a binding, one call into the library). */
TW_API tw_status tw_convert_file(const char* path, const char* module_path, const tw_options* options,
                                 const char* output, tw_facts* facts);
/* Brings every file converted so far by this process to stable storage. */
TW_API tw_status tw_sync_outputs(void);
TW_API void tw_free(void* data);
/* The document's facts, as the command's info reports them. */
TW_API tw_status tw_document_facts(tw_document* document, tw_facts* facts);

/* The paragraphs of a document with their layout and their runs. */
typedef enum tw_alignment { TW_ALIGN_LEFT = 0, TW_ALIGN_RIGHT = 1, TW_ALIGN_CENTRE = 2, TW_ALIGN_JUSTIFIED = 3 } tw_alignment;
typedef enum tw_tab_kind { TW_TAB_LEFT = 0, TW_TAB_RIGHT = 1, TW_TAB_CENTRE = 2, TW_TAB_DECIMAL = 3 } tw_tab_kind;
/* Attribute bits of a run. */
enum {
    TW_BOLD = 1,
    TW_ITALIC = 2,
    TW_UNDERLINE = 4,
    TW_STRIKE = 8,
    TW_SUPERSCRIPT = 16,
    TW_SUBSCRIPT = 32
};

typedef struct tw_tab_stop {
    tw_tab_kind kind;
    int32_t position;  /* twips from the paragraph's tab_origin */
    char align_char;   /* ',' or '.' for a decimal stop, else 0 */
} tw_tab_stop;

typedef struct tw_run {
    const char* text;   /* UTF-8, not terminated */
    size_t length;      /* bytes of text */
    unsigned attributes; /* TW_BOLD ... bits */
    unsigned font_size;  /* points */
    int command;         /* command text (shown only with show_commands) */
    size_t segment;      /* 0 before the paragraph's first tab, 1 after it, ... */
} tw_run;

typedef struct tw_paragraph {
    int32_t left_indent;        /* twips from the left page edge */
    int32_t right_indent;       /* twips from the right page edge */
    int32_t first_line_indent;  /* twips from the left page edge */
    int32_t tab_origin;         /* where tab stops are measured from */
    tw_alignment alignment;
    uint32_t line_height;       /* line spacing in twips; 0 when the document gave none */
    unsigned font_size;         /* points, at the paragraph's first text */
    size_t tab_count;
    const tw_tab_stop* tabs;
    size_t segment_count;       /* one more than the paragraph has tabs */
    size_t run_count;
    const tw_run* runs;
    int continuation;           /* the rest of a paragraph a page break cut */
    int page_break_before;      /* a page break stands between this body paragraph and the previous
                                   body paragraph; 0 for a header or footer line */
} tw_paragraph;

typedef struct tw_paragraphs tw_paragraphs;
/* Reads the document's paragraphs (options: code page, command text).
 *
 * The iterator gives the body's paragraphs and the page header and footer
 * lines, in document order: each HEAD or FOOT command line's text (which
 * the text output leaves out of the body) is a paragraph of its own, where
 * the command line stands, and tw_paragraphs_role tells it from the body.
 * A HEAD or FOOT line without text, which removes that line, is a header
 * or footer paragraph without runs. The body's paragraphs alone are the
 * text output's lines. With command text shown, a HEAD or FOOT line is
 * also in the body, as the command text it is. */
TW_API tw_status tw_paragraphs_open(tw_document* document, const tw_options* options, tw_paragraphs** paragraphs);
/* The next paragraph, or NULL after the last. The document is read as the
 * paragraphs are asked for, a few dozen ahead, so memory does not grow with
 * it. NULL also when reading failed on the way: tw_last_error() then says
 * why (it is empty after the last paragraph). Valid until the next call on
 * the iterator or its close. */
TW_API const tw_paragraph* tw_paragraphs_next(tw_paragraphs* paragraphs);
TW_API void tw_paragraphs_close(tw_paragraphs* paragraphs);

/* Where a paragraph belongs: the body, or a page header or footer. */
typedef enum tw_role { TW_ROLE_BODY = 0, TW_ROLE_HEADER = 1, TW_ROLE_FOOTER = 2 } tw_role;
/* The pages a header or footer line is set for. */
typedef enum tw_pages { TW_PAGES_ALL = 0, TW_PAGES_ODD = 1, TW_PAGES_EVEN = 2 } tw_pages;

typedef struct tw_paragraph_role {
    tw_role role;
    unsigned line;   /* a header or footer's line it sets, 1 to 9 (0: a line past the ninth, not kept);
                        0 in the body */
    tw_pages pages;  /* the pages a header or footer line is for; TW_PAGES_ALL in the body */
    size_t page;     /* the page the paragraph stands on, from 1 (a header or footer line holds
                        from there until a line of the same number and pages replaces it) */
} tw_paragraph_role;

/* The role of the paragraph tw_paragraphs_next gave last (the command's
 * info lists the same header and footer lines). TW_ERROR_ARGUMENT before
 * the first or after the last. */
TW_API tw_status tw_paragraphs_role(const tw_paragraphs* paragraphs, tw_paragraph_role* role);

/* The text of the paragraph tw_paragraphs_next gave last as the text
 * output writes its words: the segments joined by tabs, raised and lowered
 * digits and signs in their Unicode forms (mc², H₂O). UTF-8, not
 * terminated, valid until the iterator is closed. TW_ERROR_ARGUMENT before
 * the first or after the last. */
TW_API tw_status tw_paragraphs_text(tw_paragraphs* paragraphs, const char** text, size_t* length);

/* The pages, the layouts and the page header and footer lines of a
 * document, as the command's info reports them beside the facts. They are
 * an object of their own, not more fields of tw_facts, so that tw_facts
 * keeps its size for the programs built against it. */
typedef struct tw_header_footer_line {
    tw_role role;           /* TW_ROLE_HEADER or TW_ROLE_FOOTER */
    unsigned line;          /* the header's or footer's line it sets, 1 to 9 (0: past the ninth, not kept) */
    tw_pages pages;         /* the pages it is for */
    tw_alignment alignment;
    size_t page;            /* the page its HEAD or FOOT line stands on, from 1 */
    const char* text;       /* UTF-8 read in code page 437, as info shows it; not terminated;
                               empty: the line is removed */
    size_t length;          /* bytes of text */
} tw_header_footer_line;

typedef struct tw_outline tw_outline;
/* Reads the document as the command's info does: facts, when not NULL,
 * receives its facts (as far as it was read, also on failure), and
 * *outline the rest, freed with tw_outline_close. options may be NULL;
 * only strict counts (TW_ERROR_NOT_TOTALWORD for a file that does not look
 * like a TotalWord document). */
TW_API tw_status tw_outline_open(tw_document* document, const tw_options* options, tw_facts* facts,
                                 tw_outline** outline);
/* The pages: one more than the page breaks the body has. */
TW_API size_t tw_outline_pages(const tw_outline* outline);
/* The layouts used, in the order of first use (layout 1, where the body
 * starts, first): their number, *layouts pointing at them. */
TW_API size_t tw_outline_layouts(const tw_outline* outline, const unsigned** layouts);
/* The header and footer lines in document order: their number, *lines
 * pointing at them. Valid until the outline is closed. */
TW_API size_t tw_outline_lines(const tw_outline* outline, const tw_header_footer_line** lines);
TW_API void tw_outline_close(tw_outline* outline);

#ifdef __cplusplus
}
#endif

#endif /* TOTALWORD_CONVERT_H */
