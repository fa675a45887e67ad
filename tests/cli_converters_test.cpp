// What the converters make of the parts of a document that are not prose,
// as a user of the command meets them: command text (left out unless asked
// for, then shown in each output's own marked style; always in the trace),
// the alignment of HEAD and FOOT lines, page breaks, Markdown that keeps
// the document's markup characters literal; and what every
// subcommand shares: exit statuses, batches that keep the folder tree, the
// warning for a file that does not look like a TotalWord document, outputs
// that are written where they point.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli_support.h"
#include "html_support.h"
#include "tests/support/documents.h"

namespace totalword::testing {
namespace {

constexpr std::size_t npos = std::string::npos;

// Layout records: one-inch margins, left-aligned or justified paragraphs.
const documents::LayoutRecord kLeftLayout1{1, "\\0B;/4B;", "FJf;LD6;TS12;RP0;"};
const documents::LayoutRecord kLeftLayout2{2, "\\0B;/4B;", "FJf;LD6;TS12;RP0;"};
const documents::LayoutRecord kJustifiedLayout2{2, "\\0B;/4B;", "FJt;LD6;TS12;RP0;"};

// A document: the body, then the end marker line carrying the layout area.
std::string Document(const std::string& body,
                     const std::vector<documents::LayoutRecord>& records = {kLeftLayout1, kLeftLayout2}) {
    return documents::WithLayouts(body, records, format::kLayoutsStart);
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

bool HaveUnzip() {
    return ::access("/usr/bin/unzip", X_OK) == 0;
}

// What `totalword SUB OPTIONS FILE` writes for the document; for odt the
// package's content.xml. A failed run fails the test.
std::string Convert(const std::string& sub, const std::vector<std::string>& options, const std::string& document) {
    TempDir dir;
    WriteFile(dir / "doc.tw", document);
    std::vector<std::string> args{sub};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir / "doc.tw");
    if (sub == "odt") args.insert(args.end(), {"-o", dir / "doc.odt"});
    const CliRun run = RunCli(args);
    EXPECT_EQ(run.status, 0) << sub << ": " << run.err;
    EXPECT_EQ(run.err, "") << sub;
    if (sub != "odt") return run.out;
    CliCall unzip;
    unzip.program = "/usr/bin/unzip";
    unzip.args = {"-p", dir / "doc.odt", "content.xml"};
    const CliRun content = RunCall(unzip);
    EXPECT_EQ(content.status, 0) << content.err;
    return content.out;
}

// The HTML page's body; its head holds the style sheet.
std::string HtmlBody(const std::string& html) {
    const std::size_t at = html.find("<body>");
    return at == npos ? std::string() : html.substr(at);
}

// The style sheet rule for `selector`, up to its closing brace.
std::string CssRule(const std::string& html, const std::string& selector) {
    const std::size_t at = html.find("\n" + selector + " {");
    if (at == npos) return {};
    return html.substr(at + 1, html.find('}', at) - at);
}

// The text-align of the HTML paragraph holding `text`: "left" when the
// paragraph's style gives none.
std::string HtmlAlignment(const std::string& html, const std::string& text) {
    const std::size_t at = html.find(">" + text + "<");
    if (at == npos) return "(no paragraph " + text + ")";
    const std::size_t open = html.rfind("<p style=\"", at);
    if (open == npos) return "(no style)";
    const std::string style = html.substr(open, at - open);
    const std::size_t align = style.find("text-align:");
    if (align == npos) return "left";
    const std::size_t from = align + 11;
    return style.substr(from, style.find_first_of(";\"", from) - from);
}

// The style named in the nearest `element` (text:p or text:span) that opens
// before `at`.
std::string EnclosingStyle(const std::string& xml, std::size_t at, const std::string& element) {
    const std::string open = "<" + element + " text:style-name=\"";
    const std::size_t start = xml.rfind(open, at);
    if (start == npos) return {};
    const std::size_t from = start + open.size();
    return xml.substr(from, xml.find('"', from) - from);
}

// The value of `property` in the OpenDocument style `name`; empty when the
// style does not set it.
std::string StyleProperty(const std::string& xml, const std::string& name, const std::string& property) {
    const std::size_t start = xml.find("style:name=\"" + name + "\"");
    if (start == npos) return {};
    const std::string style = xml.substr(start, xml.find("</style:style>", start) - start);
    const std::string key = " " + property + "=\"";
    const std::size_t at = style.find(key);
    if (at == npos) return {};
    const std::size_t from = at + key.size();
    return style.substr(from, style.find('"', from) - from);
}

// A property of the paragraph style (or of the span style) around `text`.
std::string ParagraphProperty(const std::string& xml, const std::string& text, const std::string& property) {
    const std::size_t at = xml.find(">" + text + "<");
    if (at == npos) return "(no text " + text + ")";
    return StyleProperty(xml, EnclosingStyle(xml, at, "text:p"), property);
}
std::string SpanProperty(const std::string& xml, const std::string& text, const std::string& property) {
    const std::size_t at = xml.find(">" + text + "<");
    if (at == npos) return "(no text " + text + ")";
    return StyleProperty(xml, EnclosingStyle(xml, at, "text:span"), property);
}

// ---- command text ----------------------------------------------------------

// A dot command line the filter does not know (its rest of line is typed
// text), a HEAD line with its text, a paragraph, a layout switch line and a
// paragraph in the new layout.
std::string CommandDocument() {
    return Document(
        "..C a note on the draft\x14\r\n"
        "..HEAD1OCTitle line\x14\r\n"
        "Body words.\x14\r\n"
        "..LAYOUT002\r\n"
        "Second layout text.\x14\r\n");
}

struct WholeOutputCase {
    std::string sub;
    std::vector<std::string> options;
    std::string expected;
};

void PrintTo(const WholeOutputCase& c, std::ostream* os) {
    *os << c.sub << ' ' << ::testing::PrintToString(c.options);
}

TEST(CliCommandText, TextAndMarkdownLeaveItOutUnlessAsked) {
    TOTALWORD_REQUIRE_CLI();
    const WholeOutputCase cases[] = {
        {"text", {}, "Body words.\nSecond layout text.\n"},
        {"text",
         {"--show-commands"},
         "..C a note on the draft\n..HEAD1OCTitle line\nBody words.\n..LAYOUT002\nSecond layout text.\n"},
        {"md", {}, "Body words.\n\nSecond layout text.\n"},
        // Shown command text is a code span: it reads literally.
        {"md",
         {"--show-commands"},
         "`..C a note on the draft`\n\n`..HEAD1OCTitle line`\n\nBody words.\n\n`..LAYOUT002`\n\nSecond layout text.\n"},
    };
    for (const WholeOutputCase& c : cases)
        EXPECT_EQ(Convert(c.sub, c.options, CommandDocument()), c.expected) << ::testing::PrintToString(c);
}

TEST(CliCommandText, HtmlShowsItOnlyWhenAskedInAMarkedStyle) {
    TOTALWORD_REQUIRE_CLI();
    const std::string hidden = Convert("html", {}, CommandDocument());
    const std::string hiddenBody = HtmlBody(hidden);
    for (const char* text : {"Title line", "Body words.", "Second layout text."})
        EXPECT_TRUE(Contains(hiddenBody, std::string(">") + text + "</p>")) << text << "\n" << hiddenBody;
    EXPECT_TRUE(Contains(hiddenBody, "<div class=\"furniture header\">\n<p style=\"margin-left:72pt;margin-right:72pt;"
                                     "text-align:center;line-height:12pt\">Title line</p>")) << hiddenBody;
    for (const char* command : {"..C", "a note on the draft", "..HEAD1OC", "..LAYOUT002", "class=\"cmd\""})
        EXPECT_FALSE(Contains(hiddenBody, command)) << command << "\n" << hiddenBody;

    const std::string shown = Convert("html", {"--show-commands"}, CommandDocument());
    const std::string body = HtmlBody(shown);
    EXPECT_TRUE(Contains(body, "><span class=\"cmd\">..C a note on the draft</span></p>")) << body;
    // A HEAD line shows whole where it stands.
    EXPECT_TRUE(Contains(body, "><span class=\"cmd\">..HEAD1OCTitle line</span></p>")) << body;
    EXPECT_TRUE(Contains(body, "><span class=\"cmd\">..LAYOUT002</span></p>")) << body;
    EXPECT_TRUE(Contains(body, ">Body words.</p>")) << body;
    // The style is visibly its own: a colour and a background of its own.
    const std::string rule = CssRule(shown, ".cmd");
    EXPECT_TRUE(Contains(rule, "color:")) << rule;
    EXPECT_TRUE(Contains(rule, "background")) << rule;
}

TEST(CliCommandText, OpenDocumentShowsItOnlyWhenAskedInItsOwnColour) {
    TOTALWORD_REQUIRE_CLI();
    for (const std::string sub : {"fodt", "odt"}) {
        if (sub == "odt" && !HaveUnzip()) continue;
        const std::string hidden = Convert(sub, {}, CommandDocument());
        if (sub == "fodt") {
            EXPECT_TRUE(Contains(hidden, "<style:header><text:p")) << sub;  // odt: in styles.xml
        }
        EXPECT_TRUE(Contains(hidden, ">Second layout text.<")) << sub;
        for (const char* command : {"..C", "a note on the draft", "..HEAD1OC", "..LAYOUT002"})
            EXPECT_FALSE(Contains(hidden, command)) << sub << ": " << command;

        const std::string shown = Convert(sub, {"--show-commands"}, CommandDocument());
        const std::string body = SpanProperty(shown, "Body words.", "fo:color");
        // A HEAD line's text is part of its command line where it stands.
        for (const char* command : {"..C a note on the draft", "..HEAD1OCTitle line", "..LAYOUT002"}) {
            const std::string colour = SpanProperty(shown, command, "fo:color");
            EXPECT_FALSE(colour.empty()) << sub << ": " << command;
            EXPECT_NE(colour, body) << sub << ": " << command;
        }
    }
}

TEST(CliCommandText, TheTraceAlwaysShowsItAsTypedCharacters) {
    TOTALWORD_REQUIRE_CLI();
    const std::string trace = Convert("trace", {}, CommandDocument());
    std::string typed, plain;
    for (const std::string& line : Lines(trace)) {
        std::istringstream in(line);
        std::string call;
        long long character = 0, type = 0;
        in >> call >> character;
        if (call == "SoEmitCharTyped") {
            in >> type;
            EXPECT_EQ(type, 6) << line;
            typed += static_cast<char>(character);
        } else if (call == "SoEmitChar") {
            plain += static_cast<char>(character);
        }
    }
    // The unknown command's echo and its typed rest, the HEAD line's echo up
    // to its alignment letter, the 8 marker bytes and 3 digits of the switch.
    EXPECT_EQ(typed, "..C a note on the draft..HEAD1OC..LAYOUT002");
    EXPECT_EQ(plain, "Title lineBody words.Second layout text.");
    // The trace has no option to hide it.
    EXPECT_EQ(RunCli({"trace", "--show-commands", "-"}, CommandDocument()).status, 2);
}

// Markup characters in the document's text read as themselves in Markdown.
TEST(CliMarkdown, DocumentTextNeverReadsAsMarkup) {
    TOTALWORD_REQUIRE_CLI();
    const std::string document = Document(
        "<b>*x*_y_[z](w) `c` & a|b ~s~\x14\r\n"
        "# Heading\x14\r\n"
        "1. item\x14\r\n"
        "- dash\x14\r\n");
    EXPECT_EQ(Convert("md", {}, document),
              "\\<b\\>\\*x\\*\\_y\\_\\[z\\](w) \\`c\\` \\& a\\|b \\~s\\~\n\n"
              "\\# Heading\n\n"
              "1\\. item\n\n"
              "\\- dash\n");
}

// ---- HEAD and FOOT alignment -----------------------------------------------

// Paragraphs of a justified layout between HEAD and FOOT lines: each line's
// alignment letter holds for its header or footer line, and the body keeps
// the layout's alignment.
TEST(CliHeadFoot, AlignmentHoldsForItsHeaderOrFooterLine) {
    TOTALWORD_REQUIRE_CLI();
    const std::string document = Document(
        "..LAYOUT002\r\n"
        "..HEAD1OCCentred head\x14\r\n"
        "..FOOT2ERRight foot\x14\r\n"
        "..head3elLeft head\x14\r\n"
        // O and a byte that is no alignment letter: left, and the byte is text.
        "..FOOT4OXmas fair\x14\r\n"
        // No O or E after the digits: every page, no alignment of its own.
        "..HEAD5 no alignment\x14\r\n"
        "Opening words.\x14\r\n"
        "Plain one.\x14\r\n"
        // A footer line between body paragraphs (for the pages after this one).
        "..FOOT6ORLater foot\x14\r\n"
        "Plain two.\x14\r\n",
        {kLeftLayout1, kJustifiedLayout2});
    struct Expected {
        const char* text;
        const char* html;  // CSS text-align
        const char* odt;   // fo:text-align
        bool oddPage;      // shown on the first page
    };
    const Expected body[] = {
        {"Opening words.", "justify", "justify", true}, {"Plain one.", "justify", "justify", true},
        {"Plain two.", "justify", "justify", true},
    };
    const Expected furniture[] = {
        {"Centred head", "center", "center", true}, {"Right foot", "right", "end", false},
        {"Left head", "left", "left", false},       {"Xmas fair", "left", "left", true},
        {"no alignment", "left", "left", true},
    };
    const std::string html = Convert("html", {}, document);
    for (const Expected& e : body) EXPECT_EQ(HtmlAlignment(html, e.text), e.html) << "html: " << e.text;
    for (const Expected& e : furniture) {
        if (e.oddPage) {
            EXPECT_EQ(HtmlAlignment(html, e.text), e.html) << "html: " << e.text;
        }
        // Every line is in the printed margins of its pages.
        const std::string rules = html::PrintRules(html);
        EXPECT_TRUE(Contains(rules, e.text + std::string("\"")) || Contains(rules, e.text + std::string("\\A")))
            << "html: " << e.text;
    }
    for (const std::string sub : {"fodt", "odt"}) {
        if (sub == "odt" && !HaveUnzip()) continue;
        const std::string xml = Convert(sub, {}, document);
        for (const Expected& e : body)
            EXPECT_EQ(ParagraphProperty(xml, e.text, "fo:text-align"), e.odt) << sub << ": " << e.text;
        if (sub == "fodt") {
            for (const Expected& e : furniture)
                EXPECT_EQ(ParagraphProperty(xml, e.text, "fo:text-align"), e.odt) << sub << ": " << e.text;
        }
    }
}

// ---- page breaks -----------------------------------------------------------

// A page break between paragraphs, and one on a line of its own inside a
// paragraph, which cuts the paragraph in two.
std::string PageBreakDocument() {
    return Document(
        "First.\x14\r\n"
        "..PAGE\r\n"
        "Second.\x14\r\n"
        "Alpha\r\n"
        "..PAGE\r\n"
        "Beta\x14\r\n");
}

TEST(CliPageBreaks, TextAndMarkdown) {
    TOTALWORD_REQUIRE_CLI();
    const WholeOutputCase cases[] = {
        {"text", {}, "First.\n\fSecond.\nAlpha\n\fBeta\n"},
        {"text", {"--no-page-breaks"}, "First.\n\nSecond.\nAlpha\n\nBeta\n"},
        {"md", {}, "First.\n\n***\n\nSecond.\n\nAlpha\n\n***\n\nBeta\n"},
        {"md", {"--no-page-breaks"}, "First.\n\nSecond.\n\nAlpha\n\nBeta\n"},
    };
    for (const WholeOutputCase& c : cases)
        EXPECT_EQ(Convert(c.sub, c.options, PageBreakDocument()), c.expected) << ::testing::PrintToString(c);
}

TEST(CliPageBreaks, HtmlDrawsAVisibleRuleThatBreaksThePage) {
    TOTALWORD_REQUIRE_CLI();
    const std::string html = Convert("html", {}, PageBreakDocument());
    const std::string body = HtmlBody(html);
    EXPECT_EQ(Count(body, "<hr class=\"page-break\">"), 2u) << body;
    EXPECT_LT(body.find(">First.</p>"), body.find("<hr class=\"page-break\">")) << body;
    EXPECT_LT(body.find("<hr class=\"page-break\">"), body.find(">Second.</p>")) << body;
    EXPECT_LT(body.rfind("<hr class=\"page-break\">"), body.find(">Beta</p>")) << body;
    EXPECT_GT(body.rfind("<hr class=\"page-break\">"), body.find(">Alpha</p>")) << body;
    const std::string rule = CssRule(html, "hr.page-break");
    EXPECT_TRUE(Contains(rule, "break-before: page") || Contains(rule, "page-break-before: always")) << rule;
    EXPECT_TRUE(Contains(rule, "border-top: 1px")) << rule;

    const std::string without = HtmlBody(Convert("html", {"--no-page-breaks"}, PageBreakDocument()));
    EXPECT_FALSE(Contains(without, "<hr")) << without;
    EXPECT_TRUE(Contains(without, ">Beta</p>")) << without;
}

TEST(CliPageBreaks, OpenDocumentBreaksBeforeTheNextParagraph) {
    TOTALWORD_REQUIRE_CLI();
    for (const std::string sub : {"fodt", "odt"}) {
        if (sub == "odt" && !HaveUnzip()) continue;
        const std::string xml = Convert(sub, {}, PageBreakDocument());
        EXPECT_EQ(ParagraphProperty(xml, "First.", "fo:break-before"), "") << sub;
        EXPECT_EQ(ParagraphProperty(xml, "Second.", "fo:break-before"), "page") << sub;
        EXPECT_EQ(ParagraphProperty(xml, "Alpha", "fo:break-before"), "") << sub;
        EXPECT_EQ(ParagraphProperty(xml, "Beta", "fo:break-before"), "page") << sub;
        const std::string without = Convert(sub, {"--no-page-breaks"}, PageBreakDocument());
        EXPECT_TRUE(Contains(without, ">Beta<")) << sub;
        EXPECT_FALSE(Contains(without, "fo:break-before")) << sub;
    }
}

// ---- what every subcommand shares ------------------------------------------

struct Subcommand {
    std::string name;
    std::string extension;  // of its outputs in a batch
};

const Subcommand kConverters[] = {
    {"text", ".txt"}, {"html", ".html"}, {"md", ".md"}, {"odt", ".odt"}, {"fodt", ".fodt"}, {"trace", ".trace"},
};

// Every subcommand: 0 success, 1 unreadable input or I/O error, 2 usage
// error, 3 some documents of a batch (info: of the files named) failed.
TEST(CliExitStatus, TheSameForEverySubcommand) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "doc.tw", Document("Words.\x14\r\n"));
    std::vector<std::string> subs;
    for (const Subcommand& sub : kConverters) subs.push_back(sub.name);
    subs.push_back("info");
    for (const std::string& sub : subs) {
        const bool odt = sub == "odt";
        const bool info = sub == "info";
        // A single document to standard output (odt: to a file).
        auto single = [&](const std::string& input) {
            std::vector<std::string> args{sub, input};
            if (odt) args.insert(args.end(), {"-o", dir / "single.odt"});
            return args;
        };
        const CliRun ok = RunCli(single(dir / "doc.tw"));
        EXPECT_EQ(ok.status, 0) << sub << ": " << ok.err;

        const CliRun missing = RunCli(single(dir / "none.tw"));
        EXPECT_EQ(missing.status, 1) << sub;
        EXPECT_EQ(missing.err, "totalword: " + (dir / "none.tw") + ": no such file\n") << sub;

        // I/O errors: standard output cannot be written; an output file
        // cannot be made.
        if (!odt) {
            const CliRun full = RunIn(dir.path(), {sub, "doc.tw"}, {}, ">/dev/full");
            EXPECT_EQ(full.status, 1) << sub << ": " << full.err;
            EXPECT_TRUE(Contains(full.err, "cannot write")) << sub << ": " << full.err;
        }
        if (!info) {
            const CliRun unwritable = RunCli({sub, dir / "doc.tw", "-o", dir / "no/such/folder/out"});
            EXPECT_EQ(unwritable.status, 1) << sub << ": " << unwritable.err;
            EXPECT_TRUE(Contains(unwritable.err, dir / "no/such/folder/out")) << sub << ": " << unwritable.err;
        }

        const CliRun usage = RunCli({sub, "--no-such-option", dir / "doc.tw"});
        EXPECT_EQ(usage.status, 2) << sub;
        EXPECT_TRUE(Contains(usage.err, "--no-such-option")) << sub << ": " << usage.err;

        std::vector<std::string> some{sub, dir / "doc.tw", dir / "none.tw"};
        if (!info) some.insert(some.end(), {"--out-dir", dir / ("out-" + sub), "-q"});
        const CliRun partial = RunCli(some);
        EXPECT_EQ(partial.status, 3) << sub << ": " << partial.err;
        EXPECT_TRUE(Contains(partial.err, "totalword: " + (dir / "none.tw") + ": no such file\n")) << sub;
    }
}

