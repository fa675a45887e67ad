#!/usr/bin/env python3
"""Writes the viewer's iconv: the single-byte code pages it offers, as
tables taken from Python's codecs at build time: the code point of
each byte above 127, made UTF-8 as it is read. With --default, writes
the default page's code points alone, as a header: the reader's table of
that page is made from it at compile time, so a run in the default page
never loads iconv (reader/code_page.cpp; a test holds it equal to iconv's).

The renderers decode through iconv (host/renderers/code_page.cpp). The C
library emscripten links has an iconv too, but it carries some hundred
kilobytes of East Asian tables a viewer of these documents never needs, and
lacks pages the DOS and Windows documents were written in; this one knows
exactly the pages below, byte by byte.

    make_code_pages.py OUTPUT.cpp
    make_code_pages.py --default OUTPUT.h
"""
import sys

# The name the page and the command use, and Python's codec; the first is
# the default.
PAGES = [
    ("CP437", "cp437"), ("CP850", "cp850"), ("CP852", "cp852"), ("CP860", "cp860"),
    ("CP863", "cp863"), ("CP865", "cp865"), ("CP866", "cp866"), ("CP1250", "cp1250"),
    ("CP1251", "cp1251"), ("CP1252", "cp1252"), ("ISO-8859-1", "latin-1"), ("ISO-8859-15", "iso8859-15"),
]


def high_half(codec):
    """The code points of bytes 128 to 255 (0 where the page has none)."""
    points = []
    for byte in range(128, 256):
        try:
            points.append(ord(bytes([byte]).decode(codec)))
        except UnicodeDecodeError:
            points.append(0)
    return points


def write_default(path):
    name, codec = PAGES[0]
    out = ['// Made by web/make_code_pages.py --default at build time: the default',
           '// code page, the code points of its bytes 128 to 255 (0: no character).',
           '#pragma once', '', '#include <cstdint>', '',
           'namespace totalword::reader::default_page {',
           'inline constexpr char kName[] = "%s";' % name,
           'inline constexpr std::uint16_t kHigh[128] = {%s};' % ",".join(str(p) for p in high_half(codec)),
           '}  // namespace totalword::reader::default_page', '']
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out))


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--default":
        write_default(sys.argv[2])
        return
    for _, codec in PAGES:
        # Every page offered is ASCII below 128: only the high half is kept.
        assert all(bytes([b]).decode(codec) == chr(b) for b in range(128)), codec
    out = ['// Made by web/make_code_pages.py at build time.',
           '#include <iconv.h>', '#include <cerrno>', '#include <cstdint>', '',
           'namespace {',
           '// Bytes below 128 are ASCII in every page; above, a code point each',
           '// (0: the page has no character there).',
           'struct Page { const char* name; std::uint16_t high[128]; };',
           'const Page kPages[] = {']
    for name, codec in PAGES:
        out.append('    {"%s", {%s}},' % (name, ",".join(str(p) for p in high_half(codec))))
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
            '        const unsigned char byte = static_cast<unsigned char>(**in);',
            '        const std::uint16_t point = byte < 128 ? byte : page.high[byte - 128];',
            '        if (byte >= 128 && point == 0) { errno = EILSEQ; return static_cast<size_t>(-1); }',
            '        // The code points of these pages are below U+10000: one to three bytes of UTF-8.',
            '        char bytes[3];',
            '        size_t length = 0;',
            '        if (point < 0x80) {',
            '            bytes[length++] = static_cast<char>(point);',
            '        } else if (point < 0x800) {',
            '            bytes[length++] = static_cast<char>(0xC0 | (point >> 6));',
            '            bytes[length++] = static_cast<char>(0x80 | (point & 0x3F));',
            '        } else {',
            '            bytes[length++] = static_cast<char>(0xE0 | (point >> 12));',
            '            bytes[length++] = static_cast<char>(0x80 | ((point >> 6) & 0x3F));',
            '            bytes[length++] = static_cast<char>(0x80 | (point & 0x3F));',
            '        }',
            '        if (length > *outLeft) { errno = E2BIG; return static_cast<size_t>(-1); }',
            '        for (size_t i = 0; i < length; ++i) (*out)[i] = bytes[i];',
            '        *out += length; *outLeft -= length; ++*in; --*inLeft;',
            '    }',
            '    return 0;',
            '}', '',
            'extern "C" int iconv_close(iconv_t) { return 0; }', '']
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        f.write("\n".join(out))


if __name__ == "__main__":
    main()
