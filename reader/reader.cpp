// The reader: each filter call, what it becomes in the document's events.
#include "reader/reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "host/dispatch.h"
#include "host/document.h"
#include "src/filter/format.h"

namespace totalword::reader {

namespace {

// The room a run of text opens with in the paragraph's bytes: text in one
// style goes on into it without a check of its own (a style switch or a tab
// every 15 to 20 bytes is usual, so this is mostly the room left over).
constexpr std::size_t kRunRoom = 256;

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
        std::string_view& text = runs.front().text;
        text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
        if (!text.empty()) break;
        runs.erase(runs.begin());
    }
}

// Drops the blanks that end a paragraph cut by a page break: they stand for
// the line end before the break, not for anything shown.
void trimTrailingBlanks(Paragraph& paragraph) {
    std::vector<Run>& runs = paragraph.segments.back().runs;
    while (!runs.empty() && !runs.back().style.command) {
        std::string_view& text = runs.back().text;
        while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
        if (!text.empty()) break;
        runs.pop_back();
    }
}

// The layout a layout switch line's echo names: the switch marker and
// three digits.
std::optional<unsigned> layoutSwitchIn(std::string_view echo) {
    const std::string_view marker = format::kLayoutSwitch;
    if (echo.size() < marker.size() + 3 || echo.compare(0, marker.size(), marker) != 0) return std::nullopt;
    unsigned number = 0;
    for (const char c : echo.substr(marker.size(), 3)) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<unsigned>(c - '0');
    }
    return number;
}

}  // namespace

std::shared_ptr<const CodePage> DefaultCodePage() {
    static const std::shared_ptr<const CodePage> table = [] {
        std::string error;
        std::optional<CodePage> made = CodePage::load("CP437", error);
        return made ? std::make_shared<const CodePage>(std::move(*made)) : nullptr;
    }();
    return table;
}

namespace {

ReadingOptions WithCodePage(ReadingOptions options) {
    if (!options.codePage) options.codePage = DefaultCodePage();
    return options;
}

}  // namespace

// The buffers of the paragraph a reader reads into (its bytes, the lists of
// segments and runs, the tab stops), kept on the thread from one reader to
// the next: a batch worker reads document after document, and a document of
// a few KB cost a handful of allocations for them each time. One holder at a
// time: a reader made while another holds them starts with buffers of its own.
struct Reader::KeptBuffers {
    Paragraph paragraph;
    std::vector<Segment> spareSegments;
    const Reader* holder = nullptr;
};

Reader::KeptBuffers& Reader::ThreadBuffers() {
    thread_local KeptBuffers kept;
    return kept;
}

// The kept paragraph, as a new one is but with the room it had, for the
// reader at self; a new paragraph where another reader holds it.
Paragraph Reader::TakeKeptParagraph(const Reader* self) {
    KeptBuffers& kept = ThreadBuffers();
    if (kept.holder != nullptr) return Paragraph{};
    kept.holder = self;
    Paragraph& paragraph = kept.paragraph;
    while (paragraph.segments.size() > 1) {
        kept.spareSegments.push_back(std::move(paragraph.segments.back()));
        paragraph.segments.pop_back();
    }
    if (paragraph.segments.empty()) paragraph.segments.emplace_back();
    paragraph.segments.front().runs.clear();
    paragraph.clearBytes();
    paragraph.continuation = false;
    std::vector<TabStop> tabs = std::move(paragraph.settings.tabs);
    tabs.clear();
    paragraph.settings = ParagraphSettings{};
    paragraph.settings.tabs = std::move(tabs);
    return std::move(paragraph);
}

Reader::Reader(const ReadingOptions& options, DocumentSink& sink)
    : sink_(&sink), options_(WithCodePage(options)), codePage_(*options_.codePage), watch_(this),
      paragraph_(TakeKeptParagraph(this)) {
    if (ThreadBuffers().holder == this) spareSegments_ = std::move(ThreadBuffers().spareSegments);
}

