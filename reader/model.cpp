// The document model's own operations: what the filter's attribute and
// special character codes are shown as, HEAD and FOOT commands read from
// their echo, the headers and footers in force, and paragraphs' texts.
#include "reader/model.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

namespace totalword::reader {

// What each attribute code of the filter is shown as. The filter names the
// codes only by number; these are the conventional readings.
unsigned attributeForCode(std::uint32_t code) {
    switch (code) {
        case SO_ATTR_BOLD: return kBold;
        case SO_ATTR_UNDERLINE: return kUnderline;
        case SO_ATTR_ITALIC: return kItalic;
        case SO_ATTR_SUPERSCRIPT: return kSuperscript;  // never on together with subscript
        case SO_ATTR_SUBSCRIPT: return kSubscript;
        case SO_ATTR_STRIKE: return kStrike;
        default: return 0;
    }
}

// What the special characters other than tab and page break
// are shown as.
std::string_view specialCharacterText(std::uint32_t code, std::uint32_t subcode) {
    // Body byte 0x16: a non-breaking hyphen (U+2011), visible like a
    // hyphen and never a place to break the line.
    if (code == SO_SPECIAL_HARD_HYPHEN && subcode == SO_SPECIAL_HARD_HYPHEN_SUBCODE) return "\xE2\x80\x91";
    // Body byte 0x00 (SO_SPECIAL_ZERO_BYTE) and anything else: no visible character; a
    // placeholder would only put noise into the text.
    return {};
}

ParagraphSettings OpeningSettings() {
    ParagraphSettings settings;
    settings.left = SO_OPENING_LEFT_MARGIN;
    settings.right = kPageWidth - SO_OPENING_RIGHT_MARGIN;
    settings.firstLine = SO_OPENING_LEFT_MARGIN;
    settings.tabOrigin = SO_OPENING_LEFT_MARGIN;
    return settings;
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameText(const std::vector<Paragraph>& a, const std::vector<Paragraph>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].settings.alignment != b[i].settings.alignment || plainText(a[i]) != plainText(b[i])) return false;
    }
    return true;
}

}  // namespace

std::optional<FurnitureCommand> readFurnitureCommand(std::string_view echo) {
    if (echo.size() < 7 || echo.substr(0, 2) != "..") return std::nullopt;
    std::string word;
    for (char c : echo.substr(2, 4)) word += upper(c);
    FurnitureCommand command;
    if (word == "HEAD")
        command.kind = FurnitureKind::Header;
    else if (word == "FOOT")
        command.kind = FurnitureKind::Footer;
    else
        return std::nullopt;
    std::size_t at = 6;
    unsigned line = 0;
    bool digits = false;
    while (at < echo.size() && isDigit(echo[at])) {
        digits = true;
        if (line <= kFurnitureLines) line = line * 10 + static_cast<unsigned>(echo[at] - '0');
        ++at;
    }
    if (at == echo.size()) return std::nullopt;  // no terminator: not a whole command
    command.line = !digits ? 1 : line <= kFurnitureLines ? line : 0;
    const char terminator = upper(echo[at]);
    command.pages = terminator == 'O' ? FurniturePages::Odd : terminator == 'E' ? FurniturePages::Even : FurniturePages::All;
    command.endsLine = echo[at] == '\r' || echo[at] == '\n';
    return command;
}

bool PageFurniture::sameOnEveryPage() const {
    return sameText(lines[0][0], lines[0][1]) && sameText(lines[1][0], lines[1][1]);
}

bool PageFurniture::empty() const {
    for (const auto& kind : lines)
        for (const auto& pages : kind)
            if (!pages.empty()) return false;
    return true;
}

void PageFurniture::set(const FurnitureCommand& command, const Paragraph& line) {
    if (command.line == 0) return;
    auto& kind = lines[static_cast<std::size_t>(command.kind)];
    for (std::size_t parity = 0; parity < 2; ++parity) {
        if (command.pages == (parity == 0 ? FurniturePages::Even : FurniturePages::Odd)) continue;
        std::vector<Paragraph>& target = kind[parity];
        if (target.size() < command.line) target.resize(command.line);
        target[command.line - 1] = line;
        // A removed last line leaves no empty lines after the ones kept.
        while (!target.empty() && !target.back().hasContent()) target.pop_back();
    }
}

namespace {

// Whether `text` is some of `bytes` (std::less: a total order even for
// pointers into different objects).
bool isWithin(std::string_view bytes, std::string_view text) {
    const std::less<const char*> before;
    return !text.empty() && bytes.data() != nullptr && !before(text.data(), bytes.data()) &&
           !before(bytes.data() + bytes.size(), text.data() + text.size());
}

}  // namespace

