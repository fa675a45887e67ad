/*
 * Builds the document texts that the tests and the fuzzer's seed corpus read. Small builders turn
 * layout records into text, join them into a layout area and append that area to a body. On top of
 * them stand three sources of whole documents: a generator of long, ordinary prose, a generator of
 * short, irregular bodies, and a fixed list of edge cases. Both generators pass one seeded Random
 * by reference through all their helpers, so the bytes depend on the order and number of draws.
 * Adding, removing or moving a draw changes every later part of the document for the same seed.
 */
#include "tests/support/documents.h"

#include <array>
#include <cstdio>

namespace totalword::documents {

using namespace format;

// The width is a minimum: 5 becomes "005", while 1000 would keep its four digits. The buffer has
// room for any 32-bit int with its sign.
std::string ThreeDigits(int number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", number);
    return digits;
}

// The codes end with a lone CR and the keywords with CR LF. For number 1, codes "#05;" and
// keywords "LD6;" the text after the lead is 001, the tag, then "#05;\rLD6;\r\n".
std::string RecordText(const LayoutRecord& record) {
    return std::string(kRecordLead) + ThreeDigits(record.number) + record.tag + record.codes + "\r" +
           record.keywords + "\r\n";
}

// Records keep the order of the vector; nothing is sorted, and repeated numbers are written as
// often as they occur.
std::string RecordsText(const std::vector<LayoutRecord>& records) {
    std::string text;
    for (const LayoutRecord& record : records) text += RecordText(record);
    return text;
}

// Nothing is put between the end marker line and the area lead, so the caller decides whether a
// line end separates them: GenerateDocument passes a marker without one to keep both on one line.
// The closing byte is written even when there are no records.
std::string LayoutArea(std::string_view recordsText, std::string_view endMarkerLine) {
    std::string area(endMarkerLine);
    area += kAreaLead;
    area += kLayoutArea;
    area += "\r\n";
    area += recordsText;
    area += static_cast<char>(kAreaEnd);
    return area;
}

std::string WithLayouts(std::string_view body, const std::vector<LayoutRecord>& records,
                        std::string_view endMarkerLine) {
    return std::string(body) + LayoutArea(RecordsText(records), endMarkerLine);
}

// The area holds record 1 with neither codes nor keywords, so it is present but sets nothing.
std::string WithEmptyLayout(std::string_view body) {
    return WithLayouts(body, {{1, "", ""}});
}

// The marker is copied as given, so any blank before the number has to be part of it. With
// "..LAYOUT" and 2 the line is "..LAYOUT002\r\n".
std::string SwitchLine(int number, std::string_view marker) {
    return std::string(marker) + ThreeDigits(number) + "\r\n";
}

// Each byte is the top byte of its own draw, so with one seed a shorter noise is the beginning of
// a longer one.
std::string Noise(std::size_t size, std::uint64_t seed) {
    Random random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random.next() >> 56);
    return bytes;
}

// ---------------------------------------------------------------------------
// GenerateDocument