// The command's --help states the exit statuses (the same for every
// subcommand; CliHelpExitStatus checks that no subcommand repeats them),
// and the man page states them too.
TEST(CliExitStatus, TheHelpAndTheManPageStateThem) {
    TOTALWORD_REQUIRE_CLI();
    const CliRun top = RunCli({"--help"});
    ASSERT_EQ(top.status, 0);
    const std::size_t at = top.out.find("Exit status");
    ASSERT_NE(at, npos) << top.out;
    const std::string footer = top.out.substr(at);
    for (const char* status : {"  0  success", "  1  unreadable input, I/O error", "a single document that",
                               "a failed final sync of the outputs", "  2  usage error; an output that would overwrite",
                               "refused before anything is", "  3  some documents of a batch failed"})
        EXPECT_TRUE(Contains(footer, status)) << status << "\n" << footer;

    const std::string man = ReadFile(std::string(TOTALWORD_SOURCE_DIR) + "/cli/totalword.1");
    const std::size_t section = man.find(".SH EXIT STATUS\n");
    ASSERT_NE(section, npos);
    const std::string statuses = man.substr(section, man.find(".SH", section + 4) - section);
    for (const char* status : {".B 0\nSuccess", ".B 1\nUnreadable input", "A run of a single document\nthat fails ends with 1",
                               "A final sync of the outputs that fails", ".B 2\nUsage error",
                               "would overwrite an input of the run, or two inputs that would make the\nsame output: the run is refused",
                               ".B 3\nSome documents"})
        EXPECT_TRUE(Contains(statuses, status)) << status << "\n" << statuses;
    EXPECT_TRUE(Contains(statuses, "every subcommand")) << statuses;
}

