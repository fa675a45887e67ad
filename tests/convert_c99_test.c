/*
 * A program written in plain C99 against the conversion library's header
 * alone: it converts an example to text (the reviewed text), walks its
 * paragraphs, and gets a code and a message for a file that is not there.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "totalword/convert.h"

/* main runs one straight line of checks through the library's C interface. A failed CHECK is
   printed and counted without stopping the run, and the count decides the exit status. One options
   object serves both the conversion to memory and the paragraph walk, and the facts that the
   conversion fills in are later compared with what the walk counted. */
static int failures = 0;

/* The do-while makes the macro a single statement. The condition is evaluated once, which matters
   because the library calls themselves stand inside it. */
#define CHECK(condition)                                                   \
    do {                                                                   \
        if (!(condition)) {                                                \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #condition); \
            ++failures;                                                    \
        }                                                                  \
    } while (0)

/* Returns a buffer that the caller frees, or NULL; *size is set only when a buffer is returned. */
static char* read_all(const char* path, size_t* size) {
    FILE* file = fopen(path, "rb");
    char* bytes = NULL;
    long length;
    if (file == NULL) return NULL;
    if (fseek(file, 0, SEEK_END) == 0 && (length = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        /* The extra byte keeps the request above zero, so an empty file still gives a buffer; no
           terminator is written into it. */
        bytes = malloc((size_t)length + 1);
        if (bytes != NULL) *size = fread(bytes, 1, (size_t)length, file);
    }
    fclose(file);
    return bytes;
}

int main(void) {
    tw_document* document = NULL;
    tw_options* options = NULL;
    tw_paragraphs* paragraphs = NULL;
    const tw_paragraph* paragraph;
    tw_facts facts;
    char* text = NULL;
    size_t size = 0;
    size_t expected_size = 0;
    size_t count = 0;
    size_t bold_runs = 0;
    size_t headers = 0;
    char* expected = read_all(TOTALWORD_SOURCE_DIR "/examples/expected/letter.txt", &expected_size);

    CHECK(expected != NULL);
    CHECK(strcmp(tw_format_name(0), "text") == 0);
    CHECK(tw_options_new(&options) == TW_OK);
    CHECK(tw_options_set_format(options, "text") == TW_OK);
    CHECK(tw_options_set_format(options, "docx") == TW_ERROR_FORMAT && strstr(tw_last_error(), "docx") != NULL);

    CHECK(tw_open_path(TOTALWORD_SOURCE_DIR "/examples/letter.tw", TOTALWORD_MODULE_PATH, &document) == TW_OK);
    CHECK(tw_convert_to_memory(document, options, &text, &size, &facts) == TW_OK);
    CHECK(expected != NULL && size == expected_size && memcmp(text, expected, size) == 0);
    CHECK(facts.looks_like_totalword == 1 && facts.output_bytes == size && facts.paragraphs > 0);
    tw_free(text);

    CHECK(tw_paragraphs_open(document, options, &paragraphs) == TW_OK);
    while ((paragraph = tw_paragraphs_next(paragraphs)) != NULL) {
        size_t i;
        tw_paragraph_role role;
        CHECK(tw_paragraphs_role(paragraphs, &role) == TW_OK);
        if (role.role == TW_ROLE_HEADER) ++headers;
        ++count;
        for (i = 0; i < paragraph->run_count; ++i)
            if (paragraph->runs[i].attributes & TW_BOLD) ++bold_runs;
    }
    CHECK(count >= facts.paragraphs);
    CHECK(bold_runs > 0);
    CHECK(headers == 1); /* the letter's page 2 header line */
    tw_paragraphs_close(paragraphs);
    tw_close(document);

    document = NULL;
    CHECK(tw_open_path("/nonexistent/letter.tw", TOTALWORD_MODULE_PATH, &document) == TW_ERROR_OPEN);
    CHECK(document == NULL && strcmp(tw_last_error(), "/nonexistent/letter.tw: no such file") == 0);
    CHECK(tw_last_errno() == ENOENT);

    tw_options_free(options);
    free(expected);
    if (failures == 0) puts("ok");
    return failures == 0 ? 0 : 1;
}