namespace {

// Every entry is non-empty and starts with a lower-case ASCII letter; word() relies on both when
// it capitalizes the first character.
constexpr std::array<std::string_view, 40> kSyllables = {
    "ta", "re", "lo", "men", "st", "ing", "ou", "an", "er", "ch", "pro", "con", "ti", "on", "de", "ver", "la", "mi",
    "sa", "qu", "ent", "al", "is", "ne", "to", "ra", "th", "e", "ab", "or", "un", "der", "po", "li", "cy", "ex",
    "port", "ment", "ly", "ge"};

// Letters of the code page beyond ASCII (accented vowels, sharp s).
constexpr std::array<char, 8> kAccented = {'\x82', '\x8a', '\x81', '\x84', '\x94', '\xe1', '\x87', '\xa4'};
constexpr std::array<char, 6> kPunctuation = {',', '.', ';', ':', '?', '!'};
// Character attribute switches: each press toggles, so a span is one byte
// before its words and the same byte after them.
constexpr std::array<char, 6> kAttributeSwitches = {kBoldSwitch,   kUnderlineSwitch,  kStrikeSwitch,
                                                    kItalicSwitch, kSubscriptSwitch, kSuperscriptSwitch};

// The layouts of a generated document: margins, tab stops of every kind,
// justification, line heights, font sizes and spacing.
const std::vector<LayoutRecord> kGeneratedLayouts = {
    {1, "#00;\\01;/42;+05;+0A;+14;+1E;.28;", "FJf;LD6;TS12;RP0;"},
    {2, "#05;\\0B;/46;+14;<3C;", "FJt;LD6;TS10;RP1;"},
    {3, "#00;\\06;/3C;!1E;,28;", "FJf;BL12;TS12;RP0.5;"},
    {4, "#0A;\\15;/42;+1E;+28;+32;", "FJt;FDt;BL12;TS11;"},
    {5, "#03;\\01;/4B;+08;+10;+18;+20;+28;+30;+38;+40;", "LD8;TS9;RP0;"},
    {6, "#00;\\01;/42;", "FJf;LD6;TS14;RP2;"},
};

// Appends paragraph text to a string owned by the caller and tracks the column to wrap it.
// startLine() comes before each paragraph's text(), since the column otherwise carries over from
// the previous one.
class Writer {
public:
    Writer(std::string& out, Random& random) : out_(out), random_(random) {}

    // Text of about length bytes: words, attribute spans, and in a table
    // paragraph tab-separated cells, with a hanging indent after the first tab.
    void text(std::size_t length, bool table) {
        // The goal counts from what is already in the output. The loop checks it only between
        // words, so the last word may pass it by a few bytes.
        const std::size_t end = out_.size() + length;
        int spanLeft = 0;
        char spanSwitch = 0;
        // For ordinary paragraphs the draw is skipped altogether, because && stops at the false
        // table flag.
        bool hangingIndent = table && random_.permille(500);
        bool afterTab = false;
        while (out_.size() < end) {
            std::string prefix;
            std::string suffix;
            // A new span can start only when none is open, so spans do not nest and spanSwitch
            // always names the one to close.
            if (spanLeft == 0 && random_.permille(40)) {
                spanSwitch = random_.pick(kAttributeSwitches);
                spanLeft = static_cast<int>(random_.between(1, 4));
                prefix += spanSwitch;
            }
            const std::string w = word();
            // The word that opens a span counts as its first. With a length of 1 the counter drops
            // to 0 at once, and the same word gets the switch on both sides.
            if (spanLeft > 0 && --spanLeft == 0) suffix += spanSwitch;
            place(w, prefix, suffix, afterTab);
            afterTab = false;
            if (table && random_.permille(250)) {
                out_ += static_cast<char>(kTab);
                // A tab advances the column by a flat 8, an estimate that serves only the
                // wrapping, not the tab stops of the layout.
                column_ += 8;
                afterTab = true;
                // Written right behind the tab, and the flag is cleared so that a paragraph has at
                // most one hanging indent.
                if (hangingIndent) {
                    out_ += {static_cast<char>(kBracket), static_cast<char>(kHangingIndentType),
                             static_cast<char>(kHangingIndentCode), static_cast<char>(kBracket)};
                    hangingIndent = false;
                }
            }
        }
        // The length may be reached in the middle of a span. Switching it off here keeps the
        // attribute from running into the next paragraph.
        if (spanLeft > 0) out_ += spanSwitch;
    }

    // Each line gets its own width, so the soft line ends do not fall at regular distances.
    void startLine() {
        column_ = 0;
        width_ = random_.between(60, 76);
    }

private:
    std::string word() {
        std::string w;
        const std::size_t syllables = random_.between(1, 4);
        for (std::size_t i = 0; i < syllables; ++i) w += random_.pick(kSyllables);
        // Must come before the accent step, while w[0] is still a lower-case letter: 'm' - 'a' +
        // 'A' gives 'M', but an accented byte would turn into something unrelated.
        if (random_.permille(60)) w[0] = static_cast<char>(w[0] - 'a' + 'A');
        if (random_.permille(30)) {
            const std::size_t at = random_.between(0, w.size() - 1);
            w[at] = random_.pick(kAccented);
        }
        // Replaces the whole word, after the syllable draws have been spent; punctuation may still
        // follow the number.
        if (random_.permille(20)) w = std::to_string(random_.between(1, 99999));
        if (random_.permille(90)) w += random_.pick(kPunctuation);
        return w;
    }