// A batch over a folder tree: each output below --out-dir at its input's
// place in the tree, with the extension of the format, the same as the one
// document converted alone; an absolute folder keeps its own name.
TEST(CliBatchTree, EveryFormatKeepsTheInputFolderTree) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    const std::string one = Document("One.\x14\r\n");
    const std::string two = Document("..PAGE\r\nTwo.\x14\r\n");
    WriteFile(dir / "archive/one.tw", one);
    WriteFile(dir / "archive/1991/spring/two.tw", two);
    for (const Subcommand& sub : kConverters) {
        for (const bool absolute : {false, true}) {
            const std::string out = "out-" + sub.name + (absolute ? "-abs" : "");
            const std::string input = absolute ? dir / "archive" : std::string("archive");
            const CliRun run = RunIn(dir.path(), {sub.name, input, "--out-dir", out, "--report", "report.jsonl", "-q"},
                                     {}, ">/dev/null");
            ASSERT_EQ(run.status, 0) << sub.name << ": " << run.err;
            std::vector<std::string> written;
            for (const std::string& file : dir.files())
                if (file.rfind(out + "/", 0) == 0) written.push_back(file);
            const std::vector<std::string> expected{out + "/archive/1991/spring/two" + sub.extension,
                                                    out + "/archive/one" + sub.extension};
            EXPECT_EQ(written, expected) << sub.name;
            for (const std::string& line : Lines(ReadFile(dir / "report.jsonl"))) {
                const nlohmann::json entry = nlohmann::json::parse(line);
                EXPECT_EQ(entry.at("status"), "ok") << line;
                const std::string output = entry.at("output").get<std::string>();
                EXPECT_EQ(output.substr(output.size() - sub.extension.size()), sub.extension) << line;
            }
            if (sub.name == "odt") {
                EXPECT_EQ(ReadFile(dir / (out + "/archive/one.odt")).substr(0, 4), std::string("PK\x03\x04", 4));
                continue;
            }
            EXPECT_EQ(ReadFile(dir / (out + "/archive/1991/spring/two" + sub.extension)),
                      RunCli({sub.name, dir / "archive/1991/spring/two.tw"}).out)
                << sub.name;
        }
    }
}