Reader::Reader(const ReadingOptions& options, std::unique_ptr<DocumentSink> sink)
    : owned_(std::move(sink)), sink_(owned_.get()), options_(WithCodePage(options)), codePage_(*options_.codePage),
      watch_(this), paragraph_(TakeKeptParagraph(this)) {
    if (ThreadBuffers().holder == this) spareSegments_ = std::move(ThreadBuffers().spareSegments);
}

Reader::~Reader() {
    KeptBuffers& kept = ThreadBuffers();
    if (kept.holder != this) return;
    kept.paragraph = std::move(paragraph_);
    kept.spareSegments = std::move(spareSegments_);
    kept.holder = nullptr;
}

void Reader::otherCall() {
    if (heldDot_) [[unlikely]] releaseHeldDot();
    callBegins();
}

void Reader::callBegins() {
    closeText();
    watch_.otherCall();
    if (started_) [[likely]] return;
    started_ = true;
    sink_->documentStart(DocumentStart{watch_.probe().facts()});
}

void Reader::deliver(const Paragraph& paragraph) {
    if (!counted_ && paragraph.hasContent()) {
        counted_ = true;
        ++paragraphs_;
    }
    sink_->paragraph(paragraph);
}

void Reader::addFacts(host::DocumentFacts& facts) const {
    watch_.addFacts(facts);
    facts.paragraphs = paragraphs_;
}

void Reader::paraMargins(std::uint32_t left, std::uint32_t right) {
    (void)left, (void)right;
    otherCall();
}

void Reader::sectionType(std::uint32_t type) {
    (void)type;
    otherCall();
}

// Text goes on the end of the last run of the paragraph's current segment,
// or into a new run when the character style changed (Paragraph::addText).
void Reader::append(std::string_view utf8) { paragraph_.addText(style_, utf8); }

// The next paragraph starts empty, in the same object: its buffers (its
// bytes, the lists of segments and runs, the tab stops) are kept for it, so
// that once the first paragraphs are read, paragraphs allocate nothing. Its
// settings are set by startText() before anything reads them; a
// continuation keeps those of the paragraph it continues.
void Reader::resetParagraph(bool continuation) {
    paragraph_.segments.front().runs.clear();
    while (paragraph_.segments.size() > 1) {
        spareSegments_.push_back(std::move(paragraph_.segments.back()));
        paragraph_.segments.pop_back();
    }
    paragraph_.clearBytes();
    paragraph_.continuation = continuation;
}

// The paragraph's first text fixes its settings: those announced until now
// apply to it, later ones to the paragraphs after it.
void Reader::startText() {
    if (settingsTaken_) return;
    paragraph_.settings = live_;
    paragraph_.settings.fontSize = style_.fontSize;
    if (commandAlignment_) paragraph_.settings.alignment = *commandAlignment_;
    settingsTaken_ = true;
}

inline void Reader::put(std::uint8_t byte) {
    watch_.character(byte == ' ');
    // While text in one style runs on, the bytes of its characters go
    // straight on the end of the run, in the paragraph's bytes, which were
    // made with room to spare. Bytes that decode to nothing (the control characters among
    // them) take the long way.
    const std::size_t length = codePage_.length(byte);
    if (limit_ - cursor_ >= 4 && length != 0) [[likely]] {
        std::memcpy(cursor_, codePage_.padded(byte), 4);
        cursor_ += length;
        return;
    }
    emitCharSlowly(byte);
}

void Reader::emitChar(std::uint16_t character) { put(static_cast<std::uint8_t>(character & 0xFF)); }

host::CharacterSink Reader::characterSink() { return host::CharacterSinkFor<Reader, &Reader::put>(*this); }

const SoEmitCharProc Reader::kTextRoutine = &host::detail::SinkRoutine<Reader, &Reader::put>;

