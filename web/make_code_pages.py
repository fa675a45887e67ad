#!/usr/bin/env python3
"""Writes the viewer's iconv: the single-byte code pages it offers, as
tables taken from Python's codecs at build time.

The renderers decode through iconv (host/renderers/code_page.cpp). The C
library emscripten links has an iconv too, but it carries some hundred
kilobytes of East Asian tables a viewer of these documents never needs, and
lacks pages the DOS and Windows documents were written in; this one knows
exactly the pages below, byte by byte.

    make_code_pages.py OUTPUT.cpp
"""
import sys

# The name the page and the command use, and Python's codec; the first is
# the default.
PAGES = [
    ("CP437", "cp437"), ("CP850", "cp850"), ("CP852", "cp852"), ("CP860", "cp860"),
    ("CP863", "cp863"), ("CP865", "cp865"), ("CP866", "cp866"), ("CP1250", "cp1250"),
    ("CP1251", "cp1251"), ("CP1252", "cp1252"), ("ISO-8859-1", "latin-1"), ("ISO-8859-15", "iso8859-15"),
]


def literal(data):
    return '"' + "".join("\\x%02x" % b for b in data) + '"'


def main():
    out = ['// Made by web/make_code_pages.py at build time.',
           '#include <iconv.h>', '#include <cerrno>', '#include <cstring>', '',
           'namespace {', 'struct Page { const char* name; const char* bytes[256]; };',
           'const Page kPages[] = {']
    for name, codec in PAGES:
        entries = []
        for byte in range(256):
            try:
                entries.append(literal(bytes([byte]).decode(codec).encode("utf-8")))
            except UnicodeDecodeError:
                entries.append("nullptr")
        out.append('    {"%s", {%s}},' % (name, ", ".join(entries)))
    out += ['};', '',
            'bool SameName(const char* a, const char* b) {',
            '    for (; *a != 0 && *b != 0; ++a, ++b)',
            '        if ((*a | 0x20) != (*b | 0x20)) return false;',
            '    return *a == *b;',
            '}', '}  // namespace', '',
            '// The pages offered, comma-separated, the default first.',
            'extern "C" const char* totalword_code_pages() { return "%s"; }' % ",".join(n for n, _ in PAGES), '',
            'extern "C" iconv_t iconv_open(const char* to, const char* from) {',
            '    if (SameName(to, "UTF-8"))',
            '        for (const Page& page : kPages)',
            '            if (SameName(from, page.name)) return const_cast<Page*>(&page);',
            '    errno = EINVAL;',
            '    return reinterpret_cast<iconv_t>(-1);',
            '}', '',
            'extern "C" size_t iconv(iconv_t cd, char** in, size_t* inLeft, char** out, size_t* outLeft) {',
            '    if (in == nullptr || *in == nullptr) return 0;  // no shift states',
            '    const Page& page = *static_cast<const Page*>(cd);',
            '    while (*inLeft > 0) {',
            '        const char* bytes = page.bytes[static_cast<unsigned char>(**in)];',
            '        if (bytes == nullptr) { errno = EILSEQ; return static_cast<size_t>(-1); }',
            '        const size_t length = std::strlen(bytes) + (bytes[0] == 0 ? 1 : 0);',
            '        if (length > *outLeft) { errno = E2BIG; return static_cast<size_t>(-1); }',
            '        std::memcpy(*out, bytes, length);',
            '        *out += length; *outLeft -= length; ++*in; --*inLeft;',
            '    }',
            '    return 0;',
            '}', '',
            'extern "C" int iconv_close(iconv_t) { return 0; }', '']
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