TEST(CliNotTotalWord, InfoSaysSoAndEveryConverterConvertsWithOneWarning) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "notes.txt", "Shopping: bread, milk\r\n");
    const CliRun info = RunCli({"info", dir / "notes.txt"});
    EXPECT_EQ(info.status, 1) << "info answers the question in its status";
    EXPECT_EQ(Lines(info.out).front(),
              dir / "notes.txt" + ": does not look like a TotalWord document (no layout area marker, no end marker line)");
    EXPECT_EQ(info.err, "");
    const CliRun json = RunCli({"info", "--json", dir / "notes.txt"});
    EXPECT_EQ(json.status, 1);
    EXPECT_EQ(nlohmann::json::parse(json.out).at("totalword"), false);

    const std::string warning =
        "totalword: " + (dir / "notes.txt") + ": warning: does not look like a TotalWord document; converted anyway\n";
    for (const Subcommand& sub : kConverters) {
        std::vector<std::string> args{sub.name, dir / "notes.txt"};
        if (sub.name == "odt") args.insert(args.end(), {"-o", dir / "notes.odt"});
        const CliRun run = RunCli(args);
        EXPECT_EQ(run.status, 0) << sub.name;
        EXPECT_EQ(run.err, warning) << sub.name;
        if (sub.name == "text") {
            EXPECT_EQ(run.out, "Shopping: bread, milk \n");
        } else if (sub.name == "md") {
            EXPECT_EQ(run.out, "Shopping: bread, milk\n");
        } else if (sub.name == "odt") {
            EXPECT_FALSE(ReadFile(dir / "notes.odt").empty());
        } else {
            EXPECT_TRUE(Contains(run.out, "milk") || Contains(run.out, "SoEmitChar 107")) << sub.name;
        }

        args.push_back("-q");
        EXPECT_EQ(RunCli(args).err, "") << sub.name;
    }
    // Standard input is named so.
    EXPECT_EQ(RunCli({"md", "-"}, "Just words\r\n").err,
              "totalword: standard input: warning: does not look like a TotalWord document; converted anyway\n");
}