// What put does byte after byte for the text from p up to the first byte
// below 32 (the 0 at end at the latest). Eight bytes at a time while the
// window and the run's room hold them: the ASCII among them (32 to 126,
// themselves in every code page) up to the first other byte are copied as
// they are; any other byte copies its four bytes from the table and keeps
// its length, or, without room or decoding to nothing, takes put's way.
const std::uint8_t* Reader::putWindowText(const std::uint8_t* p, const std::uint8_t* end) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u;
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    const std::uint8_t* q = p;
    char* cursor = cursor_;
    for (;;) {
        while (end - q >= 8 && limit_ - cursor >= 8) {
            std::uint64_t word;
            std::memcpy(&word, q, sizeof word);
            std::memcpy(cursor, q, sizeof word);
            // A high bit where a byte is below 32 or above 126; the lowest
            // one is exact.
            const std::uint64_t others = ((word - 32 * kOnes) | (word + kOnes) | word) & kHighBits;
            if (others == 0) {
                cursor += sizeof word;
                q += sizeof word;
                continue;
            }
            const auto ascii = static_cast<std::size_t>(std::countr_zero(others)) / 8;
            cursor += ascii;
            q += ascii;
            break;
        }
        const std::uint8_t byte = *q;
        if (byte < 32) break;
        const std::size_t length = codePage_.length(byte);
        if (limit_ - cursor >= 4 && length != 0) [[likely]] {
            std::memcpy(cursor, codePage_.padded(byte), 4);
            cursor += length;
            ++q;
            continue;
        }
        cursor_ = cursor;
        if (q != p) watch_.character(q[-1] == ' ');
        put(byte);
        cursor = cursor_;
        p = ++q;
    }
    cursor_ = cursor;
    if (q != p) watch_.character(q[-1] == ' ');
    return q;
}

void Reader::emitCharSlowly(std::uint8_t byte) {
    if (!started_) {
        otherCall();
        watch_.character(byte == ' ');
    }
    if (heldDot_) releaseHeldDot();
    // An untyped character after typed ones ends the typed line: it is the
    // blank of its line feed.
    if (lastCharacterTyped_) atTypedLineStart_ = true;
    lastCharacterTyped_ = false;
    typedBody_ = false;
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
    openText(utf8);
}

// The run in the current style opened with room to spare, the first
// character's bytes in it; put writes into it until anything else happens.
void Reader::openText(std::string_view utf8) {
    cursor_ = paragraph_.openRun(style_, std::max(kRunRoom, utf8.size()));
    std::memcpy(cursor_, utf8.data(), utf8.size());
    cursor_ += utf8.size();
    limit_ = paragraph_.roomEnd();
}

// The run ends at the text written into it.
void Reader::closeText() {
    if (cursor_ == nullptr) return;
    paragraph_.closeRun(cursor_);
    cursor_ = limit_ = nullptr;
}

// Command text neither fixes the paragraph's settings nor, when hidden,
// makes a paragraph of its own. A typed line that does not start with two
// dots is the body line after a command line's end, not command text.
void Reader::emitCharTyped(std::uint16_t character, std::uint32_t type) {
    (void)type;
    callBegins();
    if (complete_ || character == KP_END_OF_INPUT) return;  // the end of input, not a character
    const auto byte = static_cast<std::uint8_t>(character & 0xFF);  // echoes may come sign-extended
    lastCharacterTyped_ = true;
    if (typedBody_) {
        typedBodyCharacter(byte);
        return;
    }
    if (atTypedLineStart_) {
        if (byte == '.' && !heldDot_) {
            heldDot_ = true;
            return;
        }
        atTypedLineStart_ = false;
        const bool held = std::exchange(heldDot_, false);
        if (!held || byte != '.') {
            typedBody_ = true;
            if (held) typedBodyCharacter('.');
            typedBodyCharacter(byte);
            return;
        }
        echoCharacter('.');
    }
    echoCharacter(byte);
}

// A dot held at a typed line's start that no second dot followed: the line
// is body text.
void Reader::releaseHeldDot() {
    heldDot_ = false;
    atTypedLineStart_ = false;
    typedBody_ = true;
    callBegins();
    typedBodyCharacter('.');
}