Paragraph::Paragraph(const Paragraph& other)
    : settings(other.settings), segments(other.segments), continuation(other.continuation) {
    copyBytes(other.bytes());
}

// A copy into a paragraph that has buffers keeps them where they are large
// enough (the lists of segments and runs, the bytes).
Paragraph& Paragraph::operator=(const Paragraph& other) {
    if (this == &other) return *this;
    settings = other.settings;
    segments = other.segments;
    continuation = other.continuation;
    copyBytes(other.bytes());
    return *this;
}

// The runs, just copied, view `from` (another paragraph's bytes) or text
// elsewhere: they are made to view bytes of this paragraph's own, first
// those of `from` as they are (its tabs and order kept), then the rest.
void Paragraph::copyBytes(std::string_view from) {
    std::size_t elsewhere = 0;
    for (const Segment& segment : segments)
        for (const Run& run : segment.runs)
            if (!isWithin(from, run.text)) elsewhere += run.text.size();
    used_ = 0;
    const std::size_t size = from.size() + elsewhere;
    if (size == 0) return;
    if (room_ < size) {
        bytes_.reset(new char[size]);
        room_ = size;
    }
    if (!from.empty()) std::memcpy(bytes_.get(), from.data(), from.size());
    used_ = from.size();
    for (Segment& segment : segments) {
        for (Run& run : segment.runs) {
            if (run.text.empty()) {
                run.text = {};
            } else if (isWithin(from, run.text)) {
                run.text = {bytes_.get() + (run.text.data() - from.data()), run.text.size()};
            } else {
                std::memcpy(bytes_.get() + used_, run.text.data(), run.text.size());
                run.text = {bytes_.get() + used_, run.text.size()};
                used_ += run.text.size();
            }
        }
    }
}

Paragraph::Paragraph(Paragraph&& other) noexcept
    : settings(std::move(other.settings)), segments(std::move(other.segments)), continuation(other.continuation),
      bytes_(std::move(other.bytes_)), used_(std::exchange(other.used_, 0)), room_(std::exchange(other.room_, 0)) {}

Paragraph& Paragraph::operator=(Paragraph&& other) noexcept {
    settings = std::move(other.settings);
    segments = std::move(other.segments);
    continuation = other.continuation;
    bytes_ = std::move(other.bytes_);
    used_ = std::exchange(other.used_, 0);
    room_ = std::exchange(other.room_, 0);
    return *this;
}

// The bytes at least double when they grow, so that a reader that keeps one
// paragraph for the next ones stops allocating once it has read the largest.
char* Paragraph::grow(std::size_t more) {
    const std::size_t room = std::max({used_ + more, 2 * room_, std::size_t{1024}});
    std::unique_ptr<char[]> grown(new char[room]);
    if (used_ != 0) std::memcpy(grown.get(), bytes_.get(), used_);
    const std::string_view from = bytes();
    for (Segment& segment : segments)
        for (Run& run : segment.runs)
            if (isWithin(from, run.text)) run.text = {grown.get() + (run.text.data() - from.data()), run.text.size()};
    bytes_ = std::move(grown);
    room_ = room;
    return bytes_.get() + used_;
}

char* Paragraph::openRun(const CharStyle& style, std::size_t more) {
    std::vector<Run>& runs = segments.back().runs;
    if (runs.empty() || !(runs.back().style == style)) {
        char* at = makeRoom(more);
        runs.push_back(Run{style, std::string_view(at, 0)});
        return at;
    }
    const std::string_view last = runs.back().text;
    const bool atEnd = !last.empty() && last.data() + last.size() == bytes_.get() + used_;
    if (atEnd) return makeRoom(more);
    // A run that does not end where the bytes do (trimmed, or viewing text
    // elsewhere) goes on after a copy of its text there.
    char* at = makeRoom(last.size() + more);
    Run& run = runs.back();
    if (!run.text.empty()) std::memcpy(at, run.text.data(), run.text.size());
    run.text = {at, run.text.size()};
    used_ += run.text.size();
    return at + run.text.size();
}

void Paragraph::closeRun(const char* end) {
    Run& run = segments.back().runs.back();
    run.text = {run.text.data(), static_cast<std::size_t>(end - run.text.data())};
    used_ = static_cast<std::size_t>(end - bytes_.get());
}

void Paragraph::addText(const CharStyle& style, std::string_view text) {
    if (text.empty()) return;
    char* at = openRun(style, text.size());
    std::memcpy(at, text.data(), text.size());
    closeRun(at + text.size());
}

