#include "writers/page_layout.h"

#include <algorithm>
#include <cmath>

namespace totalword::writers::pages {

using namespace totalword::reader;

namespace {

std::size_t CodePoints(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

bool Shifted(const CharStyle& style) { return (style.attributes & (kSuperscript | kSubscript)) != 0; }

// A word: text between blanks, in one or more styles, and the blanks before it.
struct Word {
    std::vector<Piece> parts;  // x relative to the word's start
    double width = 0;
    double gap = 0;  // the width of the blanks before it
};

// One segment of a paragraph (the text between two tabs) as words; blanks
// after its last word are in trailing.
struct Words {
    std::vector<Word> words;
    double trailing = 0;
    double width() const {
        double total = 0;
        for (const Word& word : words) total += word.gap + word.width;
        return total;
    }
};

Words WordsOf(const reader::Segment& segment, unsigned size) {
    Words out;
    Word word;
    double gap = 0;
    auto finish = [&] {
        if (word.parts.empty()) return;
        word.gap = gap;
        gap = 0;
        out.words.push_back(std::move(word));
        word = Word{};
    };
    for (const Run& run : segment.runs) {
        const double advance = TextWidth("x", run.style, size);
        std::size_t at = 0;
        while (at < run.text.size()) {
            const std::size_t blank = std::min(run.text.find(' ', at), run.text.size());
            if (blank > at) {
                const std::string_view text(run.text.data() + at, blank - at);
                if (!word.parts.empty() && word.parts.back().style == run.style) {
                    word.parts.back().text += text;
                    word.parts.back().width += advance * static_cast<double>(CodePoints(text));
                } else {
                    Piece part;
                    part.x = word.width;
                    part.text = std::string(text);
                    part.style = run.style;
                    part.width = advance * static_cast<double>(CodePoints(text));
                    word.parts.push_back(std::move(part));
                }
                word.width = word.parts.back().x + word.parts.back().width;
            }
            if (blank == run.text.size()) break;
            finish();
            gap += advance;
            at = blank + 1;
        }
    }
    finish();
    out.trailing = gap;
    return out;
}

// The width of a segment's text before its first decimal character.
double WidthBefore(const Words& words, char alignChar) {
    double width = 0;
    for (const Word& word : words.words) {
        width += word.gap;
        for (const Piece& part : word.parts) {
            const std::size_t at = part.text.find(alignChar);
            if (at != std::string::npos)
                return width + part.x + part.width * static_cast<double>(CodePoints(part.text.substr(0, at))) /
                                            static_cast<double>(std::max<std::size_t>(1, CodePoints(part.text)));
        }
        width += word.width;
    }
    return width;
}

// The first tab stop past pen (twips from the paper's edge).
TabStop StopAfter(const ParagraphSettings& settings, double penTwips) {
    for (const TabStop& stop : settings.tabs) {
        if (settings.tabOrigin + stop.position > penTwips + 0.5) {
            TabStop found = stop;
            found.position += settings.tabOrigin;
            return found;
        }
    }
    TabStop next;
    const double steps = (penTwips - settings.tabOrigin) / kDefaultTabInterval;
    next.position = settings.tabOrigin + (static_cast<std::int32_t>(steps + 1e-9) + 1) * kDefaultTabInterval;
    if (penTwips < settings.tabOrigin) next.position = settings.tabOrigin;
    return next;
}

struct Setter {
    const ParagraphSettings& settings;
    bool continuation;
    double right;
    std::vector<Line> lines;
    Line line;
    double pen = 0;
    bool tabbed = false;     // the line holds a tab: it is set as its stops say
    bool wordStarts = false;  // the next piece starts a word

    double startOf(bool first) const {
        return (first && !continuation ? settings.firstLine : settings.left) / 20.0;
    }

    void finishLine(bool last) {
        if (!line.pieces.empty() && !tabbed) {
            const double end = line.pieces.back().x + line.pieces.back().width;
            const double slack = right - end;
            if (slack > 0) {
                if (settings.alignment == Alignment::Right || settings.alignment == Alignment::Centre) {
                    const double shift = settings.alignment == Alignment::Right ? slack : slack / 2;
                    for (Piece& piece : line.pieces) piece.x += shift;
                } else if (settings.alignment == Alignment::Justified && !last) {
                    std::size_t gaps = 0;
                    for (std::size_t i = 1; i < line.pieces.size(); ++i) gaps += line.pieces[i - 1].spaceAfter ? 1 : 0;
                    if (gaps != 0) {
                        double shift = 0;
                        for (std::size_t i = 1; i < line.pieces.size(); ++i) {
                            if (line.pieces[i - 1].spaceAfter) shift += slack / static_cast<double>(gaps);
                            line.pieces[i].x += shift;
                        }
                    }
                }
            }
        }
        // Words one blank apart in one style are one piece: they are drawn
        // (and shaped) together, a line in a few calls rather than a word each.
        std::vector<Piece> merged;
        for (Piece& piece : line.pieces) {
            if (!merged.empty()) {
                Piece& last = merged.back();
                const double blank = TextWidth(" ", last.style, settings.fontSize);
                if (last.style == piece.style && last.spaceAfter &&
                    std::abs(last.x + last.width + blank - piece.x) < 1e-6) {
                    last.text += ' ';
                    last.text += piece.text;
                    last.width = piece.x + piece.width - last.x;
                    last.spaceAfter = piece.spaceAfter;
                    continue;
                }
            }
            merged.push_back(std::move(piece));
        }
        line.pieces = std::move(merged);
        // The layout's line height; a larger size inside the line makes it
        // grow in proportion.
        const double pitch = (settings.lineHeight != 0 ? settings.lineHeight : kSingleLineHeight * settings.fontSize / 12.0) / 20.0;
        unsigned largest = settings.fontSize;
        for (const Piece& piece : line.pieces) largest = std::max(largest, piece.style.fontSize);
        line.size = largest;
        line.height = pitch * std::max(1.0, static_cast<double>(largest) / static_cast<double>(settings.fontSize));
        line.baseline = line.height * 0.8;
        lines.push_back(std::move(line));
        line = Line{};
        tabbed = false;
        pen = startOf(false);
    }

    void place(const Word& word, double at) {
        if (!line.pieces.empty() && word.gap > 0) line.pieces.back().spaceAfter = true;
        for (const Piece& part : word.parts) {
            Piece piece = part;
            piece.x = at + part.x;
            line.pieces.push_back(std::move(piece));
        }
    }

    void words(const Words& segment, bool afterTab) {
        for (std::size_t i = 0; i < segment.words.size(); ++i) {
            const Word& word = segment.words[i];
            double gap = word.gap;
            // The word a tab set stays at its stop, even where it runs past
            // the right indent (a right or decimal stop near it): the stop
            // is where the layout put it.
            const bool atStop = afterTab && i == 0;
            if (!atStop && !line.pieces.empty() && pen + gap + word.width > right + 1e-6) {
                finishLine(false);
                gap = 0;  // a wrapped line starts with its word
            }
            pen += gap;
            place(word, pen);
            pen += word.width;
        }
        pen += segment.trailing;
    }
};

}  // namespace

double TextWidth(std::string_view text, const CharStyle& style, unsigned lineSize) {
    (void)lineSize;
    const double size = Shifted(style) ? style.fontSize * kShiftedSize : style.fontSize;
    return size * kAdvance * static_cast<double>(CodePoints(text));
}

std::vector<Line> SetParagraph(const Paragraph& paragraph) {
    const ParagraphSettings& settings = paragraph.settings;
    Setter setter{settings, paragraph.continuation, (kPageWidth * 20 - settings.right) / 20.0, {}, {}, 0, false, false};
    setter.pen = setter.startOf(true);
    for (std::size_t k = 0; k < paragraph.segments.size(); ++k) {
        const Words segment = WordsOf(paragraph.segments[k], settings.fontSize);
        if (k != 0) {
            TabStop stop = StopAfter(settings, setter.pen * 20);
            // A stop past the right indent: the tab goes to the next line,
            // to the first stop there.
            if (stop.position / 20.0 > setter.right && !setter.line.pieces.empty()) {
                setter.finishLine(false);
                stop = StopAfter(settings, setter.pen * 20 - 1);
            }
            const double width = segment.width();
            double target = stop.position / 20.0;
            switch (stop.kind) {
                case TabKind::Left: break;
                case TabKind::Right: target -= width; break;
                case TabKind::Centre: target -= width / 2; break;
                case TabKind::Decimal: target -= WidthBefore(segment, stop.alignChar != 0 ? stop.alignChar : '.'); break;
            }
            if (!setter.line.pieces.empty()) setter.line.pieces.back().spaceAfter = true;
            setter.pen = std::max(setter.pen, target);
            setter.tabbed = true;
        }
        setter.words(segment, k != 0);
    }
    setter.finishLine(true);
    return std::move(setter.lines);
}

Line SetFurnitureLine(const Paragraph& line) {
    std::vector<Line> lines = SetParagraph(line);
    return lines.empty() ? Line{} : std::move(lines.front());
}

}  // namespace totalword::writers::pages