    // A blank between words, or a soft line end (which the reader shows as
    // a blank) where the word would pass the line's width.
    void place(const std::string& w, const std::string& prefix, const std::string& suffix, bool afterTab) {
        // No blank or break goes in at the start of a line or right after a tab. A word longer
        // than the line therefore still lands on a line of its own.
        if (column_ > 0 && !afterTab) {
            // The 1 stands for the blank. At column 65 with width 70 a word of 4 fits exactly,
            // since 65 + 1 + 4 is 70, while one of 5 moves to the next line.
            if (column_ + 1 + w.size() > width_) {
                out_ += static_cast<char>(kLineFeed);
                startLine();
            } else {
                out_ += ' ';
                ++column_;
            }
        }
        out_ += prefix;
        out_ += w;
        out_ += suffix;
        // Prefix and suffix are left out because attribute switches take no room on the line.
        column_ += w.size();
    }

    // Both are references, so the string and the generator must outlive the writer;
    // GenerateDocument also appends to the same string between calls.
    std::string& out_;
    Random& random_;
    std::size_t column_ = 0;
    std::size_t width_ = 70;
};

}  // namespace

// The body grows by whole paragraphs until it reaches its share, then the area follows, so the
// result is at least targetBytes long and usually somewhat longer. The same size and seed give the
// same document.
std::string GenerateDocument(std::size_t targetBytes, std::uint64_t seed, DocumentShape* shapeOut) {
    Random random(seed);
    DocumentShape shape;
    // The end marker "..LYT " with the area marker on its line.
    const std::string area = LayoutArea(RecordsText(kGeneratedLayouts), kLayoutsStart);
    shape.layoutRecords = kGeneratedLayouts.size();
    // The comparison comes first because the sizes are unsigned and the subtraction would wrap for
    // a small target. A target of 0 still gets a body of at least 4096 bytes.
    const std::size_t bodyBytes = targetBytes > area.size() + 4096 ? targetBytes - area.size() : 4096;

    std::string out;
    out.reserve(bodyBytes + area.size() + 4096);
    Writer writer(out, random);
    // Counts paragraphs down. The draw is at least 40, so the decrement below cannot pass 0; with
    // 40 the first switch line stands before the fortieth paragraph.
    std::size_t untilSwitch = random.between(40, 120);
    while (out.size() < bodyBytes) {
        writer.startLine();
        if (--untilSwitch == 0) {
            // A layout switch line, at the start of a line after a paragraph end.
            // Every draw is its own statement: the order of the draws is
            // then the same with every compiler.
            const std::string_view marker = random.permille(800) ? kLayoutSwitch : kFormatSwitch;
            // Uses the number of records as the highest layout number, which holds only while
            // kGeneratedLayouts is numbered from 1 without gaps.
            const std::size_t layout = random.between(1, kGeneratedLayouts.size());
            out += SwitchLine(static_cast<int>(layout), marker);
            ++shape.layoutSwitches;
            untilSwitch = random.between(40, 120);
        }
        if (random.permille(20)) out += "..PAGE\r\n";
        if (random.permille(20)) {
            // Six bytes, with the drawn size from 9 to 14 as the fourth; for 12 this is the
            // sequence 08 05 02 0c 05 08 used in the fixed documents.
            out += {static_cast<char>(kBracket), static_cast<char>(kFontSizeType), static_cast<char>(kFontSizeCode),
                    static_cast<char>(random.between(9, 14)), static_cast<char>(kFontSizeType),
                    static_cast<char>(kBracket)};
        }
        // These blanks go straight to the output, so the writer's column does not include them and
        // the first line may run 5 past its width.
        if (random.permille(300)) out += "     ";  // first-line indentation
        // A paragraph of 200 to 2000 bytes, the end bytes included.
        const std::size_t length = random.between(200, 2000) - 3;
        const bool table = random.permille(100);
        writer.text(length, table);
        out += {static_cast<char>(kParagraphEnd), static_cast<char>(kCarriageReturn), static_cast<char>(kLineFeed)};
        ++shape.paragraphs;
        if (random.permille(80)) {
            out += static_cast<char>(kLineFeed);  // an empty line
            ++shape.emptyLines;
        }
    }
    out += area;
    // Callers that need only the text may pass null.
    if (shapeOut != nullptr) *shapeOut = shape;
    return out;
}

