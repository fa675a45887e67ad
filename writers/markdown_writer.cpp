// CommonMark. A paragraph is one block, separated from the next by a blank
// line; an empty line of the document is no block of its own (the blank line
// between blocks already separates). Alignment, indents, line spacing and font
// sizes have no Markdown form and are left out.
//
// Escaping: every ASCII character that could start or form markup inside a
// line is backslash-escaped wherever it stands, and the few that only matter
// at the start of a line are escaped there. What the renderer writes as
// markup itself (emphasis, inline HTML, code spans) is built so that
// CommonMark's rules read it back as meant, whatever text stands next to it.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "writers/formats.h"
#include "reader/sink.h"
#include "writers/support.h"

namespace totalword::writers {

using namespace totalword::reader;

namespace {

// Text of one look: runs that differ only in what Markdown cannot show
// (the font size) are one piece. Its text is the runs' own where it can be
// (runs next to each other in the paragraph's bytes are one view), else
// one of the InlineScratch's texts.
struct Piece {
    unsigned attributes = 0;
    bool command = false;
    std::string_view text;
};

// Bytes that stay where they are until clear(), in blocks kept from
// paragraph to paragraph: the texts pieces view that are no run's.
class TextArena {
public:
    void clear() { block_ = used_ = 0; }
    // The parts one after another, in the arena.
    std::string_view join(std::initializer_list<std::string_view> parts) {
        std::size_t size = 0;
        for (const std::string_view part : parts) size += part.size();
        char* const start = room(size);
        char* at = start;
        for (const std::string_view part : parts) {
            if (part.empty()) continue;
            std::memcpy(at, part.data(), part.size());
            at += part.size();
        }
        return {start, size};
    }

private:
    static constexpr std::size_t kBlock = 4096;
    char* room(std::size_t size) {
        if (block_ < blocks_.size() && blocks_[block_].size - used_ >= size) {
            used_ += size;
            return blocks_[block_].bytes.get() + used_ - size;
        }
        if (!blocks_.empty()) ++block_;
        if (block_ == blocks_.size() || blocks_[block_].size < size) {
            const std::size_t made = std::max(kBlock, size);
            blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(block_), Block{std::unique_ptr<char[]>(new char[made]), made});
        }
        used_ = size;
        return blocks_[block_].bytes.get();
    }
    struct Block {
        std::unique_ptr<char[]> bytes;
        std::size_t size;
    };
    std::vector<Block> blocks_;
    std::size_t block_ = 0;  // the block being filled
    std::size_t used_ = 0;   // of it
};

// What rendering a paragraph's inline content uses, kept from paragraph to
// paragraph so that, once warm, it allocates nothing.
struct InlineScratch {
    std::vector<Piece> looks, pieces;
    // Raised and lowered text written out, pieces joined that were not
    // next to each other.
    TextArena texts;
    std::string shown;
};

// CommonMark: a block per paragraph, emphasis for bold and italic, a
// thematic break per page break, runs of tabbed lines as a pipe table (or a
// fenced code block when their rows differ in number of tabs). Every
// character of the document reads literally: nothing in it can form markup.
class MarkdownWriter final : public DocumentSink {
public:
    MarkdownWriter(std::ostream& out, WritingOptions options);

private:
    void paragraph(const Paragraph& paragraph) override;
    void pageBreak() override;
    bool documentEnd(const DocumentEnd& end, std::string& error) override;
    void writeRows();
    void clearRows() {
        for (Paragraph& row : rows_) spareRows_.push_back(std::move(row));
        rows_.clear();
    }
    void writeBlock(const std::string& block, bool listItem = false);

    std::ostream& out_;
    WritingOptions options_;
    std::vector<Paragraph> rows_;  // the run of tabbed lines not yet written
    std::vector<Paragraph> spareRows_;  // rows written, kept for their buffers
    // A rule under the run's first row, which makes that row a header.
    std::optional<Paragraph> rule_;
    bool blockWritten_ = false;
    bool listItemWritten_ = false;  // the block written last is a list item
    InlineScratch scratch_;
    std::string block_;  // a paragraph's block, kept for the next
};

}  // namespace