void Reader::typedBodyCharacter(std::uint8_t byte) {
    if (byte < 0x20) return;
    startText();
    append(codePage_.decode(byte));
}

// An echo ends the HEAD or FOOT line before it: a command starts a line.
void Reader::echoCharacter(std::uint8_t byte) {
    if (furnitureTarget_) endFurniture();
    if (!echoOpen_) echo_.clear();
    echoOpen_ = true;
    echo_ += static_cast<char>(byte);
    if (byte < 0x20) return;  // line ends echoed with a command
    commandText_ = true;
    if (!options_.showCommands) {
        hiddenCommands_ = true;
        return;
    }
    style_.command = true;
    append(codePage_.decode(byte));
    style_.command = false;
}

void Reader::emitSpecial(std::uint32_t code, std::uint32_t subcode) {
    otherCall();
    if (complete_) return;
    if (echoOpen_) settleCommand();
    if (code == SO_SPECIAL_TAB) {
        startText();
        if (spareSegments_.empty()) {
            paragraph_.addTab();
        } else {
            paragraph_.addTab(std::move(spareSegments_.back()));
            spareSegments_.pop_back();
        }
        return;
    }
    if (code == SO_SPECIAL_PAGE_BREAK) {
        // A break inside a paragraph that has shown something cuts it: the
        // part before ends here, the rest continues after the break.
        if (paragraph_.hasContent()) {
            startText();
            trimTrailingBlanks(paragraph_);
            deliver(paragraph_);
            resetParagraph(true);
        }
        sink_->pageBreak();
        return;
    }
    const std::string_view text = specialCharacterText(code, subcode);
    if (text.empty()) return;
    startText();
    append(text);
}

void Reader::charAttr(std::uint32_t attribute, std::uint32_t on) {
    otherCall();
    if (echoOpen_) settleCommand();
    const unsigned bit = attributeForCode(attribute);
    if (on != 0)
        style_.attributes |= bit;
    else
        style_.attributes &= ~bit;
}