// ---------------------------------------------------------------------------
// RandomDocument

namespace {

// A line's contents: words, blanks, attribute switches, tabs, specials,
// bracketed sequences, carriage returns and bytes from 128.
std::string LineContents(Random& random) {
    static const char* const kSwitches[] = {"\x12", "\x18", "\x19", "\x1c", "\x1d", "\x1f"};
    static const char* const kBracketed[] = {"\x08\x04\x03\x08", "\x08\x05\x02\x0c\x05\x08",
                                             "\x08\x05\x02\x09\x05\x08", "\x08\x07xy\x08"};
    static const char* const kHigh[] = {"\xe9", "\x80", "\xff"};
    static const char* const kIgnored[] = {"\x07", "\x01", "\x1e"};
    std::string line;
    // Up to six tokens; zero is possible and gives an empty line.
    const int tokens = random.below(7);
    for (int t = 0; t < tokens; ++t) {
        const int kind = random.below(20);
        if (kind < 8) {
            const int letters = 1 + random.below(7);
            for (int i = 0; i < letters; ++i) line += static_cast<char>('a' + random.below(26));
        } else if (kind < 10) {
            line += ' ';
        } else if (kind < 13) {
            line += random.pick(kSwitches);
        } else if (kind < 15) {
            line += static_cast<char>(kTab);
        } else if (kind == 15) {
            // Built by count and character, so a zero byte is kept as one character, where a C
            // string would end before it.
            line += random.percent(50) ? std::string(1, static_cast<char>(kZeroByte))
                                       : std::string(1, static_cast<char>(kHardHyphen));
        } else if (kind == 16) {
            line += random.pick(kBracketed);
        } else if (kind == 17) {
            line += static_cast<char>(kCarriageReturn);
        } else if (kind == 18) {
            line += random.pick(kHigh);
        } else {
            line += random.pick(kIgnored);
        }
    }
    return line;
}

// Every form finishes with a line feed, so the next line starts at a line start. The last one puts
// a letter between the paragraph end byte and its CR LF.
std::string LineEnding(Random& random) {
    const int kind = random.below(10);
    if (kind < 4) return "\n";
    if (kind < 7) return "\x14\r\n";
    if (kind == 7) return "\n\n";
    if (kind == 8) return "\x14\r\n\n";
    return "\x14" + std::string(1, static_cast<char>('a' + random.below(26))) + "\r\n";
}

// Numbers 9 and 412 have no record in RandomDocumentLayouts(), so some switches name a layout the
// area does not hold. Trailing text follows the number in about three lines of ten.
std::string RandomSwitchLine(Random& random) {
    static const int kNumbers[] = {1, 2, 3, 17, 205, 250, 9, 412};
    const int number = random.pick(kNumbers);
    std::string line(random.percent(70) ? kLayoutSwitch : kFormatSwitch);
    line += ThreeDigits(number);
    if (random.percent(30)) line += " rest";
    return line + "\r\n";
}

// Lower-case, cut-short and unfamiliar commands stand beside the regular ones. No line end is
// added: RandomBody puts more contents on the same line first.
std::string DotLine(Random& random) {
    static const char* const kLines[] = {"..PAGE",    "..page",     "..HEAD1OR", "..FOOT2EC", "..head3ol",
                                         "..HEAD3X", "...abcdefgh", "..X",       "..PA",      "..FOOT12E"};
    return random.pick(kLines);
}

// A body of lines; every line ends, so an end marker may follow.
std::string RandomBody(Random& random) {
    std::string body;
    const int lines = 5 + random.below(40);
    for (int i = 0; i < lines; ++i) {
        // The indentation is drawn before the kind of line, so switch lines and dot lines can also
        // stand behind blanks instead of at the line start.
        if (random.percent(20)) body += std::string(static_cast<std::size_t>(1 + random.below(14)), ' ');
        const int kind = random.below(10);
        if (kind < 2) {
            body += RandomSwitchLine(random);
            // A switch line brings its own CR LF, so contents and ending are skipped.
            continue;
        }
        if (kind < 4) body += DotLine(random);
        body += LineContents(random);
        body += LineEnding(random);
    }
    return body;
}

}  // namespace

