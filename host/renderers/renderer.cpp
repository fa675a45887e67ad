// Paragraph assembly shared by every output: what each filter call becomes.
#include <algorithm>
#include <cstring>
#include <ostream>
#include <utility>

#include "host/dispatch.h"
#include "host/renderers/renderer.h"

namespace totalword::renderers {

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

namespace {

// The capacity of a string that has no buffer of its own to keep.
const std::size_t kSmallText = std::string().capacity();

TabStop tabStopFrom(const TabRecord& record) {
    TabStop stop;
    stop.position = record.tabPosition;
    switch (record.tabType) {
        case SO_TAB_RIGHT: stop.kind = TabKind::Right; break;
        case SO_TAB_CENTRE: stop.kind = TabKind::Centre; break;
        case SO_TAB_DECIMAL:
            stop.kind = TabKind::Decimal;
            stop.alignChar = record.alignChar == ',' ? ',' : '.';
            break;
        default: stop.kind = TabKind::Left; break;
    }
    return stop;
}

// Drops the blanks that start a paragraph.
void trimLeadingBlanks(Paragraph& paragraph) {
    std::vector<Run>& runs = paragraph.segments.front().runs;
    while (!runs.empty() && !runs.front().style.command) {
        std::string& text = runs.front().text;
        const std::size_t blanks = text.find_first_not_of(' ');
        text.erase(0, blanks);
        if (!text.empty()) break;
        runs.erase(runs.begin());
    }
}

// Drops the blanks that end a paragraph cut by a page break: they stand for
// the line end before the break, not for anything shown.
void trimTrailingBlanks(Paragraph& paragraph) {
    std::vector<Run>& runs = paragraph.segments.back().runs;
    while (!runs.empty() && !runs.back().style.command) {
        std::string& text = runs.back().text;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (!text.empty()) break;
        runs.pop_back();
    }
}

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
            pieces.back().segments.emplace_back();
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
                if (cut > 0) pieces.back().segments.back().runs.push_back(Run{run.style, std::string(rest.substr(0, cut))});
                rest.remove_prefix(cut + skip);
                startPiece();
                size = 0;
            }
            if (!rest.empty()) {
                pieces.back().segments.back().runs.push_back(Run{run.style, std::string(rest)});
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
    return JoinedText(paragraph, [](const Run& run) -> const std::string& { return run.text; });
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
    if (run.text.find_first_not_of(kPlain) != std::string::npos) return nullptr;
    buffer.clear();
    for (char c : run.text) buffer += (raised ? kRaised : kLowered)[kPlain.find(c)];
    return &buffer;
}

std::string shownText(const Paragraph& paragraph) {
    std::string buffer;
    return JoinedText(paragraph, [&buffer](const Run& run) -> const std::string& {
        const std::string* shown = shownText(run, buffer);
        return shown != nullptr ? *shown : run.text;
    });
}

Renderer::Renderer(CodePage codePage, RenderOptions options)
    : codePage_(std::move(codePage)), options_(std::move(options)) {}

Renderer::~Renderer() = default;

// Text goes into the last run of the paragraph's current segment, or a new
// run when the character style changed. The run found is remembered until
// the style or the paragraph's runs change, so that text in one style goes
// straight on the end of its run.
std::string& Renderer::findRun() {
    std::vector<Run>& runs = paragraph_.segments.back().runs;
    if (runs.empty() || !(runs.back().style == style_)) {
        // A new run takes a buffer an earlier paragraph's run grew, so that
        // once the first paragraphs are read, runs allocate nothing.
        if (spareTexts_.empty()) {
            runs.push_back(Run{style_, std::string()});
        } else {
            runs.push_back(Run{style_, std::move(spareTexts_.back())});
            spareTexts_.pop_back();
        }
    }
    run_ = &runs.back().text;
    return *run_;
}

void Renderer::append(std::string_view utf8) {
    if (utf8.empty()) return;
    currentRun().append(utf8);
}

// The next paragraph starts empty, in the same object: its buffers (the
// first run's text, the lists of segments and runs, the tab stops) are kept
// for it. Its settings are set by startText() before anything reads them; a
// continuation keeps those of the paragraph it continues.
void Renderer::resetParagraph(bool continuation) {
    // The runs' buffers go back last first, so that the next paragraph's
    // first run gets this one's first (mostly its largest).
    for (auto segment = paragraph_.segments.rbegin(); segment != paragraph_.segments.rend(); ++segment) {
        for (auto run = segment->runs.rbegin(); run != segment->runs.rend(); ++run) {
            if (run->text.capacity() <= kSmallText) continue;
            run->text.clear();
            spareTexts_.push_back(std::move(run->text));
        }
        segment->runs.clear();
    }
    while (paragraph_.segments.size() > 1) {
        spareSegments_.push_back(std::move(paragraph_.segments.back()));
        paragraph_.segments.pop_back();
    }
    paragraph_.continuation = continuation;
    run_ = nullptr;
}

// The paragraph's first text fixes its settings: those announced until now
// apply to it, later ones to the paragraphs after it.
void Renderer::startText() {
    if (settingsTaken_) return;
    paragraph_.settings = live_;
    paragraph_.settings.fontSize = style_.fontSize;
    if (commandAlignment_) paragraph_.settings.alignment = *commandAlignment_;
    settingsTaken_ = true;
}

inline void Renderer::put(std::uint8_t byte) {
    // While text in one style runs on, the bytes of its characters go
    // straight on the end of the run's buffer, which was made with room to
    // spare. Bytes that decode to nothing (the control characters among
    // them) take the long way.
    const std::size_t length = codePage_.length(byte);
    if (limit_ - cursor_ >= 4 && length != 0) [[likely]] {
        std::memcpy(cursor_, codePage_.padded(byte), 4);
        cursor_ += length;
        return;
    }
    emitCharSlowly(byte);
}

void Renderer::emitChar(std::uint16_t character) { put(static_cast<std::uint8_t>(character & 0xFF)); }

host::CharacterSink Renderer::characterSink() { return host::CharacterSinkFor<Renderer, &Renderer::put>(*this); }

void Renderer::emitCharSlowly(std::uint8_t byte) {
    if (echoOpen_) settleCommand();
    if (complete_ || byte < 0x20) return;
    closeText();
    // Likewise the blank of the line end that carries the rest of a cut
    // paragraph on.
    if (byte == ' ' && paragraph_.continuation && !paragraph_.hasContent()) return;
    startText();
    // Every character decodes to one code point or to nothing.
    const std::string_view utf8 = codePage_.decode(byte);
    if (utf8.empty()) return;
    std::string& text = currentRun();
    text.append(utf8);
    openText(text);
}

// The run's buffer grows by room for at least as many bytes again (256 at
// least); emitChar writes into it until anything else happens.
void Renderer::openText(std::string& text) {
    const std::size_t used = text.size();
    text.resize(used + std::max<std::size_t>(256, used));
    cursor_ = text.data() + used;
    limit_ = text.data() + text.size();
}

// The run's buffer back to the text written into it.
void Renderer::closeText() {
    if (cursor_ == nullptr) return;
    run_->resize(static_cast<std::size_t>(cursor_ - run_->data()));
    cursor_ = limit_ = nullptr;
}

// Command text neither fixes the paragraph's settings nor, when hidden,
// makes a paragraph of its own. An echo ends the HEAD or FOOT line before
// it: a command starts a line.
void Renderer::emitCharTyped(std::uint16_t character, std::uint32_t type) {
    (void)type;
    closeText();
    if (complete_ || character == KP_END_OF_INPUT) return;  // the end of input, not a character
    if (furnitureTarget_) endFurniture();
    if (!echoOpen_) echo_.clear();
    echoOpen_ = true;
    const auto byte = static_cast<std::uint8_t>(character & 0xFF);  // echoes may come sign-extended
    echo_ += static_cast<char>(byte);
    if (byte < 0x20) return;  // line ends echoed with a command
    commandText_ = true;
    if (!options_.showCommands) {
        hiddenCommands_ = true;
        return;
    }
    style_.command = true;
    run_ = nullptr;
    append(codePage_.decode(byte));
    style_.command = false;
    run_ = nullptr;
}

void Renderer::emitSpecial(std::uint32_t code, std::uint32_t subcode) {
    closeText();
    if (complete_) return;
    if (echoOpen_) settleCommand();
    if (code == SO_SPECIAL_TAB) {
        startText();
        if (spareSegments_.empty()) {
            paragraph_.segments.emplace_back();
        } else {
            paragraph_.segments.push_back(std::move(spareSegments_.back()));
            spareSegments_.pop_back();
        }
        run_ = nullptr;
        return;
    }
    if (code == SO_SPECIAL_PAGE_BREAK) {
        // A break inside a paragraph that has shown something cuts it: the
        // part before ends here, the rest continues after the break.
        if (paragraph_.hasContent()) {
            startText();
            trimTrailingBlanks(paragraph_);
            run_ = nullptr;
            writeWhole(paragraph_);
            resetParagraph(true);
        }
        writePageBreak();
        return;
    }
    const std::string_view text = specialCharacterText(code, subcode);
    if (text.empty()) return;
    startText();
    append(text);
}

void Renderer::charAttr(std::uint32_t attribute, std::uint32_t on) {
    closeText();
    if (echoOpen_) settleCommand();
    const unsigned bit = attributeForCode(attribute);
    if (on != 0)
        style_.attributes |= bit;
    else
        style_.attributes &= ~bit;
    run_ = nullptr;
}

void Renderer::paraAlign(std::uint16_t alignment) {
    closeText();
    Alignment value;
    switch (alignment) {
        case SO_ALIGN_LEFT: value = Alignment::Left; break;
        case SO_ALIGN_RIGHT: value = Alignment::Right; break;
        case SO_ALIGN_CENTRE: value = Alignment::Centre; break;
        case SO_ALIGN_JUSTIFIED: value = Alignment::Justified; break;
        default: return;
    }
    // An alignment that follows command text in its paragraph is a HEAD or
    // FOOT line's: it holds for that line, and the layout's alignment for
    // the body around it.
    if (echoOpen_) settleCommand();
    if (furnitureTarget_) {
        if (settingsTaken_)
            paragraph_.settings.alignment = value;
        else
            commandAlignment_ = value;
        return;
    }
    live_.alignment = value;
}

void Renderer::paraIndents(std::int32_t left, std::int32_t right, std::int32_t firstLine) {
    closeText();
    // New indents inside a paragraph that has text come only from a hanging
    // indent: the paragraph's left indent moves to the tab stop its first
    // line reached. It is this paragraph's alone; the layout's indents stay
    // in force for the next one, and its stops keep their origin.
    ParagraphSettings& target = settingsTaken_ ? paragraph_.settings : live_;
    target.left = left;
    target.right = right;
    target.firstLine = firstLine;
    if (!settingsTaken_) live_.tabOrigin = left;
}

void Renderer::tabsBegin() { incomingTabs_.clear(); }

void Renderer::tabStop(const TabRecord& tab) { incomingTabs_.push_back(tabStopFrom(tab)); }

void Renderer::tabsEnd() {
    std::stable_sort(incomingTabs_.begin(), incomingTabs_.end(),
                     [](const TabStop& a, const TabStop& b) { return a.position < b.position; });
    live_.tabs = incomingTabs_;
}

void Renderer::fontSize(std::uint16_t size) {
    closeText();
    style_.fontSize = size != 0 ? size : kDefaultFontSize;
    run_ = nullptr;
}

void Renderer::paraSpacing(std::uint32_t mode, std::uint32_t height, std::uint32_t a, std::uint32_t b) {
    (void)a, (void)b;
    if (mode == SO_SPACING_MODE) live_.lineHeight = height;
}

void Renderer::softLineEnd() {
    closeText();
    if (complete_ || echoOpen_ || !furnitureTarget_) return;
    endFurniture();
}

// The end of a paragraph. An empty line is an empty paragraph and is kept;
// a paragraph that held nothing but hidden command text (a dot command line,
// a layout switch line) leaves nothing, and neither does the empty rest of
// a paragraph cut by a page break.
void Renderer::closeParagraph() {
    if (echoOpen_) settleCommand();
    if (furnitureTarget_) endFurniture();
    const bool keep = paragraph_.hasContent() || (!paragraph_.continuation && !hiddenCommands_);
    if (keep) {
        if (!settingsTaken_) startText();
        writeWhole(paragraph_);
    }
    resetParagraph(false);
    settingsTaken_ = false;
    hiddenCommands_ = false;
    commandText_ = false;
    commandAlignment_.reset();
}

// A paragraph goes to the output whole, or in pieces when the options ask
// for paragraphs of a bounded length.
void Renderer::writeWhole(const Paragraph& paragraph) {
    if (options_.longestParagraph != 0) {
        std::size_t size = paragraph.segments.size() - 1;
        for (const Segment& segment : paragraph.segments)
            for (const Run& run : segment.runs) size += run.text.size();
        if (size > options_.longestParagraph) {
            for (const Paragraph& piece : splitParagraph(paragraph, options_.longestParagraph)) writeParagraph(piece);
            return;
        }
    }
    writeParagraph(paragraph);
}

std::uint32_t Renderer::breakAt(std::uint32_t kind, std::uint32_t arg) {
    (void)arg;
    closeText();
    if (complete_) return 0;
    // Where chunks end is the driver's choice (host::ChunkPolicy), not the
    // output's: an output answers 0.
    if (kind == SO_BREAK_PARAGRAPH) closeParagraph();
    if (kind == SO_BREAK_END_OF_DOCUMENT) endDocument();
    return 0;
}

void Renderer::endDocument() {
    closeText();
    if (complete_) return;
    if (echoOpen_) settleCommand();
    if (furnitureTarget_) endFurniture();
    // Text after the last paragraph end still makes a paragraph; an empty
    // one there is not an empty line of the document.
    if (paragraph_.hasContent()) {
        startText();
        writeWhole(paragraph_);
    }
    resetParagraph(false);
    complete_ = true;
    ok_ = writeEnd(error_);
}

// The echo read so far is a whole command: a HEAD or FOOT line's text, if
// any, comes next.
void Renderer::settleCommand() {
    echoOpen_ = false;
    const std::optional<FurnitureCommand> command = readFurnitureCommand(echo_);
    if (!command) return;
    if (command->endsLine) {
        furniture_.set(*command, Paragraph{});
        ++furnitureVersion_;
        furnitureLineRead(*command, Paragraph{});
        return;
    }
    beginFurniture(*command);
}

// The body paragraph is set aside: the line's text goes through the same
// assembly into a paragraph of its own.
void Renderer::beginFurniture(const FurnitureCommand& command) {
    closeText();
    std::swap(paragraph_, held_.paragraph);
    held_.settingsTaken = std::exchange(settingsTaken_, false);
    held_.hiddenCommands = std::exchange(hiddenCommands_, false);
    held_.commandText = std::exchange(commandText_, true);
    commandAlignment_ = Alignment::Left;  // the filter sends none after some terminators
    run_ = nullptr;
    furnitureTarget_ = command;
}

void Renderer::endFurniture() {
    closeText();
    if (!settingsTaken_) startText();
    Paragraph line;
    std::swap(line, paragraph_);
    std::swap(paragraph_, held_.paragraph);
    settingsTaken_ = held_.settingsTaken;
    hiddenCommands_ = held_.hiddenCommands;
    commandText_ = held_.commandText;
    commandAlignment_.reset();
    run_ = nullptr;
    const FurnitureCommand command = *furnitureTarget_;
    furnitureTarget_.reset();
    // Shown commands show the whole line where it stands.
    if (options_.showCommands && line.hasContent()) {
        startText();
        for (std::size_t k = 0; k < line.segments.size(); ++k) {
            if (k != 0) paragraph_.segments.emplace_back();
            std::vector<Run>& runs = paragraph_.segments.back().runs;
            for (Run run : line.segments[k].runs) {
                run.style.command = true;
                if (!runs.empty() && runs.back().style == run.style)
                    runs.back().text += run.text;
                else
                    runs.push_back(std::move(run));
            }
        }
    }
    trimLeadingBlanks(line);
    trimTrailingBlanks(line);
    line.settings.firstLine = line.settings.left;  // a header line is no paragraph's first line
    furniture_.set(command, line);
    ++furnitureVersion_;
    furnitureLineRead(command, line);
}

bool Renderer::finish() {
    endDocument();
    return ok_;
}

bool Renderer::FlushOutput(std::ostream& out, const char* what, std::string& error) {
    out.flush();
    if (out) return true;
    error = std::string("writing ") + what + " failed";
    return false;
}

}  // namespace totalword::renderers