// ---- where an output goes --------------------------------------------------

// An output named by a symbolic link goes to the file it points to; a named
// pipe (like any file that is not a regular one) is written, not replaced.
TEST(CliOutputFile, ALinkOrANamedPipeIsWrittenThroughNotReplaced) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "doc.tw", Document("Words.\x14\r\n"));
    fs::create_directory(dir / "links");
    fs::create_symlink("../target.md", dir / "links/out.md");  // not there yet
    const CliRun linked = RunCli({"md", dir / "doc.tw", "-o", dir / "links/out.md"});
    ASSERT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(fs::is_symlink(dir / "links/out.md"));
    EXPECT_EQ(ReadFile(dir / "target.md"), "Words.\n");
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"doc.tw", "links/out.md", "target.md"}));

    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // The shell reads the pipe in the background while the command writes it.
    CliCall call;
    call.program = "/bin/sh";
    call.args = {"-c", "cat " + ShellQuote(dir / "pipe") + " >" + ShellQuote(dir / "read.txt") +
                           " & \"$0\" \"$@\"; status=$?; wait; exit $status",
                 CliPath(), "text", dir / "doc.tw", "-o", dir / "pipe"};
    call.unset = {"TOTALWORD_MODULE"};
    const CliRun piped = RunCall(call);
    ASSERT_EQ(piped.status, 0) << piped.err;
    struct stat info {};
    ASSERT_EQ(::lstat((dir / "pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode)) << "the pipe is still a pipe";
    EXPECT_EQ(ReadFile(dir / "read.txt"), "Words.\n");
}

// ---- text for reading --------------------------------------------------------

TEST(CliText, WrapsAtTheWidthAskedFor) {
    TOTALWORD_REQUIRE_CLI();
    const std::string document = Document(
        "A first paragraph of plain words that runs on well past thirty columns.\x14\r\n");
    EXPECT_EQ(Convert("text", {"--width", "30"}, document),
              "A first paragraph of plain\nwords that runs on well past\nthirty columns.\n");
    EXPECT_EQ(Convert("text", {}, document), "A first paragraph of plain words that runs on well past thirty columns.\n");
    TempDir dir;
    WriteFile(dir / "doc.tw", document);
    EXPECT_EQ(RunCli({"text", "--width", "5", dir / "doc.tw"}).status, 2);   // narrower than any indent leaves room for
    EXPECT_EQ(RunCli({"html", "--width", "30", dir / "doc.tw"}).status, 2);  // only text is wrapped
}

TEST(CliText, RefusesACodeSetOfMoreThanOneByte) {
    TOTALWORD_REQUIRE_CLI();
    TempDir dir;
    WriteFile(dir / "doc.tw", Document("Text\x14\r\n"));
    for (const char* name : {"UTF-8", "UTF-16"}) {
        const CliRun run = RunCli({"text", "--encoding", name, dir / "doc.tw"});
        EXPECT_EQ(run.status, 2) << name;
        EXPECT_NE(run.err.find("is not a single-byte code page"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

}  // namespace
}  // namespace totalword::testing

namespace totalword::testing {
namespace {

// ---- paragraphs of bounded length, a title of one's own --------------------

// Whether text is valid UTF-8 (each character whole).
bool WholeCharacters(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || at + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return false;
        at += length;
    }
    return true;
}

std::string Repeated(const std::string& part, std::size_t times) {
    std::string text;
    for (std::size_t k = 0; k < times; ++k) text += part;
    return text;
}

// --split-paragraphs N writes a paragraph of more than N bytes as several,
// cut at blanks (the blank at the cut left out), or between characters
// where there is none; shorter paragraphs, and every paragraph without the
// option, stay whole.
TEST(CliSplitParagraphs, CutsLongParagraphsAtBlanksAndNeverInsideACharacter) {
    TOTALWORD_REQUIRE_CLI();
    struct Case {
        const char* name;
        std::string body;       // one paragraph, its end added
        std::string shown;      // its text as the text output writes it whole
        std::size_t most;
        std::size_t pieces;     // lines of the text output with the option
        bool cutAtBlanks;       // the pieces joined by blanks give the whole
    };
    const std::string words = Repeated("word ", 40);  // 200 bytes, a blank every 5
    const Case cases[] = {
        {"short paragraph", "a few words", "a few words", 64, 1, true},
        {"words", words, words.substr(0, words.size() - 1), 64, 4, true},
        {"one long word", std::string(200, 'x'), std::string(200, 'x'), 64, 4, false},
        // CP437 0x82 is e acute, two bytes in UTF-8: 200 bytes of them.
        {"accented word", std::string(100, '\x82'), Repeated("\xC3\xA9", 100), 65, 4, false},
    };
    for (const Case& c : cases) {
        const std::string document = Document(c.body + "\x14\r\n");
        const std::string whole = Convert("text", {"-q"}, document);
        ASSERT_EQ(Lines(whole).size(), 1u) << c.name << ": " << whole;
        EXPECT_EQ(Lines(whole).front().substr(0, c.shown.size()), c.shown) << c.name;
        const std::vector<std::string> pieces =
            Lines(Convert("text", {"-q", "--split-paragraphs", std::to_string(c.most)}, document));
        EXPECT_EQ(pieces.size(), c.pieces) << c.name;
        std::string joined;
        for (const std::string& piece : pieces) {
            EXPECT_LE(piece.size(), c.most) << c.name;
            EXPECT_TRUE(WholeCharacters(piece)) << c.name << ": " << piece;
            if (!joined.empty() && c.cutAtBlanks) joined += ' ';
            joined += piece;
        }
        EXPECT_EQ(joined.substr(0, c.shown.size()), c.shown) << c.name;
        // Every output takes it: the OpenDocument has a paragraph per piece.
        const std::string flat = Convert("fodt", {"-q", "--split-paragraphs", std::to_string(c.most)}, document);
        EXPECT_EQ(Count(flat, "<text:p "), c.pieces) << c.name;
    }
    EXPECT_EQ(RunCli({"text", "--split-paragraphs", "8", "-"}, "x").status, 2) << "too small to hold a word";
}

// --title names the document in its outputs in place of its file name
// ("standard input" for standard input); a batch has no one title.
TEST(CliTitle, NamesTheDocumentInPlaceOfItsFileName) {
    TOTALWORD_REQUIRE_CLI();
    const std::string document = Document("Dear Sir,\x14\r\n");
    const CliRun named = RunCli({"fodt", "-q", "--title", "Caf\xC3\xA9 & <letter>.tw", "-"}, document);
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(Contains(named.out, "<dc:title>Caf\xC3\xA9 &amp; &lt;letter&gt;.tw</dc:title>")) << named.out;
    EXPECT_TRUE(Contains(RunCli({"fodt", "-q", "-"}, document).out, "<dc:title>standard input</dc:title>"));
    EXPECT_TRUE(Contains(RunCli({"html", "-q", "--title", "letter.tw", "-"}, document).out, "<title>letter.tw</title>"));
    TempDir dir;
    WriteFile(dir / "a.tw", document);
    const CliRun batch = RunCli({"text", "--title", "x", "--out-dir", dir / "out", dir / "a.tw"});
    EXPECT_EQ(batch.status, 2) << batch.err;
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace totalword::testing