namespace {

// Characters that can form markup anywhere in a line: backslash escapes,
// code spans, emphasis, links and images, raw HTML and autolinks, entity
// references, and the extensions most viewers add (strike-through with ~,
// tables with |).
constexpr std::string_view kInlineSpecials = "\\`*_[]<>&~|";

// Bold and italic are CommonMark emphasis, written with * (never _, which
// does not work inside a word).
constexpr unsigned kEmphasis = kBold | kItalic;

// The other looks are written in forms a default render keeps (raw HTML
// is dropped by default, its text robbed of its meaning: "mc2" for mc²):
// - strike-through is GFM's ~~strike~~ (plain CommonMark shows the tildes);
// - raised and lowered text is its Unicode form where there is one, as the
//   text output writes it (shownText), else the caret and underscore
//   notation of raisedLoweredNotation: "10^(a-b)", "x_(ij)";
// - underline has no Markdown form: it is emphasis, as underlining stood
//   for italics in typed text (chosen over raw <u>, which a render drops).
constexpr unsigned kRaisedLowered = kSuperscript | kSubscript;

// Strike-through where ~~ cannot open or close (the same rules as *):
// HTML, whose text survives any render.
constexpr const char* kStrikeOpen = "<del>";
constexpr const char* kStrikeClose = "</del>";

// A page break is a thematic break: *** can never be read as the underline
// of a heading, whatever stands above it.
constexpr const char* kThematicBreak = "***\n";

// What a character next to an emphasis delimiter counts as under the rules
// that decide whether the delimiter opens or closes. Non-ASCII characters
// other than the Unicode blanks may be letters, punctuation or symbols,
// which CommonMark versions class differently: `Other` is treated as
// whatever makes the decision fail.
enum class CharClass { Blank, Alnum, Punct, Other };

CharClass classOfCodePoint(std::uint32_t cp) {
    if (cp == ' ' || cp == '\t') return CharClass::Blank;
    if (cp < 0x80) {
        const auto c = static_cast<char>(cp);
        if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return CharClass::Alnum;
        return cp > 0x20 && cp < 0x7F ? CharClass::Punct : CharClass::Other;
    }
    // Unicode space separators count as blanks.
    if (cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F || cp == 0x3000)
        return CharClass::Blank;
    return CharClass::Other;
}

std::uint32_t decodeAt(std::string_view utf8, std::size_t at) {
    const auto lead = static_cast<unsigned char>(utf8[at]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t cp = length == 1 ? lead : lead & (0x3Fu >> (length - 1));
    for (std::size_t k = 1; k < length && at + k < utf8.size(); ++k)
        cp = cp << 6 | (static_cast<unsigned char>(utf8[at + k]) & 0x3Fu);
    return cp;
}

CharClass classOfFirst(std::string_view utf8) { return utf8.empty() ? CharClass::Blank : classOfCodePoint(decodeAt(utf8, 0)); }

CharClass classOfLast(std::string_view utf8) {
    if (utf8.empty()) return CharClass::Blank;
    std::size_t at = utf8.size() - 1;
    while (at > 0 && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) --at;
    return classOfCodePoint(decodeAt(utf8, at));
}

// Whether a run of * before text starting with `first`, after `before`,
// opens emphasis; and whether one after text ending with `last`, before
// `after`, closes it.
bool opens(CharClass before, CharClass first) {
    if (first == CharClass::Blank) return false;
    if (first == CharClass::Alnum) return true;
    return before == CharClass::Blank || before == CharClass::Punct;
}
bool closes(CharClass last, CharClass after) { return opens(after, last); }

constexpr ByteSet kIsInlineSpecial = ByteSetOf(kInlineSpecials);

void escapeInline(std::string& out, std::string_view text) {
    AppendMarking(out, text, kIsInlineSpecial, [](std::string& to, char c) {
        to += '\\';
        to += c;
    });
}

// A line starting with #, +, -, = or digits and . or ) could be a heading,
// a list item, a thematic break or a heading underline: the character that
// would make it one is escaped. (>, * and the rest are escaped everywhere.)
// The line is the end of `text`, from `start`.
void escapeLineStart(std::string& text, std::size_t start = 0) {
    if (text.size() == start) return;
    if (std::string_view("#+-=").find(text[start]) != std::string_view::npos) {
        text.insert(start, 1, '\\');
        return;
    }
    std::size_t digits = start;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits > start && digits < text.size() && (text[digits] == '.' || text[digits] == ')'))
        text.insert(digits, 1, '\\');
}

// Command text as a code span, fenced by one backtick more than its longest
// run of them. In a table cell a | still ends the cell inside a code span
// unless escaped; the escape is dropped there.
std::string codeSpan(std::string_view text, bool inCell) {
    std::size_t longest = 0, run = 0;
    for (char c : text) {
        run = c == '`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const std::string fence(longest + 1, '`');
    const bool allBlank = text.find_first_not_of(' ') == std::string_view::npos;
    // One blank at each end is stripped when both ends have one: pad so that
    // the blanks of the text stay, and so that a backtick at an end is not
    // read as part of the fence.
    const bool pad = text.front() == '`' || text.back() == '`' || (text.front() == ' ' && text.back() == ' ' && !allBlank);
    std::string out = fence;
    if (pad) out += ' ';
    for (char c : text) {
        if (inCell && c == '|') out += '\\';
        out += c;
    }
    if (pad) out += ' ';
    return out + fence;
}

// Adds text of one look to the pieces, to the last one if it has that look.
// (By reference: a Piece made field by field and copied whole made the
// processor wait for its stores.)
void appendPiece(std::vector<Piece>& pieces, const Piece& piece, InlineScratch& scratch) {
    if (pieces.empty() || pieces.back().command != piece.command || pieces.back().attributes != piece.attributes) {
        pieces.push_back(piece);
        return;
    }
    std::string_view& text = pieces.back().text;
    if (text.data() + text.size() == piece.text.data()) {
        text = {text.data(), text.size() + piece.text.size()};
        return;
    }
    text = scratch.texts.join({text, piece.text});
}

// A piece in the looks Markdown has: raised and lowered text written out
// (its blanks kept outside the notation), underline as italic.
void inMarkdownLooks(Piece& piece, InlineScratch& scratch) {
    if (piece.attributes & kRaisedLowered) {
        const std::size_t start = piece.text.find_first_not_of(' ');
        if (start != std::string_view::npos) {
            const std::size_t end = piece.text.find_last_not_of(' ') + 1;
            const Run run{CharStyle{piece.attributes, kDefaultFontSize, false}, piece.text.substr(start, end - start)};
            const std::string* shown = shownText(run, scratch.shown);
            const std::string notation =
                shown != nullptr ? std::string() : raisedLoweredNotation(run.text, (piece.attributes & kSuperscript) != 0);
            piece.text = scratch.texts.join(
                {piece.text.substr(0, start), shown != nullptr ? std::string_view(*shown) : notation, piece.text.substr(end)});
        }
        piece.attributes &= ~kRaisedLowered;
    }
    if (piece.attributes & kUnderline) piece.attributes = (piece.attributes & ~kUnderline) | kItalic;
}

// The runs' pieces, in scratch.pieces.
void piecesOf(const std::vector<Run>& runs, InlineScratch& scratch) {
    // Raised and lowered text is written out whole: runs of one look first.
    scratch.texts.clear();
    scratch.looks.clear();
    unsigned looks = 0;  // every look of the runs
    for (const Run& run : runs) {
        if (run.text.empty()) continue;
        const Piece piece{run.style.command ? 0 : run.style.attributes, run.style.command, run.text};
        looks |= piece.attributes;
        appendPiece(scratch.looks, piece, scratch);
    }
    scratch.pieces.clear();
    // Most text has only looks Markdown has: the pieces are those of one look.
    if ((looks & (kRaisedLowered | kUnderline)) == 0) {
        std::swap(scratch.pieces, scratch.looks);
        return;
    }
    for (Piece& piece : scratch.looks) {
        inMarkdownLooks(piece, scratch);
        appendPiece(scratch.pieces, piece, scratch);
    }
}

// Leading blanks (the indentation of a paragraph) are dropped: four of them
// would make an indented code block, and Markdown reflows the text anyway.
// Trailing ones are dropped too; a table cell's are meaningless.
void trimBlanks(std::vector<Piece>& pieces) {
    while (!pieces.empty() && !pieces.front().command) {
        std::string_view& text = pieces.front().text;
        text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
        if (!text.empty()) break;
        pieces.erase(pieces.begin());
    }
    while (!pieces.empty() && !pieces.back().command) {
        std::string_view& text = pieces.back().text;
        text = text.substr(0, std::min(text.find_last_not_of(' ') + 1, text.size()));
        if (!text.empty()) break;
        pieces.pop_back();
    }
}

// The class of the first character of text as escapeInline writes it: its
// first code point comes from the text's first four bytes at most. (The
// last is the text's own: an escape only ever goes before a character.)
CharClass escapedFirstClass(std::string_view text) {
    std::string start;
    escapeInline(start, text.substr(0, 4));
    return classOfFirst(start);
}

// What the first character written for a piece will be, for the decision
// of the piece before it.
CharClass classOfStart(const Piece& piece) {
    if (piece.command) return CharClass::Punct;                // a backtick
    if (piece.text.front() == ' ') return CharClass::Blank;    // blanks stay outside any markup
    if (piece.attributes != 0) return CharClass::Punct;        // <, * or ~
    return escapedFirstClass(piece.text);
}

// The inline content of a paragraph or a table cell.
//
// Strike-through and emphasis are written as ~~ and * delimiters (~~
// outside) when CommonMark reads them back as opening and closing that very
// text: the blanks at the ends of the text go outside, and the characters
// on both sides of the outer delimiters must let them open and close (the
// inner ones stand between delimiters and always can). Where they would
// not (punctuation at the edge of the text inside a word, a look right
// after one ending in the same delimiter, a blank or an unknown character
// at the edge), the same looks are written as the HTML elements <del>,
// <strong> and <em> instead.
//
// The content goes on the end of out.
void renderInline(std::string& out, const std::vector<Run>& runs, bool inCell, InlineScratch& scratch) {
    piecesOf(runs, scratch);
    std::vector<Piece>& pieces = scratch.pieces;
    trimBlanks(pieces);
    const std::size_t from = out.size();  // what this content wrote starts here
    char lastClose = 0;  // the delimiter out ends with, if it ends with one
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        if (piece.command) {
            out += codeSpan(piece.text, inCell);
            lastClose = 0;
            continue;
        }
        if (piece.attributes == 0) {  // no look: the text as it is, escaped (its blanks need no escape)
            escapeInline(out, piece.text);
            lastClose = 0;
            continue;
        }
        const std::size_t start = piece.text.find_first_not_of(' ');
        if (start == std::string_view::npos) {  // blanks only: nothing of the look shows
            out += piece.text;
            lastClose = 0;
            continue;
        }
        const std::size_t end = piece.text.find_last_not_of(' ') + 1;
        const std::string_view lead = piece.text.substr(0, start);
        const std::string_view trail = piece.text.substr(end);
        // The piece's text, its blanks at both ends aside, is written
        // escaped; the classes of its first and last characters as written
        // are known from the text itself (escapedFirstClass, classOfLast).
        const std::string_view core = piece.text.substr(start, end - start);

        out += lead;
        const bool strike = (piece.attributes & kStrike) != 0;
        const unsigned emphasis = piece.attributes & kEmphasis;
        const char* marks = emphasis == kEmphasis ? "***" : emphasis == kBold ? "**" : emphasis == kItalic ? "*" : "";
        const char outer = strike ? '~' : emphasis != 0 ? '*' : 0;
        bool delimiters = false;  // the outer look is written as delimiters
        if (outer != 0) {
            const CharClass before =
                lead.empty() && out.size() > from ? classOfLast(std::string_view(out).substr(from)) : CharClass::Blank;
            const CharClass after = trail.empty() && i + 1 < pieces.size() ? classOfStart(pieces[i + 1]) : CharClass::Blank;
            const bool nested = strike && emphasis != 0;  // the outer delimiters stand next to the inner ones
            const CharClass first = nested ? CharClass::Punct : escapedFirstClass(core);
            const CharClass last = nested ? CharClass::Punct : classOfLast(core);
            const bool adjoins = lead.empty() && lastClose == outer;  // the runs would merge
            delimiters = !adjoins && opens(before, first) && closes(last, after);
        }
        // Emphasis inside strike-through stands between delimiters or tags.
        const bool innerEmphasis = strike && emphasis != 0 && opens(CharClass::Punct, escapedFirstClass(core)) &&
                                   closes(classOfLast(core), CharClass::Punct);
        const bool emphasisMarks = strike ? innerEmphasis : delimiters;
        if (strike) out += delimiters ? "~~" : kStrikeOpen;
        if (emphasisMarks) {
            out += marks;
        } else {
            if (emphasis & kBold) out += "<strong>";
            if (emphasis & kItalic) out += "<em>";
        }
        escapeInline(out, core);
        if (emphasisMarks) {
            out += marks;
        } else {
            if (emphasis & kItalic) out += "</em>";
            if (emphasis & kBold) out += "</strong>";
        }
        if (strike) out += delimiters ? "~~" : kStrikeClose;
        out += trail;
        lastClose = delimiters && trail.empty() ? outer : 0;
    }
}

// Plain text of a segment, for a code block: a view of its runs' text when
// they stand next to each other (as the paragraph's bytes keep them), else
// joined in buffer.
std::string_view plainText(const Segment& segment, std::string& buffer) {
    std::string_view joined;
    for (const Run& run : segment.runs) {
        if (run.text.empty()) continue;
        if (joined.empty() || joined.data() + joined.size() == run.text.data()) {
            joined = {joined.empty() ? run.text.data() : joined.data(), joined.size() + run.text.size()};
            continue;
        }
        buffer.clear();
        for (const Run& each : segment.runs) buffer += each.text;
        return buffer;
    }
    return joined;
}

bool isBlank(const Segment& segment) {
    for (const Run& run : segment.runs)
        if (run.text.find_first_not_of(' ') != std::string_view::npos) return false;
    return true;
}

// A tabbed line has a tab after some text. Tabs before any text are the
// paragraph's indentation, and go with its leading blanks.
bool isTabbedLine(const Paragraph& paragraph) {
    for (std::size_t k = 0; k + 1 < paragraph.segments.size(); ++k)
        if (!isBlank(paragraph.segments[k])) return true;
    return false;
}

// A rule: a line drawn with one character, three or more of - = _ or the
// code pages' single and double box lines, blanks around it.
bool isRuleText(std::string_view text) {
    const std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return false;
    text = text.substr(start, text.find_last_not_of(' ') + 1 - start);
    for (std::string_view line : {"-", "=", "_", "\xE2\x94\x80", "\xE2\x95\x90"}) {
        if (text.size() < 3 * line.size() || text.size() % line.size() != 0) continue;
        bool all = true;
        for (std::size_t at = 0; all && at < text.size(); at += line.size()) all = text.substr(at, line.size()) == line;
        if (all) return true;
    }
    return false;
}

// A line that is a rule, or a tabbed line of rules: each text a rule.
bool isRule(const Paragraph& paragraph) {
    bool rule = false;
    for (const Segment& segment : paragraph.segments) {
        for (const Run& run : segment.runs)
            if (run.style.command) return false;
        if (isBlank(segment)) continue;
        std::string buffer;
        if (!isRuleText(plainText(segment, buffer))) return false;
        rule = true;
    }
    return rule;
}

// The looks on all of a row's text (bold, italic, underline), or none.
unsigned rowLooks(const Paragraph& row) {
    unsigned looks = kBold | kItalic | kUnderline;
    bool text = false;
    for (const Segment& segment : row.segments) {
        for (const Run& run : segment.runs) {
            if (run.text.find_first_not_of(' ') == std::string_view::npos) continue;
            looks &= run.style.command ? 0 : run.style.attributes;
            text = true;
        }
    }
    return text ? looks : 0;
}

// A first row set apart by its looks: every other row lacks, on some of
// its text, a look that is on all of the first row's.
bool setApartByLooks(const std::vector<Paragraph>& rows) {
    const unsigned first = rowLooks(rows.front());
    if (first == 0 || rows.size() < 2) return false;
    return std::all_of(rows.begin() + 1, rows.end(), [first](const Paragraph& row) { return (first & ~rowLooks(row)) != 0; });
}

// Rows of one run of tabbed lines: the same layout (indents and stops).
bool sameLayout(const Paragraph& a, const Paragraph& b) {
    const ParagraphSettings& x = a.settings;
    const ParagraphSettings& y = b.settings;
    if (x.left != y.left || x.right != y.right ||
        x.firstLine != y.firstLine || x.tabOrigin != y.tabOrigin || x.tabs.size() != y.tabs.size())
        return false;
    for (std::size_t k = 0; k < x.tabs.size(); ++k) {
        if (x.tabs[k].kind != y.tabs[k].kind || x.tabs[k].position != y.tabs[k].position ||
            x.tabs[k].alignChar != y.tabs[k].alignChar)
            return false;
    }
    return true;
}

// The stop a column's text stands at: the text after the k-th tab at the
// layout's k-th stop (beyond the last one, the default left stops). The
// choice of stop by the text's width is the HTML page's business; rows of
// a table reach the same stops.
TabStop columnStop(const Paragraph& row, std::size_t column) {
    if (column == 0 || column > row.settings.tabs.size()) return TabStop{};
    return row.settings.tabs[column - 1];
}

// A hanging-indent item's marker: a number, or a letter, and . or ), or a
// bullet, alone before the first tab. Its Markdown: "N." or "N)" for a
// number (CommonMark's ordered list), "-" for the others, keeping a
// letter's marker as text.
std::optional<std::string> listMarker(const Paragraph& paragraph) {
    if (paragraph.continuation || paragraph.segments.size() < 2 || paragraph.settings.firstLine >= paragraph.settings.left)
        return std::nullopt;
    std::string marker;
    for (const Run& run : paragraph.segments.front().runs) {
        if (run.style.command) return std::nullopt;
        marker += run.text;
    }
    marker.erase(0, std::min(marker.find_first_not_of(' '), marker.size()));
    marker.erase(std::min(marker.find_last_not_of(' ') + 1, marker.size()));
    if (marker == "-" || marker == "*" || marker == "\xE2\x80\xA2" || marker == "\xC2\xB7" || marker == "\xE2\x88\x99")
        return std::string("-");
    if (marker.size() < 2 || (marker.back() != '.' && marker.back() != ')')) return std::nullopt;
    const std::string_view body(marker.data(), marker.size() - 1);
    const bool number = body.size() <= 9 && std::all_of(body.begin(), body.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (number) return marker;
    const bool letter = body.size() == 1 && ((body[0] >= 'a' && body[0] <= 'z') || (body[0] >= 'A' && body[0] <= 'Z'));
    if (letter) return "- " + marker;
    return std::nullopt;
}

}  // namespace

MarkdownWriter::MarkdownWriter(std::ostream& out, WritingOptions options)
    : out_(out), options_(std::move(options)) {}

// Blocks are apart by a blank line; list items follow each other
// directly, so that they make one tight list.
void MarkdownWriter::writeBlock(const std::string& block, bool listItem) {
    if (blockWritten_ && !(listItem && listItemWritten_)) out_.put('\n');
    out_ << block;
    blockWritten_ = true;
    listItemWritten_ = listItem;
}

void MarkdownWriter::paragraph(const Paragraph& paragraph) {
    if (const std::optional<std::string> marker = listMarker(paragraph)) {
        writeRows();
        // The item's text: the segments after the marker's.
        std::string& item = block_;
        item = *marker;
        item += ' ';
        const std::size_t text = item.size();
        for (std::size_t k = 1; k < paragraph.segments.size(); ++k) {
            if (k != 1) item += ' ';  // a tab inside an item's text is a gap in it
            renderInline(item, paragraph.segments[k].runs, false, scratch_);
        }
        escapeLineStart(item, text);  // the item's text could start another marker
        item += '\n';
        writeBlock(item, true);
        return;
    }
    // A rule right under the first row of a run makes it a header: the
    // rule is no row (a tabbed rule of another layout is no rule of this run).
    if (rows_.size() == 1 && !rule_ && isRule(paragraph) &&
        (!isTabbedLine(paragraph) || sameLayout(rows_.front(), paragraph))) {
        rule_ = paragraph;
        return;
    }
    if (isTabbedLine(paragraph)) {
        // A row of another layout starts another run.
        if (!rows_.empty() && !sameLayout(rows_.front(), paragraph)) writeRows();
        if (spareRows_.empty()) {
            rows_.push_back(paragraph);
        } else {
            rows_.push_back(std::move(spareRows_.back()));
            spareRows_.pop_back();
            rows_.back() = paragraph;
        }
        return;
    }
    writeRows();
    // Only blanks and indenting tabs come before the last segment here.
    std::string& line = block_;
    line.clear();
    renderInline(line, paragraph.segments.back().runs, false, scratch_);
    if (line.empty()) return;
    escapeLineStart(line);
    line += '\n';
    writeBlock(line);
}

// A run of tabbed lines whose rows all have as many tabs is a pipe table.
// Its header is the first row where the document makes that row one (a rule
// under it, or looks that set it apart); otherwise the header is empty, as
// a pipe table must have one, and a single tabbed line is no table but a
// paragraph, its tabs gaps in it. A run whose rows differ is a fenced code
// block that keeps the columns: tabs become blanks so that the text after
// the k-th tab starts in the same column on every line, two blanks right of
// the widest text before it, whatever width a viewer gives a tab.
void MarkdownWriter::writeRows() {
    if (rows_.empty()) return;
    std::optional<Paragraph> rule = std::exchange(rule_, std::nullopt);
    const std::size_t columns = rows_.front().segments.size();
    const bool table = std::all_of(rows_.begin(), rows_.end(),
                                   [columns](const Paragraph& row) { return row.segments.size() == columns; });
    const bool header = rule.has_value() || setApartByLooks(rows_);
    std::string block;
    if (table && !header && rows_.size() == 1) {
        std::string& line = block_;
        line.clear();
        for (const Segment& segment : rows_.front().segments) {
            // Rendered on the end of the line, a blank before it where it is not the first.
            const std::size_t at = line.size();
            if (!line.empty()) line += ' ';
            const std::size_t start = line.size();
            renderInline(line, segment.runs, false, scratch_);
            if (line.size() == start) line.resize(at);
        }
        clearRows();
        escapeLineStart(line);
        line += '\n';
        writeBlock(line);
        return;
    }
    if (table) {
        auto writeRow = [this, &block](const Paragraph& row) {
            block += '|';
            for (const Segment& segment : row.segments) {
                block += ' ';
                renderInline(block, segment.runs, true, scratch_);
                block += " |";
            }
            block += '\n';
        };
        if (header) {
            writeRow(rows_.front());
        } else {
            block += '|';
            for (std::size_t k = 0; k < columns; ++k) block += "  |";
            block += '\n';
        }
        block += '|';
        for (std::size_t k = 0; k < columns; ++k) {
            switch (columnStop(rows_.front(), k).kind) {
                case TabKind::Left: block += " --- |"; break;
                case TabKind::Centre: block += " :---: |"; break;
                case TabKind::Right:
                case TabKind::Decimal: block += " ---: |"; break;
            }
        }
        block += '\n';
        for (std::size_t r = header ? 1 : 0; r < rows_.size(); ++r) writeRow(rows_[r]);
    } else {
        // The rule stays a line of the block, under the first row.
        if (rule) rows_.insert(rows_.begin() + 1, std::move(*rule));
        // Each row's texts, set in their columns: a right stop's text ends
        // at the column's right edge, a centre stop's is centred in it, a
        // decimal stop's alignment characters stand one under another.
        const Paragraph& first = rows_.front();
        std::vector<std::size_t> before, after;  // column k: widest text before and from its alignment point
        std::string buffer;
        auto split = [&first, &buffer](const Segment& segment, std::size_t k) {
            const std::string_view text = plainText(segment, buffer);
            const TabStop stop = columnStop(first, k);
            std::size_t at = text.size();
            if (stop.kind == TabKind::Decimal) at = std::min(text.find(stop.alignChar), text.size());
            if (stop.kind == TabKind::Left) at = 0;
            return std::pair<std::size_t, std::size_t>{characterCount(text.substr(0, at)), characterCount(text.substr(at))};
        };
        for (const Paragraph& row : rows_) {
            if (before.size() < row.segments.size()) {
                before.resize(row.segments.size(), 0);
                after.resize(row.segments.size(), 0);
            }
            for (std::size_t k = 0; k < row.segments.size(); ++k) {
                // A left column is as wide as the texts of the rows that go on
                // past it; the others align every row's text.
                if (k + 1 == row.segments.size() && columnStop(first, k).kind == TabKind::Left) continue;
                const auto [b, a] = split(row.segments[k], k);
                before[k] = std::max(before[k], b);
                after[k] = std::max(after[k], a);
            }
        }
        std::vector<std::string> lines;
        std::size_t longestTicks = 0;
        for (const Paragraph& row : rows_) {
            std::string line;
            std::size_t column = 0, next = 0;
            for (std::size_t k = 0; k < row.segments.size(); ++k) {
                if (k > 0) {
                    line.append(next - column, ' ');
                    column = next;
                }
                const auto [b, a] = split(row.segments[k], k);
                const std::string_view text = plainText(row.segments[k], buffer);
                const std::size_t width = before[k] + after[k];
                std::size_t pad = 0;  // a left column's last text may be wider than the column
                switch (columnStop(first, k).kind) {
                    case TabKind::Left: break;
                    case TabKind::Right: pad = width - b - a; break;
                    case TabKind::Centre: pad = (width - b - a) / 2; break;
                    case TabKind::Decimal: pad = before[k] - b; break;
                }
                line.append(pad, ' ');
                line += text;
                column += pad + characterCount(text);
                next += width + 2;
            }
            line.erase(std::min(line.find_last_not_of(' ') + 1, line.size()));
            std::size_t run = 0;
            for (char c : line) {
                run = c == '`' ? run + 1 : 0;
                longestTicks = std::max(longestTicks, run);
            }
            lines.push_back(std::move(line));
        }
        const std::string fence(std::max<std::size_t>(3, longestTicks + 1), '`');
        block = fence + '\n';
        for (const std::string& line : lines) {
            block += line;
            block += '\n';
        }
        block += fence + '\n';
    }
    clearRows();
    writeBlock(block);
}

// With page breaks left out, the lines on both sides of one are as if it
// were not there: a run of tabbed lines goes on across it.
void MarkdownWriter::pageBreak() {
    if (!options_.pageBreaks) return;
    writeRows();
    writeBlock(kThematicBreak);
}

bool MarkdownWriter::documentEnd(const DocumentEnd&, std::string& error) {
    writeRows();
    return FlushOutput(out_, "the Markdown text", error);
}

std::unique_ptr<DocumentSink> MakeMarkdownWriter(std::ostream& out, const WritingOptions& options) {
    return std::make_unique<MarkdownWriter>(out, options);
}

}  // namespace totalword::writers
