#include "bench/document_generator.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace totalword::bench {
namespace {

// splitmix64: small, fast and the same on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Uniform in [low, high].
    std::size_t between(std::size_t low, std::size_t high) {
        return low + static_cast<std::size_t>(next() % (high - low + 1));
    }
    // True with the given chance in a thousand.
    bool permille(unsigned chance) { return next() % 1000 < chance; }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        return items[next() % N];
    }

private:
    std::uint64_t state_;
};

constexpr char kLineFeed = 0x0a;
constexpr char kCarriageReturn = 0x0d;
constexpr char kTab = 0x09;
constexpr char kParagraphEnd = 0x14;
constexpr char kBracket = 0x08;
constexpr char kAreaEnd = 0x1a;

constexpr std::array<std::string_view, 40> kSyllables = {
    "ta", "re", "lo", "men", "st", "ing", "ou", "an", "er", "ch", "pro", "con", "ti", "on", "de", "ver", "la", "mi",
    "sa", "qu", "ent", "al", "is", "ne", "to", "ra", "th", "e", "ab", "or", "un", "der", "po", "li", "cy", "ex",
    "port", "ment", "ly", "ge"};

// Letters of the code page beyond ASCII (accented vowels, sharp s).
constexpr std::array<char, 8> kAccented = {'\x82', '\x8a', '\x81', '\x84', '\x94', '\xe1', '\x87', '\xa4'};
constexpr std::array<char, 6> kPunctuation = {',', '.', ';', ':', '?', '!'};
// Character attribute switches: each press toggles, so a span is one byte
// before its words and the same byte after them.
constexpr std::array<char, 6> kAttributeSwitches = {0x12, 0x1f, 0x1c, 0x1d, 0x18, 0x19};

// Layout records: section 1 (codes), a carriage return, section 2
// (keywords), a carriage return.
constexpr std::array<std::string_view, 6> kLayoutRecords = {
    "#00;\\01;/42;+05;+0A;+14;+1E;.28;\rFJf;LD6;TS12;RP0;\r",
    "#05;\\0B;/46;+14;<3C;\rFJt;LD6;TS10;RP1;\r",
    "#00;\\06;/3C;!1E;,28;\rFJf;BL12;TS12;RP0.5;\r",
    "#0A;\\15;/42;+1E;+28;+32;\rFJt;FDt;BL12;TS11;\r",
    "#03;\\01;/4B;+08;+10;+18;+20;+28;+30;+38;+40;\rLD8;TS9;RP0;\r",
    "#00;\\01;/42;\rFJf;LD6;TS14;RP2;\r",
};

class Writer {
public:
    Writer(std::string& out, Random& random) : out_(out), random_(random) {}

    // Text of about length bytes: words, attribute spans, and in a table
    // paragraph tab-separated cells, with a hanging indent after the first tab.
    void text(std::size_t length, bool table) {
        const std::size_t end = out_.size() + length;
        int spanLeft = 0;
        char spanSwitch = 0;
        bool hangingIndent = table && random_.permille(500);
        bool afterTab = false;
        while (out_.size() < end) {
            std::string prefix;
            std::string suffix;
            if (spanLeft == 0 && random_.permille(40)) {
                spanSwitch = random_.pick(kAttributeSwitches);
                spanLeft = static_cast<int>(random_.between(1, 4));
                prefix += spanSwitch;
            }
            const std::string w = word();
            if (spanLeft > 0 && --spanLeft == 0) suffix += spanSwitch;
            place(w, prefix, suffix, afterTab);
            afterTab = false;
            if (table && random_.permille(250)) {
                out_ += kTab;
                column_ += 8;
                afterTab = true;
                if (hangingIndent) {
                    out_ += {kBracket, 4, 3, kBracket};
                    hangingIndent = false;
                }
            }
        }
        if (spanLeft > 0) out_ += spanSwitch;
    }

    void startLine() {
        column_ = 0;
        width_ = random_.between(60, 76);
    }

private:
    std::string word() {
        std::string w;
        const std::size_t syllables = random_.between(1, 4);
        for (std::size_t i = 0; i < syllables; ++i) w += random_.pick(kSyllables);
        if (random_.permille(60)) w[0] = static_cast<char>(w[0] - 'a' + 'A');
        if (random_.permille(30)) {
            const std::size_t at = random_.between(0, w.size() - 1);
            w[at] = random_.pick(kAccented);
        }
        if (random_.permille(20)) w = std::to_string(random_.between(1, 99999));
        if (random_.permille(90)) w += random_.pick(kPunctuation);
        return w;
    }

    // A blank between words, or a soft line end (which the reader shows as
    // a blank) where the word would pass the line's width.
    void place(const std::string& w, const std::string& prefix, const std::string& suffix, bool afterTab) {
        if (column_ > 0 && !afterTab) {
            if (column_ + 1 + w.size() > width_) {
                out_ += kLineFeed;
                startLine();
            } else {
                out_ += ' ';
                ++column_;
            }
        }
        out_ += prefix;
        out_ += w;
        out_ += suffix;
        column_ += w.size();
    }

    std::string& out_;
    Random& random_;
    std::size_t column_ = 0;
    std::size_t width_ = 70;
};

std::string LayoutArea(DocumentShape& shape) {
    std::string area = "..LYT +++LIFETREE\r\n";
    for (std::size_t i = 0; i < kLayoutRecords.size(); ++i) {
        char head[32];
        std::snprintf(head, sizeof head, "LYT %03zu;MR", i + 1);
        area += head;
        area += kLayoutRecords[i];
        area += "\r\n";
    }
    area += kAreaEnd;
    shape.layoutRecords = kLayoutRecords.size();
    return area;
}

}  // namespace

std::string GenerateDocument(std::size_t targetBytes, std::uint64_t seed, DocumentShape* shapeOut) {
    Random random(seed);
    DocumentShape shape;
    const std::string area = LayoutArea(shape);
    const std::size_t bodyBytes = targetBytes > area.size() + 4096 ? targetBytes - area.size() : 4096;

    std::string out;
    out.reserve(bodyBytes + area.size() + 4096);
    Writer writer(out, random);
    std::size_t untilSwitch = random.between(40, 120);
    while (out.size() < bodyBytes) {
        writer.startLine();
        if (--untilSwitch == 0) {
            // A layout switch line, at the start of a line after a paragraph end.
            // Every draw is its own statement: the order of the draws is
            // then the same with every compiler.
            const char* marker = random.permille(800) ? "..LAYOUT" : "..TWFMT ";
            const std::size_t layout = random.between(1, kLayoutRecords.size());
            char line[32];
            std::snprintf(line, sizeof line, "%s%03zu\r\n", marker, layout);
            out += line;
            ++shape.layoutSwitches;
            untilSwitch = random.between(40, 120);
        }
        if (random.permille(20)) out += "..PAGE\r\n";
        if (random.permille(20)) {
            out += {kBracket, 5, 2, static_cast<char>(random.between(9, 14)), 5, kBracket};
        }
        if (random.permille(300)) out += "     ";  // first-line indentation
        // A paragraph of 200 to 2000 bytes, the end bytes included.
        const std::size_t length = random.between(200, 2000) - 3;
        const bool table = random.permille(100);
        writer.text(length, table);
        out += {kParagraphEnd, kCarriageReturn, kLineFeed};
        ++shape.paragraphs;
        if (random.permille(80)) {
            out += kLineFeed;  // an empty line
            ++shape.emptyLines;
        }
    }
    out += area;
    if (shapeOut != nullptr) *shapeOut = shape;
    return out;
}

}  // namespace totalword::bench