void Paragraph::addTab(Segment spare) {
    char* at = makeRoom(1);
    *at = '\t';
    ++used_;
    spare.runs.clear();
    segments.push_back(std::move(spare));
}

namespace {

// The paragraph's segments joined by tabs, each run's text as shown gives it.
template <typename Shown>
std::string JoinedText(const Paragraph& paragraph, Shown shown) {
    std::string text;
    for (std::size_t k = 0; k < paragraph.segments.size(); ++k) {
        if (k != 0) text += '\t';
        for (const Run& run : paragraph.segments[k].runs) text += shown(run);
    }
    return text;
}

}  // namespace

std::vector<Paragraph> splitParagraph(const Paragraph& paragraph, std::size_t most) {
    most = std::max<std::size_t>(most, 8);  // room for any character
    std::vector<Paragraph> pieces;
    const auto startPiece = [&] {
        Paragraph piece;
        piece.settings = paragraph.settings;
        piece.continuation = true;
        pieces.push_back(std::move(piece));
    };
    startPiece();
    std::size_t size = 0;  // bytes of text in the last piece, at most `most` before each run
    bool firstSegment = true;
    for (const Segment& segment : paragraph.segments) {
        if (!firstSegment) {
            pieces.back().addTab();
            ++size;
        }
        firstSegment = false;
        for (const Run& run : segment.runs) {
            std::string_view rest = run.text;
            while (size + rest.size() > most) {
                const std::size_t room = most > size ? most - size : 0;
                std::size_t cut = rest.substr(0, room + 1).rfind(' ');
                std::size_t skip = 1;  // the blank at the cut
                if (cut == std::string_view::npos) {
                    // No blank: between two characters, never inside one.
                    cut = room;
                    skip = 0;
                    while (cut > 0 && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80) --cut;
                    if (cut == 0 && size == 0) {
                        do ++cut;
                        while (cut < rest.size() && (static_cast<unsigned char>(rest[cut]) & 0xC0) == 0x80);
                    }
                }
                if (cut > 0) pieces.back().addText(run.style, rest.substr(0, cut));
                rest.remove_prefix(cut + skip);
                startPiece();
                size = 0;
            }
            if (!rest.empty()) {
                pieces.back().addText(run.style, rest);
                size += rest.size();
            }
        }
    }
    // A cut at the first or last blank leaves a piece with nothing in it.
    std::erase_if(pieces, [](const Paragraph& piece) { return !piece.hasContent(); });
    if (pieces.empty()) pieces.push_back(paragraph);
    pieces.front().continuation = paragraph.continuation;
    return pieces;
}

std::string plainText(const Paragraph& paragraph) {
    return JoinedText(paragraph, [](const Run& run) { return run.text; });
}

namespace {

// Raised and lowered digits and signs, as text readers expect them.
constexpr std::string_view kPlain = "0123456789+-=()n";
constexpr std::string_view kRaised[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹", "⁺", "⁻", "⁼", "⁽", "⁾", "ⁿ"};
constexpr std::string_view kLowered[] = {"₀", "₁", "₂", "₃", "₄", "₅", "₆", "₇", "₈", "₉", "₊", "₋", "₌", "₍", "₎", "ₙ"};

}  // namespace

const std::string* shownText(const Run& run, std::string& buffer) {
    const bool raised = (run.style.attributes & kSuperscript) != 0;
    const bool lowered = (run.style.attributes & kSubscript) != 0;
    if (!raised && !lowered) return nullptr;
    buffer.clear();
    // Text with no Unicode form keeps its meaning in the notation of plain
    // text formulas: 10^(a-b), x_(ij); the parentheses always, so that
    // where the raised text ends is never in doubt.
    if (run.text.find_first_not_of(kPlain) != std::string_view::npos) {
        buffer += raised ? "^(" : "_(";
        buffer += run.text;
        buffer += ')';
        return &buffer;
    }
    for (char c : run.text) buffer += (raised ? kRaised : kLowered)[kPlain.find(c)];
    return &buffer;
}

std::string shownText(const Paragraph& paragraph) {
    std::string buffer;
    return JoinedText(paragraph, [&buffer](const Run& run) {
        const std::string* shown = shownText(run, buffer);
        return shown != nullptr ? std::string_view(*shown) : run.text;
    });
}

// The parentheses always, so that where the raised or lowered text ends is
// never in doubt ("x_(i)j").
std::string raisedLoweredNotation(std::string_view text, bool raised) {
    std::string notation = raised ? "^(" : "_(";
    notation += text;
    notation += ')';
    return notation;
}

}  // namespace totalword::reader
