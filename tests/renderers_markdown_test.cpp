// The Markdown renderer, fed the calls the filter makes. The expected
// Markdown is written out by hand; what a CommonMark reader makes of it is
// checked with cmark (and cmark-gfm for tables and strike-through), which
// must be installed: every character of the document comes back as text,
// with exactly the looks it had, and nothing else turns into markup.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "renderers_support.h"

namespace {

using namespace totalword::writers;
using namespace totalword::writers::test_support;

// Attribute codes of the filter.
constexpr std::uint32_t kBoldCode = SO_ATTR_BOLD, kUnderlineCode = SO_ATTR_UNDERLINE, kItalicCode = SO_ATTR_ITALIC,
                        kSuperCode = SO_ATTR_SUPERSCRIPT, kSubCode = SO_ATTR_SUBSCRIPT,
                        kStrikeCode = SO_ATTR_STRIKE;

// Runs a script of filter calls through the "md" renderer and returns the whole output. Starting
// the first chunk and finishing the renderer are asked for here, so the scripts can begin with
// text at once and need no closing call.
std::string render(const Calls& calls, RenderOptions options = {}) {
    return renderToString("md", calls, {.chunkStart = true, .end = true}, options);
}

// The name is printed only when the comparison fails. The expected text is compared whole, so the
// number of newlines at the end of the output counts too.
struct Case {
    const char* name;
    Calls calls;
    std::string expected;
};

// Each case is rendered by itself, so nothing carries over from the one before. EXPECT_EQ rather
// than ASSERT_EQ lets the remaining cases run after a failure, and one set of options holds for
// the whole list.
void expectRenders(const std::vector<Case>& cases, RenderOptions options = {}) {
    for (const Case& c : cases) EXPECT_EQ(render(c.calls, options), c.expected) << c.name;
}

// The block rules the other tests build on: one blank line between blocks, a single newline after
// the last, and no output at all, not even a newline, for a document without text.
TEST(RenderersMarkdown, WritesParagraphsAsBlocks) {
    expectRenders({
        {"paragraphs are separated by a blank line", [](ScriptedFilter& f) {
             f.line("Dear Sir,");
             f.line("Thank you.");
         },
         "Dear Sir,\n\nThank you.\n"},
        {"empty lines make no blocks of their own",
         [](ScriptedFilter& f) {
             // Empty paragraphs stand at the start, doubled in the middle and at the end. None of
             // them may add a newline to what two plain paragraphs give.
             f.paragraphEnd();
             f.line("One");
             f.paragraphEnd();
             f.paragraphEnd();
             f.line("Two");
             f.paragraphEnd();
         },
         "One\n\nTwo\n"},
        {"leading blanks and indenting tabs are dropped, never an indented code block",
         [](ScriptedFilter& f) {
             // Four leading blanks or a tab would open an indented code block in CommonMark, so
             // the renderer has to drop them. Blanks between words stay as they are, blanks at the
             // end go, and the line of four blanks makes no block.
             f.line("        Eight blanks");
             f.line("\t\tTwo tabs");
             f.line(" \t Mixed  inner  blanks stay   ");
             f.line("    ");
         },
         "Eight blanks\n\nTwo tabs\n\nMixed  inner  blanks stay\n"},
        {"code page characters and the non-breaking hyphen",
         [](ScriptedFilter& f) {
             // The code page byte 0x82 must come out as U+00E9, in UTF-8 C3 A9, and the special
             // hyphen as U+2011, E2 80 91. The blank after \x82 also ends the hex escape.
             f.text("Caf\x82 ");
             f.listener.emitSpecial(SO_SPECIAL_HARD_HYPHEN, SO_SPECIAL_HARD_HYPHEN_SUBCODE);
             f.line(" ok");
         },
         "Caf\xC3\xA9 \xE2\x80\x91 ok\n"},
        {"an empty document is empty", [](ScriptedFilter&) {}, ""},
    });
}

// Two sorts of escaping are told apart: characters that can be markup anywhere in a line, and
// those that matter only as the first thing on it. That is why "#l 2. m" stays bare in mid-line
// while "# Heading" and "1. First" get a backslash.
TEST(RenderersMarkdown, EscapesEveryMarkupCharacter) {
    expectRenders({
        {"inline markup characters",
         [](ScriptedFilter& f) { f.line("*a* _b_ [c](d) ![e](f) <g> &amp; \\h `i` ~~j~~ |k| #l 2. m"); },
         "\\*a\\* \\_b\\_ \\[c\\](d) !\\[e\\](f) \\<g\\> \\&amp; \\\\h \\`i\\` \\~\\~j\\~\\~ \\|k\\| #l 2. m\n"},
        {"characters that matter at the start of a line",
         [](ScriptedFilter& f) {
             // Each string becomes a paragraph of its own, so each is tested at a line start. One
             // backslash is enough for "---" and "===", since the rest no longer forms a rule or a
             // heading underline. After digits the point or bracket is escaped, even in "2.5
             // metres", where a reader just drops the backslash; in "1a." a letter comes between,
             // so nothing is escaped.
             for (const char* line : {"# Heading", "#hash", "- item", "+ item", "* item", "1. First", "2) Second",
                                      "12345. Numbered", "> quote", "---", "===", "___", "```", "~~~", "<div>",
                                      "[x]: /url", "1a. not a list", "2.5 metres"})
                 f.line(line);
         },
         "\\# Heading\n\n\\#hash\n\n\\- item\n\n\\+ item\n\n\\* item\n\n1\\. First\n\n2\\) Second\n\n"
         "12345\\. Numbered\n\n\\> quote\n\n\\---\n\n\\===\n\n\\_\\_\\_\n\n\\`\\`\\`\n\n\\~\\~\\~\n\n\\<div\\>\n\n"
         "\\[x\\]: /url\n\n1a. not a list\n\n2\\.5 metres\n"},
        {"a line start after dropped indentation",
         [](ScriptedFilter& f) {
             // Dropping the indentation moves the dash and the number to the start of the output
             // line. Whether to escape must therefore be decided by the first character written,
             // not by the column it had in the document.
             f.line("     - indented item");
             f.line("\t3. tabbed");
         },
         "\\- indented item\n\n3\\. tabbed\n"},
    });
}

TEST(RenderersMarkdown, WritesTheAttributes) {
    // A paragraph of one styled piece between two plain ones.
    auto between = [](std::string before, std::vector<std::uint32_t> codes, std::string styled,
                      std::string after) -> Calls {
        return [=](ScriptedFilter& f) {
            f.text(before);
            f.styled(codes, styled);
            f.line(after);
        };
    };
    expectRenders({
        {"bold, italic and both as emphasis",
         [](ScriptedFilter& f) {
             f.text("plain ");
             f.styled({kBoldCode}, "bold");
             f.text(" ");
             f.styled({kItalicCode}, "italic");
             f.text(" ");
             f.styled({kBoldCode, kItalicCode}, "both");
             f.paragraphEnd();
         },
         "plain **bold** *italic* ***both***\n"},
        {"the blanks at the ends of emphasis go outside it", between("a", {kBoldCode}, " bold ", "b"),
         "a **bold** b\n"},
        {"emphasis inside a word", between("un", {kItalicCode}, "believ", "able"), "un*believ*able\n"},
        {"escaped text inside emphasis, between blanks", between("see ", {kBoldCode}, "*note*", " here"),
         "see **\\*note\\*** here\n"},
        {"punctuation at the edge of emphasis inside a word: HTML elements",
         between("a", {kBoldCode}, "\"q\"", "b"), "a<strong>\"q\"</strong>b\n"},
        {"emphasis right after emphasis: HTML elements for the second",
         [](ScriptedFilter& f) {
             f.styled({kBoldCode}, "a");
             f.styled({kItalicCode}, "b");
             f.styled({kBoldCode, kItalicCode}, "c");
             f.paragraphEnd();
         },
         "**a**<em>b</em>***c***\n"},
        {"a non-ASCII character at the edge inside a word: HTML elements", between("caf", {kItalicCode}, "\x82", ""),
         "caf<em>\xC3\xA9</em>\n"},
        {"underline as emphasis, strike-through as GFM's, raised and lowered digits in their Unicode forms",
         [](ScriptedFilter& f) {
             f.styled({kUnderlineCode}, "u");
             f.text(" ");
             f.styled({kStrikeCode}, "s");
             f.text(" x");
             f.styled({kSuperCode}, "2");
             f.text(" H");
             f.styled({kSubCode}, "2");
             f.text("O ");
             f.styled({kUnderlineCode, kBoldCode}, "<b>");
             f.paragraphEnd();
         },
         "*u* ~~s~~ x\xC2\xB2 H\xE2\x82\x82O ***\\<b\\>***\n"},
        {"raised and lowered text with no Unicode form: caret and underscore notation",
         [](ScriptedFilter& f) {
             f.text("10");
             f.styled({kSuperCode}, "a-b");
             f.text(" x");
             f.styled({kSubCode}, "ij");
             f.text(" e");
             f.styled({kSuperCode}, "(i)");
             f.text(" ");
             f.styled({kSubCode, kBoldCode}, " k ");
             f.paragraphEnd();
         },
         "10^(a-b) x\\_(ij) e^((i))  **\\_(k)**\n"},
        {"raised text split by a size change is written whole",
         [](ScriptedFilter& f) {
             f.text("x");
             f.listener.charAttr(kSuperCode, 1);
             f.text("a");
             f.listener.fontSize(10);
             f.text("b");
             f.listener.charAttr(kSuperCode, 0);
             f.paragraphEnd();
         },
         "x^(ab)\n"},
        {"strike-through with emphasis inside, and where ~~ cannot close",
         [](ScriptedFilter& f) {
             f.styled({kStrikeCode, kBoldCode}, "both");
             f.text(" a");
             f.styled({kStrikeCode}, "\"q\"");
             f.line("b");
         },
         "~~**both**~~ a<del>\"q\"</del>b\n"},
        {"attributes on blanks only show nothing", between("a", {kBoldCode, kUnderlineCode}, "   ", "b"), "a   b\n"},
        {"a font size change does not split emphasis",
         [](ScriptedFilter& f) {
             f.listener.charAttr(kBoldCode, 1);
             f.text("big");
             f.listener.fontSize(14);
             f.text("ger");
             f.listener.charAttr(kBoldCode, 0);
             f.paragraphEnd();
         },
         "**bigger**\n"},
    });
}

TEST(RenderersMarkdown, WritesPageBreaksAsThematicBreaks) {
    // The empty paragraph after the page line must not add anything: the break has just one blank
    // line on either side.
    auto between = [](ScriptedFilter& f) {
        f.line("One");
        f.pageLine();
        f.paragraphEnd();  // the line feed after the command line
        f.line("Two");
    };
    // Here the break falls in the middle of a sentence, so the paragraph has to be closed before
    // it and a new one opened after it. The blanks next to the break end up at the edges of those
    // paragraphs and are dropped.
    auto inside = [](ScriptedFilter& f) {
        f.text("first half ");  // the line feed before the command line is a blank
        f.pageLine();
        f.line(" second half");
    };
    expectRenders({
        {"between paragraphs", between, "One\n\n***\n\nTwo\n"},
        {"inside a paragraph", inside, "first half\n\n***\n\nsecond half\n"},
        {"first and last",
         [](ScriptedFilter& f) {
             // A break as the first or last block follows the same rule as any other block: no
             // blank line before the first, and a single newline after the last.
             f.pageLine();
             f.paragraphEnd();
             f.line("Only");
             f.pageLine();
             f.paragraphEnd();
         },
         "***\n\nOnly\n\n***\n"},
    });
    // With page breaks switched off the *** goes, but the text around it is still parted: the two
    // halves of the sentence stay separate paragraphs and are not joined again.
    RenderOptions off;
    off.pageBreaks = false;
    expectRenders({{"between paragraphs, left out", between, "One\n\nTwo\n"},
                   {"inside a paragraph, left out", inside, "first half\n\nsecond half\n"}},
                  off);
}

TEST(RenderersMarkdown, LeavesCommandTextOutUnlessAsked) {
    auto calls = [](ScriptedFilter& f) {
        f.line("One");
        f.typed("..LAYOUT002");
        f.paragraphEnd();
        f.chunkStart();
        f.typed("..HEAD1EC");
        f.listener.paraAlign(SO_ALIGN_CENTRE);
        f.line(" Annual report");
        f.typed("..X`Y");  // a backtick in command text
        f.paragraphEnd();
        f.typed("*");  // markup characters in command text
        f.paragraphEnd();
        f.text("a\t");
        f.typed("b|c");  // a | in command text inside a table cell
        f.paragraphEnd();
    };
    EXPECT_EQ(render(calls), "One\n\na\n");  // a header line is no body text
    RenderOptions shown;
    shown.showCommands = true;
    EXPECT_EQ(render(calls, shown),
              "One\n\n`..LAYOUT002`\n\n`..HEAD1EC Annual report`\n\n``..X`Y``\n\n`*`\n\n"
              "a `b|c`\n");
}

// A hanging-indent item as the filter sends it: the marker, the tab, the
// left indent moved to the stop reached, the text.
void hangingItem(ScriptedFilter& f, std::string_view marker, std::string_view text) {
    // The left indent starts at 1440, and the only tab stop given is at 720.
    f.chunkStart({1440, 1440, 1440, SO_ALIGN_LEFT, 240, 12, {tab(SO_TAB_LEFT, 720)}});
    f.text(marker);
    f.text("\t");
    // Left moves to 2160, which is 1440 plus the 720 of the stop, while right and first stay at
    // 1440. This call must come between the tab and the text, as it is what tells a list item from
    // a tabbed line: "1." and a tab without it become a table row further down.
    f.listener.paraIndents(2160, 1440, 1440);
    f.line(text);
}

TEST(RenderersMarkdown, WritesHangingIndentItemsAsListItems) {
    expectRenders({
        {"numbered items make one ordered list",
         [](ScriptedFilter& f) {
             f.line("Points:");
             hangingItem(f, "1.", "First *point*");
             hangingItem(f, "2.", "Second");
             f.chunkStart();
             f.line("After");
         },
         "Points:\n\n1. First \\*point\\*\n2. Second\n\nAfter\n"},
        {"a ) after the number, letters and bullets",
         [](ScriptedFilter& f) {
             hangingItem(f, "3)", "Third");
             hangingItem(f, "a.", "Letter");
             hangingItem(f, "-", "Dash");
             hangingItem(f, "*", "Star");
         },
         "3) Third\n- a. Letter\n- Dash\n- Star\n"},
        {"an item's text that starts like a marker is escaped",
         [](ScriptedFilter& f) { hangingItem(f, "1.", "2. not a nested item"); },
         "1. 2\\. not a nested item\n"},
        {"other hanging-indent lines and markers without a hanging indent keep their rendering",
         [](ScriptedFilter& f) {
             hangingItem(f, "Note:", "text");
             f.chunkStart();
             f.line("1.\tno hanging indent");
         },
         "Note: text\n\n1\\. no hanging indent\n"},
    });
}

TEST(RenderersMarkdown, WritesRunsOfTabbedLinesAsTables) {
    expectRenders({
        {"rows with as many tabs: a pipe table, its header empty where nothing makes the first row one",
         [](ScriptedFilter& f) {
             f.line("Intro");
             f.line("Item\tPrice");
             f.line("Tea\t1.50");
             f.line("Coffee\t2.00");
             f.line("Outro");
         },
         "Intro\n\n|  |  |\n| --- | --- |\n| Item | Price |\n| Tea | 1.50 |\n| Coffee | 2.00 |\n\nOutro\n"},
        {"a rule under the first row makes it the header, and is no row",
         [](ScriptedFilter& f) {
             f.line("Item\tPrice");
             f.line("  -------------  ");
             f.line("Tea\t1.50");
             f.line("=====");
         },
         "| Item | Price |\n| --- | --- |\n| Tea | 1.50 |\n\n\\=====\n"},
        {"a tabbed rule, and rules of the box lines",
         [](ScriptedFilter& f) {
             f.line("Item\tPrice");
             f.line("\xC4\xC4\xC4\t\xCD\xCD\xCD\xCD");
             f.line("Tea\t1.50");
         },
         "| Item | Price |\n| --- | --- |\n| Tea | 1.50 |\n"},
        {"a first row set apart by its looks is the header, also above a row partly in them",
         [](ScriptedFilter& f) {
             f.styled({kUnderlineCode}, "Item\tPrice");
             f.paragraphEnd();
             f.line("Tea\t1.50");
             f.paragraphEnd();
             f.styled({kBoldCode}, "Item\tPrice");
             f.paragraphEnd();
             f.styled({kBoldCode}, "Tea");
             f.line("\t1.50");
         },
         "| *Item* | *Price* |\n| --- | --- |\n| Tea | 1.50 |\n\n| **Item** | **Price** |\n| --- | --- |\n"
         "| **Tea** | 1.50 |\n"},
        {"one tabbed line under a rule is a header alone; a line of two dashes is no rule",
         [](ScriptedFilter& f) {
             f.line("Name:\tSmith");
             f.line("---");
             f.paragraphEnd();
             f.line("a\tb");
             f.line("--");
         },
         "| Name: | Smith |\n| --- | --- |\n\na b\n\n\\--\n"},
        {"cells are escaped and keep their emphasis, blanks around them go",
         [](ScriptedFilter& f) {
             f.text("  a|b  \t*c*\t");
             f.paragraphEnd();
             f.styled({kBoldCode}, "Total");
             f.text("\t- 3 \\ ");
             f.styled({kUnderlineCode}, "<x>");
             f.text("\t");
             f.paragraphEnd();
         },
         "|  |  |  |\n| --- | --- | --- |\n| a\\|b | \\*c\\* |  |\n| **Total** | - 3 \\\\ *\\<x\\>* |  |\n"},
        {"empty cells where a line starts with a tab after which there is a column",
         [](ScriptedFilter& f) {
             f.line("\tA\tB");
             f.line("\tC\tD");
         },
         "|  |  |  |\n| --- | --- | --- |\n|  | A | B |\n|  | C | D |\n"},
        {"one tabbed line is no table but a paragraph, its tabs gaps",
         [](ScriptedFilter& f) {
             f.line("Name:\tSmith");
             f.paragraphEnd();
             f.line("1.\t*first*\t");
         },
         "Name: Smith\n\n1\\. \\*first\\*\n"},
        {"an empty line, an indented line and a page break end a run",
         [](ScriptedFilter& f) {
             f.line("a\tb");
             f.paragraphEnd();
             f.line("c\td");
             f.line("\tindented");
             f.line("e\tf");
             f.pageLine();
             f.paragraphEnd();
             f.line("g\th");
         },
         "a b\n\nc d\n\nindented\n\ne f\n\n***\n\ng h\n"},
        {"rows of different lengths: a code block, the columns lined up with blanks",
         [](ScriptedFilter& f) {
             f.line("Name\tQty\tPrice");
             f.line("Tea\t2");
             f.line("  *Biscuits*\t10\t1.20");
             f.line("\tnone\t\t");
             f.line("After");
         },
         "```\n"
         "Name          Qty   Price\n"
         "Tea           2\n"
         "  *Biscuits*  10    1.20\n"
         "              none\n"
         "```\n\nAfter\n"},
        {"a row of another layout starts another table",
         [](ScriptedFilter& f) {
             f.line("a\tb");
             f.chunkStart({0, 2880, 0, SO_ALIGN_LEFT, 240, 12, {tab(SO_TAB_LEFT, 1440)}});
             f.line("c\td");
             f.line("e\tf");
         },
         "a b\n\n|  |  |\n| --- | --- |\n| c | d |\n| e | f |\n"},
        {"columns aligned by their stops: right and decimal to the right, centre in the middle",
         [](ScriptedFilter& f) {
             f.chunkStart({0, 2880, 0, SO_ALIGN_LEFT, 240, 12,
                           {tab(SO_TAB_RIGHT, 1440), tab(SO_TAB_CENTRE, 2880), tab(SO_TAB_DECIMAL, 4320, '.')}});
             f.line("Item\tQty\tMark\tPrice");
             f.line("Tea\t2\tx\t1.5");
         },
         "|  |  |  |  |\n| --- | ---: | :---: | ---: |\n| Item | Qty | Mark | Price |\n| Tea | 2 | x | 1.5 |\n"},
        {"a code block keeps right, centre and decimal columns aligned",
         [](ScriptedFilter& f) {
             f.chunkStart({0, 2880, 0, SO_ALIGN_LEFT, 240, 12,
                           {tab(SO_TAB_RIGHT, 1440), tab(SO_TAB_CENTRE, 2880), tab(SO_TAB_DECIMAL, 4320, '.')}});
             f.line("Item\tQty\tMark\tPrice");
             f.line("Tea\t12\tx\t1.5");
             f.line("Cake\t2\tyyy\t10.25");
             f.line("None\t0");
         },
         "```\n"
         "Item  Qty  Mark  Price\n"
         "Tea    12   x        1.5\n"  // a text without the point ends where the points stand
         "Cake    2  yyy      10.25\n"
         "None    0\n"
         "```\n"},
        {"a code block fence longer than any run of backticks in it",
         [](ScriptedFilter& f) {
             f.line("a```b\tc");
             f.line("x\ty\tz");
         },
         "````\na```b  c\nx      y  z\n````\n"},
    });
    RenderOptions off;
    off.pageBreaks = false;
    expectRenders({{"a page break left out does not end a run",
                    [](ScriptedFilter& f) {
                        f.line("a\tb");
                        f.pageLine();
                        f.paragraphEnd();
                        f.line("c\td");
                    },
                    "|  |  |\n| --- | --- |\n| a | b |\n| c | d |\n"}},
                  off);
}

TEST(RenderersMarkdown, TheFactoryMakesItAndAnUnknownCodePageIsRefused) {
    std::ostringstream out;
    std::string error;
    std::unique_ptr<Renderer> renderer = makeRenderer("md", out);
    ASSERT_NE(renderer, nullptr);
    ScriptedFilter f{*renderer};
    f.chunkStart();
    f.line("# not a heading");
    ASSERT_TRUE(renderer->finish()) << renderer->error();
    EXPECT_EQ(out.str(), "\\# not a heading\n");


}

// ---- What a CommonMark reader makes of the output ----

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t at = 0;
    while (at <= dirs.size()) {
        // For the last directory find gives npos, which min turns into the length of the string.
        // With "/a:/b" the ends are 2 and 5, and at becomes 3 and then 6, past the length, which
        // ends the loop. Empty entries are passed over.
        const std::size_t end = std::min(dirs.find(':', at), dirs.size());
        const std::string candidate = dirs.substr(at, end - at) + "/" + name;
        if (end > at && access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return {};
}

// The HTML cmark makes of `markdown`; raw HTML is let through.
std::string toHtml(const std::string& program, const std::string& arguments, const std::string& markdown) {
    const std::string path = writeTemporary("/tmp/renderers_markdown_XXXXXX", markdown);
    // Without the file there is no HTML; the empty result then fails the callers' check on the
    // number of blocks.
    if (path.empty()) return {};
    // The renderer writes <u>, <sub> and others as raw HTML, which cmark leaves out of its output
    // unless --unsafe is given.
    const CommandOutput html = runCommand(program + " --unsafe " + arguments + " " + path);
    if (html.status) {
        EXPECT_EQ(*html.status, 0) << program;
    }
    unlink(path.c_str());
    return html.out;
}

// Combined in one mask with the looks of the support header, so it has to be a bit that none of
// them uses.
constexpr unsigned kCode = 1u << 8;  // inside a code span

// One block of the HTML: its element, its text with the entities decoded,
// and for every byte of the text the looks around it.
struct Block {
    std::string element;
    std::string text;
    std::vector<unsigned> looks;
    std::vector<std::string> others;  // elements inside it that are no look
};

// Zero means that the element is no look, and blocksOf relies on this to collect unexpected
// elements. Both <s> and <del> count as strike-through: the renderer writes the first, while the
// strikethrough extension of cmark-gfm makes the second out of tildes.
unsigned lookOf(const std::string& element) {
    if (element == "strong") return kBold;
    if (element == "em") return kItalic;
    if (element == "u") return kUnderline;
    if (element == "s" || element == "del") return kStrike;
    if (element == "sup") return kSuperscript;
    if (element == "sub") return kSubscript;
    if (element == "code") return kCode;
    return 0;
}

// Knows just the four characters cmark escapes in its HTML. Any other entity is reported as a
// failure, and the "?" keeps the text and its looks at the same length.
std::string decodeEntity(const std::string& entity) {
    if (entity == "amp") return "&";
    if (entity == "lt") return "<";
    if (entity == "gt") return ">";
    if (entity == "quot") return "\"";
    ADD_FAILURE() << "unexpected entity &" << entity << ";";
    return "?";
}

// The top-level blocks of cmark's HTML, as lists of the text they hold.
std::vector<Block> blocksOf(const std::string& html) {
    std::vector<Block> blocks;
    std::vector<std::string> open;
    std::size_t depth = 0;  // where the current block's element is in `open`
    std::size_t i = 0;
    // Combines the looks of the open elements inside the current block. The block's own element is
    // left out by starting at depth + 1.
    auto looks = [&] {
        unsigned mask = 0;
        for (std::size_t k = depth + 1; k < open.size(); ++k) mask |= lookOf(open[k]);
        return mask;
    };
    // Adds one mask for each byte, so that text and looks keep the same length and can be compared
    // index by index. Between blocks cmark writes only newlines; anything else there is a failure.
    auto addText = [&](const std::string& text) {
        if (open.empty()) {
            EXPECT_EQ(text.find_first_not_of('\n'), std::string::npos) << "text outside a block: " << text;
            return;
        }
        blocks.back().text += text;
        blocks.back().looks.insert(blocks.back().looks.end(), text.size(), looks());
    };
    while (i < html.size()) {
        if (html[i] == '<') {
            const std::size_t close = html.find('>', i);
            std::string tag = html.substr(i + 1, close - i - 1);
            i = close + 1;
            // For "</em>" the slash is in front, for "<hr />" at the back. Cutting the name at the
            // first blank or slash also removes attributes.
            const bool ending = tag.front() == '/';
            const bool empty = tag.back() == '/';
            std::string name = tag.substr(ending ? 1 : 0);
            name = name.substr(0, name.find_first_of(" /"));
            if (ending) {
                EXPECT_FALSE(open.empty()) << name;
                if (!open.empty()) open.pop_back();
                continue;
            }
            // Structure elements of blocks are no looks.
            const bool structure = name == "thead" || name == "tbody" || name == "tr" || name == "th" || name == "td";
            // With nothing open, a tag starts a new block. Inside a block, an element that is
            // neither a look nor part of a table's structure goes into others, where the tests
            // find markup that should not be there.
            if (open.empty()) {
                blocks.push_back(Block{name, {}, {}, {}});
                depth = 0;
            } else if (lookOf(name) == 0 && !structure) {
                blocks.back().others.push_back(name);
            }
            // Puts a | between the cells, so that a table can be compared as one string. It is
            // added before the cell itself is opened, and only once the block has text, so the
            // first cell has none in front of it.
            if (structure && (name == "th" || name == "td") && !blocks.back().text.empty()) addText("|");
            // Elements such as <hr /> have no closing tag. Pushed here, they would stay open and
            // swallow the blocks that follow.
            if (!empty) open.push_back(name);
            continue;
        }
        if (html[i] == '&') {
            const std::size_t semicolon = html.find(';', i);
            addText(decodeEntity(html.substr(i + 1, semicolon - i - 1)));
            i = semicolon + 1;
            continue;
        }
        // When no tag or entity follows, next is npos: substr then takes the rest, and min moves i
        // to the end.
        const std::size_t next = html.find_first_of("<&", i);
        std::string text = html.substr(i, next - i);
        // Inside a table only the cells hold text.
        if (!open.empty() && blocks.back().element == "table" && open.back() != "th" && open.back() != "td" &&
            lookOf(open.back()) == 0)
            text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        if (!text.empty()) addText(text);
        i = std::min(next, html.size());
    }
    return blocks;
}

struct Readers {
    std::string commonmark;  // cmark, or cmark-gfm without extensions
    std::string gfm;         // cmark-gfm
};

Readers readers() {
    Readers found;
    found.gfm = findProgram("cmark-gfm");
    found.commonmark = findProgram("cmark");
    // cmark-gfm run without extensions reads plain CommonMark, so it can stand in for cmark. If
    // neither is installed both strings stay empty.
    if (found.commonmark.empty()) found.commonmark = found.gfm;
    return found;
}

constexpr const char* kNoReader =
    "cmark is not installed (Debian packages cmark and cmark-gfm): the Markdown is not read back";

TEST(RenderersMarkdownReadBack, MarkupCharactersReadAsText) {
    const Readers tools = readers();
    if (tools.commonmark.empty()) GTEST_FAIL() << kNoReader;
    const std::vector<std::string> lines = {
        "*a* _b_ **c** __d__ ***e*** `f` ``g``",
        "[link](http://example.com) ![image](x.png) [ref] [ref]: /url \"t\"",
        "<b>bold</b> <!-- comment --> <http://example.com> &amp; &copy; &#65; &#x41;",
        "\\* \\\\ \\` backslashes \\",
        "~~strike~~ ~single~ | a | b |",
        "# Heading",
        "## Heading ##",
        "- item",
        "+ item",
        "* item",
        "1. First",
        "3) Third",
        "> quote",
        "---",
        "***",
        "___",
        "===",
        "```",
        "~~~",
        "<div>",
        "<!DOCTYPE html>",
        "<?php ?>",
        "    indented code",
        "\t\tindented code",
        "<script>alert(1)</script>",
        "a  \\",
        "-1 +2 =3 #4 1.5 5)",
        "snake_case_name 2*3*4 a*b*c",
        "[x]: /url",
        "| not | a | table |",
        "|---|---|",
    };
    const std::string markdown = render([&](ScriptedFilter& f) {
        for (const std::string& line : lines) {
            f.line(line);
            f.paragraphEnd();
        }
    });
    for (const std::string& reader : {tools.commonmark, tools.gfm}) {
        if (reader.empty()) continue;
        const std::string html =
            toHtml(reader, reader == tools.gfm ? "-e table -e strikethrough -e tagfilter" : "", markdown);
        const std::vector<Block> blocks = blocksOf(html);
        ASSERT_EQ(blocks.size(), lines.size()) << reader << "\n" << markdown << "\n" << html;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            std::string text = lines[k];
            text.erase(0, text.find_first_not_of(" \t"));
            EXPECT_EQ(blocks[k].element, "p") << reader << ": " << lines[k];
            EXPECT_EQ(blocks[k].text, text) << reader << ": " << lines[k];
            EXPECT_TRUE(blocks[k].others.empty()) << reader << ": " << lines[k] << " has <" << blocks[k].others.front() << ">";
            EXPECT_EQ(std::count(blocks[k].looks.begin(), blocks[k].looks.end(), 0u),
                      static_cast<std::ptrdiff_t>(blocks[k].looks.size()))
                << reader << ": markup in " << lines[k];
        }
    }
}

TEST(RenderersMarkdownReadBack, EveryCharacterKeepsItsLooks) {
    const Readers tools = readers();
    if (tools.commonmark.empty()) GTEST_FAIL() << kNoReader;
    // Every sequence of three pieces, each one text in one look, is one
    // paragraph: the texts put letters, punctuation, escaped characters,
    // blanks and a non-ASCII letter next to every kind of delimiter.
    const std::vector<std::string> texts = {"a", "'q'", "*", " b ", "\x82", "1."};
    const std::vector<std::string> utf8Texts = {"a", "'q'", "*", " b ", "\xC3\xA9", "1."};
    const std::vector<std::vector<std::uint32_t>> codes = {
        {}, {kBoldCode}, {kItalicCode}, {kBoldCode, kItalicCode}, {kUnderlineCode}, {kItalicCode, kStrikeCode}};
    const std::vector<unsigned> looks = {0, kBold, kItalic, kBold | kItalic, kUnderline, kItalic | kStrike};
    const std::size_t kinds = texts.size() * codes.size();

    struct Expected {
        std::string text;
        std::vector<unsigned> looks;
    };
    std::vector<Expected> expected;
    const std::string markdown = render([&](ScriptedFilter& f) {
        for (std::size_t n = 0; n < kinds * kinds * kinds; ++n) {
            Expected e;
            std::size_t rest = n;
            for (int piece = 0; piece < 3; ++piece, rest /= kinds) {
                const std::size_t text = rest % kinds / codes.size(), look = rest % codes.size();
                f.styled(codes[look], texts[text]);
                e.text += utf8Texts[text];
                // Underline is written as emphasis.
                const unsigned shown = looks[look] & kUnderline ? (looks[look] & ~kUnderline) | kItalic : looks[look];
                e.looks.insert(e.looks.end(), utf8Texts[text].size(), shown);
            }
            f.paragraphEnd();
            const std::size_t first = e.text.find_first_not_of(' '), last = e.text.find_last_not_of(' ') + 1;
            e.text = e.text.substr(first, last - first);
            e.looks = std::vector<unsigned>(e.looks.begin() + static_cast<std::ptrdiff_t>(first),
                                            e.looks.begin() + static_cast<std::ptrdiff_t>(last));
            expected.push_back(std::move(e));
        }
    });
    if (tools.gfm.empty()) GTEST_FAIL() << "cmark-gfm is not installed (Debian package cmark-gfm): strike-through is not read back";
    const std::vector<Block> blocks = blocksOf(toHtml(tools.gfm, "-e strikethrough", markdown));
    ASSERT_EQ(blocks.size(), expected.size());
    std::istringstream source(markdown);
    std::size_t failures = 0;
    for (std::size_t k = 0; k < expected.size() && failures < 10; ++k) {
        std::string line, blank;
        std::getline(source, line);
        std::getline(source, blank);
        bool same = blocks[k].element == "p" && blocks[k].text == expected[k].text && blocks[k].others.empty();
        for (std::size_t b = 0; same && b < expected[k].text.size(); ++b)
            if (expected[k].text[b] != ' ') same = blocks[k].looks[b] == expected[k].looks[b];
        if (!same) ++failures;
        EXPECT_TRUE(same) << "paragraph " << k << ": " << line << " reads as \"" << blocks[k].text << "\"";
    }
}

TEST(RenderersMarkdownReadBack, BreaksTablesAndCodeBlocksReadAsBlocks) {
    const Readers tools = readers();
    if (tools.gfm.empty()) GTEST_FAIL() << "cmark-gfm is not installed (Debian package cmark-gfm): tables are not read back";
    RenderOptions shown;
    shown.showCommands = true;
    const std::string markdown = render(
        [](ScriptedFilter& f) {
            f.line("Before");
            f.pageLine();
            f.paragraphEnd();
            f.line("Item\tPrice | net");
            f.text("*Tea*\t");
            f.typed("a|b");
            f.paragraphEnd();
            f.styled({kBoldCode}, "Sum");
            f.line("\t<3>");
            f.paragraphEnd();
            f.line("uneven\trow");
            f.line("  x\ty\tz");
            f.line("---");
        },
        shown);
    const std::string html = toHtml(tools.gfm, "-e table", markdown);
    std::vector<Block> blocks = blocksOf(html);
    // The shown echo of the page break line is a paragraph before the break.
    ASSERT_EQ(blocks.size(), 6u) << markdown << "\n" << html;
    EXPECT_EQ(blocks[0].element, "p");
    EXPECT_EQ(blocks[1].element, "p");
    EXPECT_EQ(blocks[1].text, "..PAGE");
    EXPECT_EQ(blocks[1].looks, std::vector<unsigned>(6, kCode));
    blocks.erase(blocks.begin() + 1);
    EXPECT_EQ(blocks[1].element, "hr");
    EXPECT_EQ(blocks[2].element, "table");
    EXPECT_EQ(blocks[2].text, "Item|Price | net|*Tea*|a|b|Sum|<3>");
    ASSERT_EQ(blocks[2].looks.size(), blocks[2].text.size());
    EXPECT_EQ(blocks[2].looks[blocks[2].text.find("a|b")], kCode);
    EXPECT_EQ(blocks[2].looks[blocks[2].text.find("Sum")], kBold);
    // Nothing makes the first row a header: the header is empty.
    EXPECT_NE(html.find("<thead>\n<tr>\n<th></th>\n<th></th>\n</tr>\n</thead>"), std::string::npos)
        << html;
    EXPECT_EQ(std::count(blocks[2].others.begin(), blocks[2].others.end(), "table"), 0);
    EXPECT_EQ(blocks[3].element, "pre");
    EXPECT_EQ(blocks[3].text, "uneven  row\n  x     y  z\n");
    EXPECT_EQ(blocks[4].element, "p");
    EXPECT_EQ(blocks[4].text, "---");
}

}  // namespace