const std::vector<LayoutRecord>& RandomDocumentLayouts() {
    // Margins, indents, tab stops of every kind, justification, spacing and
    // font sizes, in the first window and the second.
    static const std::vector<LayoutRecord> layouts = {
        {1, "#05;\\0A;/46;+14;.1E;", "FJt;LD6;RP1;"},
        {2, "\\0B;+14;<28;!30;", "FJf;TS12.5;"},
        {3, "/3C;,20;", "BL12;"},
        {17, "#0A;", "LD8;RP0.5;"},
        {205, "\\05;+0A;+14;+1E;", "TS10;FJt;"},
        {250, "/50;", "FDt;BL12;LD6;"},
    };
    // The vector is a function-local static, built once on first use, so the returned reference
    // stays valid for later calls.
    return layouts;
}

std::string RandomDocument(std::uint64_t seed) {
    Random random(seed);
    const std::string body = RandomBody(random);
    // Every fifth seed (4, 9, 14 and so on) gives a body without end marker or layout area, which
    // runs to the end of the file.
    if (seed % 5 == 4) return body;
    return WithLayouts(body, RandomDocumentLayouts(), random.percent(50) ? "..LYT ++\r\n" : "..LYT xx\r\n");
}

// ---------------------------------------------------------------------------
// SyntheticDocuments