void Reader::paraAlign(std::uint16_t alignment) {
    otherCall();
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

void Reader::paraIndents(std::int32_t left, std::int32_t right, std::int32_t firstLine) {
    otherCall();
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

void Reader::tabsBegin() {
    otherCall();
    incomingTabs_.clear();
}

void Reader::tabStop(const TabRecord& tab) {
    otherCall();
    incomingTabs_.push_back(tabStopFrom(tab));
}

void Reader::tabsEnd() {
    otherCall();
    // Mostly in order already; a stable sort takes a buffer of its own.
    const auto byPosition = [](const TabStop& a, const TabStop& b) { return a.position < b.position; };
    if (!std::is_sorted(incomingTabs_.begin(), incomingTabs_.end(), byPosition))
        std::stable_sort(incomingTabs_.begin(), incomingTabs_.end(), byPosition);
    live_.tabs = incomingTabs_;
}

void Reader::fontSize(std::uint16_t size) {
    otherCall();
    style_.fontSize = size != 0 ? size : kDefaultFontSize;
}

void Reader::paraSpacing(std::uint32_t mode, std::uint32_t height, std::uint32_t a, std::uint32_t b) {
    (void)a, (void)b;
    otherCall();
    if (mode == SO_SPACING_MODE) live_.lineHeight = height;
}

void Reader::softLineEnd() {
    closeText();
    if (complete_ || echoOpen_ || !furnitureTarget_) return;
    endFurniture();
}

// The end of a paragraph. An empty line is an empty paragraph and is kept;
// a paragraph that held nothing but hidden command text (a dot command line,
// a layout switch line) leaves nothing, and neither does the empty rest of
// a paragraph cut by a page break.
void Reader::closeParagraph() {
    if (echoOpen_) settleCommand();
    if (furnitureTarget_) endFurniture();
    const bool keep = paragraph_.hasContent() || (!paragraph_.continuation && !hiddenCommands_);
    if (keep) {
        if (!settingsTaken_) startText();
        deliver(paragraph_);
    }
    resetParagraph(false);
    lastCharacterTyped_ = false;
    atTypedLineStart_ = false;
    typedBody_ = false;
    counted_ = false;
    settingsTaken_ = false;
    hiddenCommands_ = false;
    commandText_ = false;
    commandAlignment_.reset();
}

std::uint32_t Reader::breakAt(std::uint32_t kind, std::uint32_t arg) {
    (void)arg;
    otherCall();
    if (complete_) return 0;
    // Where chunks end is the driver's choice (host::ChunkPolicy), not the
    // output's: an output answers 0.
    if (kind == SO_BREAK_PARAGRAPH) closeParagraph();
    if (kind == SO_BREAK_END_OF_DOCUMENT) endDocument(true);
    return 0;
}

void Reader::endDocument(bool byFilter) {
    if (heldDot_ && !complete_) releaseHeldDot();
    closeText();
    if (complete_) return;
    if (echoOpen_) settleCommand();
    if (furnitureTarget_) endFurniture();
    // Text after the last paragraph end still makes a paragraph; an empty
    // one there is not an empty line of the document.
    if (paragraph_.hasContent()) {
        startText();
        deliver(paragraph_);
    }
    resetParagraph(false);
    complete_ = true;
    ok_ = sink_->documentEnd(DocumentEnd{byFilter}, error_);
}

// The echo read so far is a whole command: a HEAD or FOOT line's text, if
// any, comes next.
void Reader::settleCommand() {
    echoOpen_ = false;
    const std::optional<FurnitureCommand> command = readFurnitureCommand(echo_);
    if (!command) {
        if (const std::optional<unsigned> layout = layoutSwitchIn(echo_)) sink_->layoutSwitch(*layout);
        return;
    }
    if (command->endsLine) {
        furniture_.set(*command, Paragraph{});
        sink_->furnitureLine(*command, Paragraph{}, furniture_);
        return;
    }
    beginFurniture(*command);
}

// The body paragraph is set aside: the line's text goes through the same
// assembly into a paragraph of its own.
void Reader::beginFurniture(const FurnitureCommand& command) {
    closeText();
    std::swap(paragraph_, held_.paragraph);
    held_.settingsTaken = std::exchange(settingsTaken_, false);
    held_.hiddenCommands = std::exchange(hiddenCommands_, false);
    held_.commandText = std::exchange(commandText_, true);
    commandAlignment_ = Alignment::Left;  // the filter sends none after some terminators
    furnitureTarget_ = command;
}

void Reader::endFurniture() {
    closeText();
    if (!settingsTaken_) startText();
    Paragraph line;
    std::swap(line, paragraph_);
    std::swap(paragraph_, held_.paragraph);
    settingsTaken_ = held_.settingsTaken;
    hiddenCommands_ = held_.hiddenCommands;
    commandText_ = held_.commandText;
    commandAlignment_.reset();
    const FurnitureCommand command = *furnitureTarget_;
    furnitureTarget_.reset();
    // Shown commands show the whole line where it stands.
    if (options_.showCommands && line.hasContent()) {
        startText();
        for (std::size_t k = 0; k < line.segments.size(); ++k) {
            if (k != 0) paragraph_.addTab();
            for (const Run& run : line.segments[k].runs) {
                CharStyle style = run.style;
                style.command = true;
                paragraph_.addText(style, run.text);
            }
        }
    }
    trimLeadingBlanks(line);
    trimTrailingBlanks(line);
    line.settings.firstLine = line.settings.left;  // a header line is no paragraph's first line
    furniture_.set(command, line);
    sink_->furnitureLine(command, line, furniture_);
}

bool Reader::finish() {
    if (!started_ && !complete_) otherCall();
    endDocument(false);
    return ok_;
}

}  // namespace totalword::reader
