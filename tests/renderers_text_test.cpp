// The code page table and the text renderer, fed the calls the filter makes.
// The text output also shows the paragraph assembly every renderer shares:
// empty lines, hidden command text, page breaks, the end of the document.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string_view>
#include <string>
#include <vector>

#include "renderers_support.h"

namespace {

using namespace totalword::writers;
using namespace totalword::writers::test_support;

// Feeds a script to the text renderer after the default layout's settings and returns all that was
// written. Only the chunk start is framed, so the scripts end the document with their own f.end(),
// and the helper then checks that finish() succeeds. Tests that need another layout, or whose
// scripts announce their own chunk start, call renderToString directly.
std::string render(const Calls& calls, RenderOptions options = {}) {
    return renderToString("text", calls, {.chunkStart = true}, options);
}

// Checks one byte at a time against its UTF-8 form. A code page that cannot be loaded is recorded
// as a failure by codePage(), which then hands back CP437, so the loop still reaches the remaining
// cases.
TEST(RenderersCodePage, DecodesTheUpperHalfFromTheNamedCodePage) {
    struct Case {
        const char* encoding;
        // Kept as unsigned so that the failure message prints a number; a std::uint8_t would be
        // streamed as a character. The cast at the call narrows it again.
        unsigned byte;
        const char* utf8;
    };
    const std::vector<Case> cases = {
        {"CP437", 0x82, "\xC3\xA9"},         // é
        {"CP437", 0xE1, "\xC3\x9F"},         // ß
        {"CP437", 0xB0, "\xE2\x96\x91"},     // light shade
        {"CP437", 0xFF, "\xC2\xA0"},         // no-break space
        {"CP850", 0x9B, "\xC3\xB8"},         // ø, where 437 has ¢
        {"CP1252", 0x80, "\xE2\x82\xAC"},    // €
        {"CP1252", 0x81, "\xEF\xBF\xBD"},    // undefined: U+FFFD
        {"ISO-8859-1", 0x85, ""},            // a C1 control: nothing
        {"ISO-8859-1", 0xE9, "\xC3\xA9"},    // é
        {"CP437", 'A', "A"},                 // the lower half is ASCII
    };
    for (const Case& c : cases) {
        EXPECT_EQ(codePage(c.encoding).decode(static_cast<std::uint8_t>(c.byte)), c.utf8)
            << c.encoding << " byte " << c.byte;
    }
}

// The default page is built in (no iconv at start); it must read every
// byte exactly as iconv's table of the same page does, under any spelling
// of its name that picks it.
TEST(RenderersCodePage, TheBuiltInDefaultPageIsIconvsByteForByte) {
    std::string error;
    const std::optional<CodePage> iconvs = CodePage::loadThroughIconv("CP437", error);
    ASSERT_TRUE(iconvs) << error;
    for (const char* name : {"CP437", "cp437", "Cp437"}) {
        const std::optional<CodePage> builtIn = CodePage::load(name, error);
        ASSERT_TRUE(builtIn) << name << ": " << error;
        EXPECT_EQ(builtIn->name(), name);
        for (unsigned byte = 0; byte < 256; ++byte) {
            const auto b = static_cast<std::uint8_t>(byte);
            EXPECT_EQ(builtIn->decode(b), iconvs->decode(b)) << name << " byte " << byte;
            EXPECT_EQ(builtIn->length(b), iconvs->length(b)) << name << " byte " << byte;
            EXPECT_EQ(std::string_view(builtIn->padded(b), builtIn->length(b)), iconvs->decode(b));
        }
    }
}

TEST(RenderersCodePage, RefusesUnknownAndEmptyNamesWithAMessage) {
    std::string error;
    EXPECT_FALSE(CodePage::load("NO-SUCH-CODE-PAGE", error));
    EXPECT_NE(error.find("NO-SUCH-CODE-PAGE"), std::string::npos) << error;

    error.clear();
    EXPECT_FALSE(CodePage::load("", error));
    EXPECT_FALSE(error.empty());

    error.clear();
    EXPECT_FALSE(CodePage::load("NO-SUCH-CODE-PAGE", error));
    EXPECT_NE(error.find("unknown code page"), std::string::npos) << error;
}

// Each script ends its own document, and the whole output is compared, so a surplus line feed or
// blank fails a case just as missing text does.
TEST(RenderersText, WritesDocumentsAsLinesOfText) {
    struct Case {
        const char* name;
        Calls calls;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"paragraphs end with a line feed",
         [](ScriptedFilter& f) {
             f.text("Dear Sir,");
             f.paragraphEnd();
             f.text("Thank you.");
             f.paragraphEnd();
             f.end();
         },
         "Dear Sir,\nThank you.\n"},
        {"empty lines are empty paragraphs",
         [](ScriptedFilter& f) {
             // The first end closes "One"; each of the next two closes a paragraph with nothing in
             // it and gives a bare line feed. That makes three line feeds in a row before "Two".
             f.text("One");
             f.paragraphEnd();
             f.paragraphEnd();
             f.paragraphEnd();
             f.text("Two");
             f.paragraphEnd();
             f.end();
         },
         "One\n\n\nTwo\n"},
        {"tabs and leading blanks stay",
         [](ScriptedFilter& f) {
             // text() sends each '\t' as a tab call and not as a character. With no width set the
             // renderer writes it back as a tab instead of filling up with blanks.
             f.text("   Item\t12.50\tpaid");
             f.paragraphEnd();
             f.end();
         },
         "   Item\t12.50\tpaid\n"},
        {"code page characters and the special characters",
         [](ScriptedFilter& f) {
             // The blank after \x82 also ends the hex escape in the source: a hex digit in its
             // place would be read as part of the escape. The hard hyphen that follows comes out
             // as U+2011, and the zero byte between A and B as nothing.
             f.text("Caf\x82 ");
             f.listener.emitSpecial(SO_SPECIAL_HARD_HYPHEN, SO_SPECIAL_HARD_HYPHEN_SUBCODE);
             f.text(" A");
             f.listener.emitSpecial(SO_SPECIAL_ZERO_BYTE, SO_SPECIAL_ZERO_BYTE_SUBCODE);
             f.text("B");
             f.paragraphEnd();
             f.end();
         },
         "Caf\xC3\xA9 \xE2\x80\x91 AB\n"},
        {"text after the last paragraph end is a paragraph",
         [](ScriptedFilter& f) {
             f.text("One");
             f.paragraphEnd();
             // No paragraph end follows, so it is the end of the document that must close this
             // paragraph and write its line feed.
             f.text("Tail");
             f.end();
         },
         "One\nTail\n"},
        {"an empty paragraph at the very end is not an empty line",
         [](ScriptedFilter& f) {
             f.text("One");
             f.paragraphEnd();
             f.end();
         },
         "One\n"},
        {"attributes change nothing in text",
         [](ScriptedFilter& f) {
             f.listener.charAttr(SO_ATTR_BOLD, 1);
             f.text("bold");
             f.listener.charAttr(SO_ATTR_BOLD, 0);
             f.paragraphEnd();
             f.end();
         },
         "bold\n"},
        {"a page break line between paragraphs is a form feed",
         [](ScriptedFilter& f) {
             f.text("One");
             f.paragraphEnd();
             // The echo and the carriage return after it are hidden, but the break itself still
             // counts. The paragraph end that follows must not add an empty line, or the result
             // would be "One\n\f\nTwo\n".
             f.pageLine();
             f.paragraphEnd();  // the line feed after the command line
             f.text("Two");
             f.paragraphEnd();
             f.end();
         },
         "One\n\fTwo\n"},
        {"a page break inside a paragraph cuts it at the break",
         [](ScriptedFilter& f) {
             // The break closes the open paragraph first, which gives the line feed before the
             // form feed. The blanks on both sides of the cut are dropped, so neither half keeps
             // one at its edge.
             f.text("first half ");  // the line feed before the command line is a blank
             f.pageLine();
             f.text(" second half");  // and so is the one after it
             f.paragraphEnd();
             f.end();
         },
         "first half\n\fsecond half\n"},
        {"a layout switch line leaves no paragraph",
         [](ScriptedFilter& f) {
             f.text("One");
             f.paragraphEnd();
             // A paragraph holding nothing but hidden command text is dropped whole, unlike an
             // empty paragraph, which gives a line. The settings announced after it write nothing
             // either.
             f.typed("..LAYOUT002");
             f.paragraphEnd();
             f.chunkStart();
             f.text("Two");
             f.paragraphEnd();
             f.end();
         },
         "One\nTwo\n"},
        {"calls after the end of the document are ignored",
         [](ScriptedFilter& f) {
             f.text("One");
             f.paragraphEnd();
             f.end();
             // The document is already closed, so this text, its paragraph end and the second end
             // must leave no trace, and finish() must still succeed.
             f.text("Two");
             f.paragraphEnd();
             f.end();
         },
         "One\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(render(c.calls), c.expected) << c.name;
}

// These names must be refused with the message about single bytes, so being rejected as an unknown
// name would not pass. The second list guards the other side: the check must not turn away real
// single-byte pages, Cyrillic and Greek ones among them.
TEST(RenderersCodePage, RefusesCodeSetsOfMoreThanOneByte) {
    for (const char* name : {"UTF-8", "UTF-16", "UTF-32", "SHIFT_JIS", "GB18030", "UTF-7"}) {
        std::string error;
        EXPECT_FALSE(CodePage::load(name, error)) << name;
        EXPECT_NE(error.find("not a single-byte code page"), std::string::npos) << name << ": " << error;
    }
    for (const char* name : {"CP437", "CP850", "CP1252", "KOI8-R", "ISO-8859-7", "MACINTOSH"}) {
        std::string error;
        EXPECT_TRUE(CodePage::load(name, error)) << name << ": " << error;
    }
}

// Raised and lowered digits and signs read as their Unicode forms; other
// raised text keeps its meaning in caret notation.
TEST(RenderersText, WritesRaisedAndLoweredDigitsInTheirOwnForms) {
    const std::string text = render([](ScriptedFilter& f) {
        f.text("E=mc");
        f.styled({SO_ATTR_SUPERSCRIPT}, "2");
        f.text(", H");
        f.styled({SO_ATTR_SUBSCRIPT}, "2");
        f.text("O, x");
        f.styled({SO_ATTR_SUPERSCRIPT}, "(n-1)");
        f.text(", C");
        f.styled({SO_ATTR_SUBSCRIPT}, "+=");
        f.text(", 1");
        f.styled({SO_ATTR_SUPERSCRIPT}, "st");
        f.paragraphEnd();
        f.end();
    });
    EXPECT_EQ(text, "E=mc\u00B2, H\u2082O, x\u207D\u207F\u207B\u00B9\u207E, C\u208A\u208C, 1^(st)\n");
}

// With a width, paragraphs are wrapped at it, keeping their indents (in
// tenth-inch columns from the one-inch margin) and their alignment.
TEST(RenderersText, WrapsParagraphsAtTheWidthKeepingIndentsAndAlignment) {
    struct Case {
        const char* name;
        Layout layout;
        std::string text;
        std::string expected;
    };
    const std::string words = "one two three four five six seven eight";
    const Case cases[] = {
        {"left", {1440, 1440, 1440, SO_ALIGN_LEFT, 240, 12, {}}, words, "one two three four\nfive six seven eight\n"},
        {"indents on both sides and a first-line indent", {2160, 2160, 2880, SO_ALIGN_LEFT, 240, 12, {}}, words,
         // the lines end at the width (column 20), before the right margin (column 60)
         "          one two\n     three four five\n     six seven eight\n"},
        {"right", {1440, 1440, 1440, SO_ALIGN_RIGHT, 240, 12, {}}, words,
         "  one two three four\nfive six seven eight\n"},
        {"centre", {1440, 1440, 1440, SO_ALIGN_CENTRE, 240, 12, {}}, words,
         " one two three four\nfive six seven eight\n"},
        {"justified, its last line left", {1440, 1440, 1440, SO_ALIGN_JUSTIFIED, 240, 12, {}}, words + " nine",
         "one  two  three four\nfive six seven eight\nnine\n"},
        {"leading blanks and a long word", {1440, 1440, 1440, SO_ALIGN_LEFT, 240, 12, {}},
         "   a extraordinarilylongwordhere b", "   a\nextraordinarilylongwordhere\nb\n"},
        {"a tab goes to the next stop, the text after it wraps below it",
         {1440, 1440, 1440, SO_ALIGN_LEFT, 240, 12, {tab(SO_TAB_LEFT, 1440)}}, "1.\tItem text that wraps",
         "1.        Item text\n          that wraps\n"},
        {"an empty line", {1440, 1440, 1440, SO_ALIGN_LEFT, 240, 12, {}}, "", "\n"},
    };
    RenderOptions options;
    options.width = 20;
    for (const Case& c : cases) {
        const std::string text = renderToString(
            "text",
            [&](ScriptedFilter& f) {
                f.chunkStart(c.layout);
                f.line(c.text);
                f.end();
            },
            {}, options);
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST(RenderersFurniture, ReadsHeadAndFootCommands) {
    struct Case {
        const char* echo;
        std::optional<FurnitureCommand> expected;
    };
    using K = FurnitureKind;
    using P = FurniturePages;
    const Case cases[] = {
        {"..HEAD1OC", FurnitureCommand{K::Header, 1, P::Odd, false}},
        {"..foot2e", FurnitureCommand{K::Footer, 2, P::Even, false}},
        {"..HEADER", FurnitureCommand{K::Header, 1, P::Even, false}},  // no digits: line 1; R aligns
        {"..FOOT3X", FurnitureCommand{K::Footer, 3, P::All, false}},
        {"..HEAD\r", FurnitureCommand{K::Header, 1, P::All, true}},
        {"..HEAD0O", FurnitureCommand{K::Header, 0, P::Odd, false}},    // not a line that is kept
        {"..HEAD12O", FurnitureCommand{K::Header, 0, P::Odd, false}},
        {"..HEAD99999999999O", FurnitureCommand{K::Header, 0, P::Odd, false}},
        {"..HEAD1", std::nullopt},  // no terminator yet
        {"..HEA", std::nullopt},
        {"..PAGE", std::nullopt},
        {"...HEAD1OC", std::nullopt},
        {"..LAYOUT002", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<FurnitureCommand> read = readFurnitureCommand(c.echo);
        // Must stop the test on a mismatch, since the comparisons below dereference both
        // optionals.
        ASSERT_EQ(read.has_value(), c.expected.has_value()) << c.echo;
        if (!read) continue;
        EXPECT_EQ(read->kind, c.expected->kind) << c.echo;
        EXPECT_EQ(read->line, c.expected->line) << c.echo;
        EXPECT_EQ(read->pages, c.expected->pages) << c.echo;
        EXPECT_EQ(read->endsLine, c.expected->endsLine) << c.echo;
    }
}

// Text has no pages: header and footer lines are left out, and shown where
// they stand with the command text when asked.
TEST(RenderersText, LeavesHeadersAndFootersOut) {
    // These scripts bring their own chunk starts and document end, so the framing is empty. The
    // four documents differ only in their furniture and must therefore give the same text.
    for (const FurnitureDocument& document : furnitureDocuments()) {
        EXPECT_EQ(renderToString("text", document.calls, {}), "Page one\n\fPage two\n") << document.name;
    }
    RenderOptions shown;
    shown.showCommands = true;
    // Index 2 is the odd and even document, so the expected text depends on the order of that
    // table. Command text and line text are joined without a blank because the script sends none
    // between them.
    EXPECT_EQ(renderToString("text", furnitureDocuments()[2].calls, {}, shown),
              "..HEAD1OROdd\n..HEAD1ELEven\n..FOOT1ECEven foot\nPage one\n..PAGE\n\fPage two\n");
    // Body text around a footer line inside its paragraph stays one paragraph.
    EXPECT_EQ(render([](ScriptedFilter& f) {
                  // The footer line runs from its command up to the page break, so " page" is left
                  // out with it. The break then cuts the paragraph, and "rest" starts the next
                  // page as body text.
                  f.text("Body ");
                  f.typed("..FOOT1OR");
                  f.listener.paraAlign(SO_ALIGN_RIGHT);
                  f.text(" page");
                  f.typed("..PAGE");
                  f.listener.emitSpecial(SO_SPECIAL_PAGE_BREAK, SO_SPECIAL_PAGE_BREAK_SUBCODE);
                  f.line("rest");
                  f.end();
              }),
              "Body\n\frest\n");
}

TEST(RenderersText, ShowsCommandTextOnlyWhenAsked) {
    // One script serves both runs, so the two expected texts differ only through showCommands.
    auto calls = [](ScriptedFilter& f) {
        f.text("One");
        f.paragraphEnd();
        f.typed("..LAYOUT002");
        f.paragraphEnd();
        // Echoes of layout switch lines come sign-extended; 0xFFFF is the end of input.
        f.listener.emitCharTyped(0xFF82, SO_CHAR_TYPE_COMMAND);
        // Must be recognised before the value is cut to its low byte. That cut is right for
        // 0xFF82, which gives 0x82 and so é, but here it would give 0xFF, a no-break space in
        // CP437, and add a character to that line.
        f.listener.emitCharTyped(KP_END_OF_INPUT, SO_CHAR_TYPE_COMMAND);
        f.paragraphEnd();
        f.text("Two");
        f.paragraphEnd();
        f.pageLine();
        f.paragraphEnd();
        f.end();
    };
    // Both command-only paragraphs vanish, while the page break at the end keeps its form feed
    // although no text follows it.
    EXPECT_EQ(render(calls), "One\nTwo\n\f");

    RenderOptions shown;
    shown.showCommands = true;
    EXPECT_EQ(render(calls, shown), "One\n..LAYOUT002\n\xC3\xA9\nTwo\n..PAGE\n\f");
}

// With pageBreaks off the break is written as a line feed where the form feed would stand:
// "One\n", then "\n", then "Two\n".
TEST(RenderersText, PageBreaksCanBecomeBlankLines) {
    RenderOptions options;
    options.pageBreaks = false;
    const std::string text = render(
        [](ScriptedFilter& f) {
            f.text("One");
            f.paragraphEnd();
            f.pageLine();
            f.paragraphEnd();
            f.text("Two");
            f.paragraphEnd();
            f.end();
        },
        options);
    EXPECT_EQ(text, "One\n\nTwo\n");
}

TEST(RenderersText, DecodesWithTheChosenCodePage) {
    RenderOptions options;
    options.encoding = "CP1252";
    EXPECT_EQ(render(
                  [](ScriptedFilter& f) {
                      // Byte 0x80 tells the pages apart: it is the euro sign in CP1252 but Ç in
                      // CP437, so an ignored encoding option would be noticed.
                      f.text("5 \x80");
                      f.paragraphEnd();
                      f.end();
                  },
                  options),
              "5 \xE2\x82\xAC\n");
}

// Drives the renderer directly, with no settings announced and no end of document sent. finish()
// has to close the open paragraph itself, and a second call must succeed without writing another
// line feed.
TEST(RenderersText, FinishEndsAnOpenDocumentOnce) {
    std::ostringstream out;
    std::unique_ptr<Renderer> renderer = makeRenderer("text", out);
    ASSERT_NE(renderer, nullptr);
    renderer->emitChar('A');
    EXPECT_FALSE(renderer->finished());
    EXPECT_TRUE(renderer->finish());
    EXPECT_TRUE(renderer->finished());
    EXPECT_TRUE(renderer->finish());
    EXPECT_EQ(out.str(), "A\n");

}

// Every output of the table, the trace among them, reports a stream that
// failed when it completes.
TEST(RenderersFormats, EveryOutputReportsAFailedWrite) {
    for (const OutputFormat& format : OutputFormats()) {
        std::ostringstream broken;
        broken.setstate(std::ios::badbit);
        std::string error;
        std::unique_ptr<totalword::host::Output> output = MakeOutput(format, broken, OutputSettings{});
        ASSERT_NE(output, nullptr) << format.name << ": " << error;
        ScriptedFilter f{*output};
        f.chunkStart();
        f.line("A");
        f.end();
        EXPECT_FALSE(output->finish()) << format.name;
        EXPECT_FALSE(output->error().empty()) << format.name;
    }
}

}  // namespace

// Built from characters of one to four bytes, so the count is known by
// construction; lengths around the eight-byte steps of the counter.
TEST(RenderersCodePage, CountsCharactersOfEveryWidthAtEveryLength) {
    // The characters take 1, 2, 3, 4 and 3 bytes, so character count and byte count drift apart
    // and characters fall across the counter's eight-byte steps.
    const std::vector<std::string> characters = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xE2\x94\x80"};
    for (std::size_t length = 0; length <= 40; ++length) {
        for (std::size_t seed = 0; seed < characters.size(); ++seed) {
            std::string text;
            // The seed picks a different first character each time, and i / 3 shifts the sequence
            // after every third one. With length 4 and seed 0 the indexes are 0, 2, 4, 2: 1 + 3 +
            // 3 + 3 = 10 bytes that must count as 4, the last character lying across the eighth
            // byte. Length 0 gives an empty string, which must count as 0.
            for (std::size_t i = 0; i < length; ++i) text += characters[(i * 7 + seed * 3 + i / 3) % characters.size()];
            EXPECT_EQ(characterCount(text), length) << "length " << length << ", seed " << seed;
        }
    }
}