std::vector<std::string> SyntheticDocuments() {
    std::vector<std::string> docs;
    // The codes of record 3 end without a semicolon, so only the CR that RecordText adds closes
    // the last one.
    const std::string layouts = RecordsText({{1, "#05;\\0A;/46;+14;.1E;", "FJt;LD6;RP1;TS12;"},
                                             {2, "#00;\\05;/40;<20;!28;,30;", "FJf;BL12;FDt;"},
                                             {3, "@32;+0A", "TS10.5;RP0.5;"}});
    // The smallest inputs: nothing, one letter, a paragraph end with no line end after it, and two
    // dots with no command.
    docs.push_back("");
    docs.push_back("A");
    docs.push_back("\x14");
    docs.push_back("..");
    docs.push_back("Plain text\nwith a second line\x14\r\nNext paragraph\x14\r\n\n\nAfter two empty lines");
    // Some literals are split because a hex escape takes every hex digit that follows: "\x12bold"
    // would read the b as part of the number. The same goes for the F of Font and the a of attrs.
    docs.push_back("Hello world\x14\r\nSecond \x12" "bold\x12 and tab\there.\x14\r\n"
                   "..LAYOUT002\r\n  Indented in layout 2.\x14\r\n"
                   "..PAGE\r\nAfter the page break\x14\r\n"
                   "..HEAD1ER\r\nHeader text\x14\r\n"
                   "..foot2oc\r\nFooter\x14\r\n"
                   "...12345678rest\x14\r\n"
                   "\x08\x05\x02\x0c\x05\x08" "Font 12\x14\r\n"
                   "\t\x08\x04\x03\x08Hanging\x14\r\n"
                   "\x1c\x1d\x1f\x18\x19\x18" "attrs\x14\r\n" +
                   LayoutArea(layouts));
    docs.push_back("..TWFMT 003\r\n   three blanks\x14\r\n..LAYOUT001\r\nback to one\n\n..LYT x\r\n" +
                   LayoutArea(layouts));
    // The explicit length keeps the zero byte after "Specials ", where the string would otherwise
    // end. It counts every byte of the literal, so a change to the text needs a new count.
    docs.push_back(std::string("Specials \x00\x16\x07\x01\x0d typed?\x14\r\n..X typed text\r plain\x14\r\n", 48) +
                   LayoutArea(layouts));
    // Layout windows beyond the first 200 numbers, and restores across them.
    std::vector<LayoutRecord> many;
    // Numbers on both sides of 200, 400 and 800 are included. For 250 the record gets codes
    // "#00;+10;" and keywords "LD8;", since 250 % 9 + 1 is 8.
    for (int n : {1, 5, 199, 200, 201, 250, 399, 401, 450, 600, 799, 801, 996}) {
        many.push_back({n, "#0" + std::to_string(n % 10) + ";+1" + std::to_string(n % 10) + ";",
                        "LD" + std::to_string(n % 9 + 1) + ";"});
    }
    many.push_back({997, "#09;", ""});
    // The switches jump forward and back between distant numbers, and the last one asks for layout
    // 0, which has no record here.
    docs.push_back("one\x14\r\n..LAYOUT250\r\ntwo\x14\r\n..LAYOUT450\r\nthree\x14\r\n..LAYOUT005\r\nfour\x14\r\n"
                   "..LAYOUT996\r\nfive\x14\r\n..LAYOUT801\r\nsix\x14\r\n..LAYOUT000\r\nseven\x14\r\n" +
                   LayoutArea(RecordsText(many)));
    // Thirty tab stops and more.
    std::string stops;
    // Gives "+01;" to "+22;" in hexadecimal, 34 codes of 4 characters each.
    for (int i = 0; i < 34; ++i) {
        char code[8];
        std::snprintf(code, sizeof code, "+%02X;", i + 1);
        stops += code;
    }
    docs.push_back("\t\t\t\x08\x04\x03\x08tabs\x14\r\n" + LayoutArea(RecordText({1, stops, "TS9;"})));
    // 120 characters are exactly 30 whole codes, so "#05;" comes right after the thirtieth stop.
    // The keywords try a zero value and one with no number.
    docs.push_back("a\x14\r\n" + LayoutArea(RecordText({1, stops.substr(0, 120) + "#05;", "LD0;BL;"})));
    // Markers that hide or break: four plus signs, records after another L.
    docs.push_back("text\x14\r\n..LYT ++\r\n++++LIFETREE\r\nLYT 001;MR#05;\rFJt;\r\n");
    // Written by hand, since LayoutArea cannot produce these forms: no end marker line, a second L
    // before a record, a blank before another and no closing area byte.
    docs.push_back("x\x14\r\n+++LIFETREE\r\nLLYT 001;MR#05;\r\r\nLYT 002;LU\r\r\n LYT 003;MR/10;\rRP19.99;\r\n");
    // Bracketed sequences of odd lengths, the last of which is cut off by the end of the file.
    docs.push_back("\x08\x04\x08XY\x08Z\x08\x05\x02");
    // Switch lines with bytes above 127 or a minus sign where the digits belong.
    docs.push_back("..LAYOUT\xff\xfe\x80\r\n..LAYOUT-12\r\n");
    // Lines and records that straddle the 2048-byte windows of the input.
    std::string straddle(2044 - 3, 'x');
    // The paragraph end fills offsets 2041 to 2043, so the switch line starts at 2044 and the
    // boundary at 2048 falls inside the word LAYOUT.
    straddle += "\x14\r\n..LAYOUT002 crossing\r\n";
    // The size is 2066 here, so 2004 letters follow. With the paragraph end the area starts at
    // 4073, 23 bytes before the boundary at 4096, and runs across it.
    straddle += std::string(4094 - straddle.size() - 24, 'y');
    straddle += "\x14\r\n";
    docs.push_back(straddle + LayoutArea(RecordsText({{1, "#05;+14;", "LD6;"}, {2, "\\0A;/46;.1E;", "FJt;TS11;"}})));
    return docs;
}

}  // namespace totalword::documents
