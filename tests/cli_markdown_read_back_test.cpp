// The command's Markdown as a default render reads it: small documents (the
// shared builder's) through `totalword md`, then Debian's cmark-gfm without
// --unsafe, as a site or a viewer renders Markdown. Raised, lowered, struck
// and underlined text must keep its meaning there (raw HTML is dropped), and
// a tabbed table has a header row only where the document has one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli_support.h"
#include "tests/support/documents.h"

namespace totalword::testing {
namespace {

constexpr char kEnd[] = "\x14\r\n";  // a paragraph's end
constexpr char kBold = 0x12, kSub = 0x18, kSup = 0x19, kStrike = 0x1c, kUnderline = 0x1f;

std::string Switched(char code, const std::string& text) { return code + text + code; }

std::string Document(const std::string& body) {
    return documents::WithLayouts(body, {{1, "\\0A;/46;", "FJf;LD6;"}});
}

// cmark-gfm's HTML of the command's Markdown of `body`, with GFM's
// extensions named (e.g. "-e table").
std::string RenderedMarkdown(const std::string& body, const std::string& extensions) {
    TempDir dir;
    const std::string document = dir / "doc.tw";
    WriteFile(document, Document(body));
    const CliRun md = RunCli({"md", document, "-o", dir / "doc.md"});
    EXPECT_EQ(md.status, 0) << md.err;
    CliCall render;
    render.program = "/bin/sh";
    render.args = {"-c", "exec cmark-gfm " + extensions + " " + ShellQuote(dir / "doc.md")};
    const CliRun html = RunCall(render);
    EXPECT_EQ(html.status, 0) << "cmark-gfm (Debian package cmark-gfm): " << html.err;
    return html.out;
}

class CliMarkdownReadBack : public ::testing::Test {
protected:
    void SetUp() override {
        TOTALWORD_REQUIRE_CLI();
        ASSERT_EQ(std::system("command -v cmark-gfm >/dev/null 2>&1"), 0)
            << "cmark-gfm is not installed (apt-get install cmark-gfm)";
    }
};

TEST_F(CliMarkdownReadBack, RaisedLoweredStruckAndUnderlinedTextKeepTheirMeaning) {
    const std::string body = "E = mc" + Switched(kSup, "2") + " and H" + Switched(kSub, "2") + "O; 10" +
                             Switched(kSup, "a-b") + " and x" + Switched(kSub, "ij") + "; " +
                             Switched(kStrike, "gone") + " and " + Switched(kUnderline, "stressed") + "." + kEnd;
    // GFM: strike-through is struck.
    EXPECT_EQ(RenderedMarkdown(body, "-e strikethrough"),
              "<p>E = mc\u00B2 and H\u2082O; 10^(a-b) and x_(ij); <del>gone</del> and <em>stressed</em>.</p>\n");
    // Plain CommonMark: the same text, the tildes shown.
    EXPECT_EQ(RenderedMarkdown(body, ""),
              "<p>E = mc\u00B2 and H\u2082O; 10^(a-b) and x_(ij); ~~gone~~ and <em>stressed</em>.</p>\n");
}

TEST_F(CliMarkdownReadBack, ATableHasAHeaderRowOnlyWhereTheDocumentHasOne) {
    const std::string rows = std::string("Tea\t1.50") + kEnd + "Coffee\t2.00" + kEnd;
    const std::string body = "Item\tPrice" + std::string(kEnd) + rows;
    const std::string bodyRows = "<tbody>\n<tr>\n<td>Tea</td>\n<td>1.50</td>\n</tr>\n"
                                 "<tr>\n<td>Coffee</td>\n<td>2.00</td>\n</tr>\n</tbody>\n</table>\n";
    const std::string itemRow = "<tr>\n<td>Item</td>\n<td>Price</td>\n</tr>\n";
    const std::string itemHeader = "<table>\n<thead>\n<tr>\n<th>Item</th>\n<th>Price</th>\n</tr>\n</thead>\n";
    struct Case {
        const char* name;
        std::string body;
        std::string html;
    };
    const std::vector<Case> cases = {
        {"no rule and no looks: an empty header, every row a row", body,
         "<table>\n<thead>\n<tr>\n<th></th>\n<th></th>\n</tr>\n</thead>\n<tbody>\n" + itemRow +
             bodyRows.substr(std::string("<tbody>\n").size())},
        {"a rule under the first row", "Item\tPrice" + std::string(kEnd) + "------------" + kEnd + rows,
         itemHeader + bodyRows},
        {"a tabbed rule under the first row", "Item\tPrice" + std::string(kEnd) + "----\t=====" + kEnd + rows,
         itemHeader + bodyRows},
        {"a first row set apart in bold", Switched(kBold, "Item\tPrice") + kEnd + rows,
         "<table>\n<thead>\n<tr>\n<th><strong>Item</strong></th>\n<th><strong>Price</strong></th>\n</tr>\n"
         "</thead>\n" + bodyRows},
        {"every row bold: nothing sets the first apart", Switched(kBold, "Item\tPrice") + kEnd +
             Switched(kBold, "Tea\t1.50") + kEnd,
         "<table>\n<thead>\n<tr>\n<th></th>\n<th></th>\n</tr>\n</thead>\n<tbody>\n"
         "<tr>\n<td><strong>Item</strong></td>\n<td><strong>Price</strong></td>\n</tr>\n"
         "<tr>\n<td><strong>Tea</strong></td>\n<td><strong>1.50</strong></td>\n</tr>\n</tbody>\n</table>\n"},
        {"a single tabbed line is a paragraph", "One sentence with\tone tab." + std::string(kEnd),
         "<p>One sentence with one tab.</p>\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(RenderedMarkdown(c.body, "-e table"), c.html) << c.name;
}

}  // namespace
}  // namespace totalword::testing
