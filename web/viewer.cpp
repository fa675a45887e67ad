// The browser viewer's reading side, compiled to WebAssembly with the filter
// linked in: the page's worker (worker.js) calls these functions and only
// carries their answers to the page. A document is read by the same driver
// and rendered by the same outputs as the command's; what the viewer adds
// is where it reads: a saved position every kChunksPerBlock chunks, taken
// by a pass through the whole document in the background, and blocks of
// the HTML output rendered from those positions on demand. One document
// does both: a block is read from its position with the HTML output
// listening, and the pass then goes on from where it stood, so the filter
// searches the file for its layout area once.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "host/document.h"
#include "host/input_file.h"
#include "host/module.h"
#include "reader/reader.h"
#include "reader/sink.h"
#include "writers/formats.h"

// The code pages of the viewer's iconv (made by make_code_pages.py).
extern "C" const char* totalword_code_pages();

namespace {

using namespace totalword;

// A saved position every 128 paragraphs: a block is a few screens, so a
// jump reads at most a few screens, and a 100 MB document keeps some ten
// thousand positions. The pass reads on through paragraph breaks and pauses
// only where a block starts.
constexpr std::uint32_t kParagraphsPerBlock = 128;

// Folds ASCII letters only, as the page does when it marks a hit: a code
// page's letters above 127 are matched as they are.
char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// What the pass and the search learn from the reader's events: the body
// paragraphs counted as info counts them (those with text or tabs; a
// paragraph a page break cuts counts once), the page breaks, and, when a query is set, every occurrence
// in a paragraph's text as a hit: (paragraph, its ordinal in the paragraph).
class Tally final : public reader::DocumentSink {
public:
    std::uint32_t paragraphs = 0;
    std::uint32_t pageBreaks = 0;
    std::string query;  // folded
    std::vector<std::uint32_t> hits;
    // The reading pauses at the next paragraph break once this many
    // paragraphs have been given since the last mark (0: never).
    std::uint32_t pauseEvery = 0;
    std::uint32_t sinceMark = 0;
    // When kept: a '1' for each paragraph given that is counted, a '0' for
    // the others (empty lines, the rest of a paragraph a page break cut), so
    // the page numbers the HTML output's paragraphs as the count does.
    bool keepCounted = false;
    std::string countedFlags;

    // Another sink told the same events while it is set (the HTML writer
    // of the first block, read by the pass).
    reader::DocumentSink* extra = nullptr;

    void documentStart(const reader::DocumentStart& start) override {
        if (extra != nullptr) extra->documentStart(start);
    }
    void paragraph(const reader::Paragraph& paragraph) override {
        ++sinceMark;
        if (extra != nullptr) extra->paragraph(paragraph);
        // A continuation is the rest of the paragraph counted already; its
        // hits are that paragraph's.
        const bool counted = paragraph.hasContent() && !paragraph.continuation;
        if (keepCounted) countedFlags += counted ? '1' : '0';
        if (!paragraph.hasContent()) return;
        if (counted) ++paragraphs;
        if (!query.empty()) findHits(paragraph);
    }
    void pageBreak() override {
        ++pageBreaks;
        if (extra != nullptr) extra->pageBreak();
    }
    void furnitureLine(const reader::FurnitureCommand& command, const reader::Paragraph& line,
                       const reader::PageFurniture& inForce) override {
        if (extra != nullptr) extra->furnitureLine(command, line, inForce);
    }
    bool documentEnd(const reader::DocumentEnd& end, std::string& error) override {
        return extra == nullptr || extra->documentEnd(end, error);
    }
    bool wantsPause() const override { return pauseEvery != 0 && sinceMark >= pauseEvery; }

private:
    void findHits(const reader::Paragraph& paragraph) {
        std::string text = reader::shownText(paragraph);
        for (char& c : text) c = Fold(c);
        const std::uint32_t at = paragraphs == 0 ? 0 : paragraphs - 1;
        std::uint32_t ordinal = paragraph.continuation && !hits.empty() && hits[hits.size() - 2] == at ? hits.back() + 1 : 0;
        for (std::size_t found = text.find(query); found != std::string::npos; found = text.find(query, found + query.size())) {
            hits.push_back(at);
            hits.push_back(ordinal++);
        }
    }
};

// One reading of the document from its start into a tally, through the
// reader, and whatever else listens (the HTML of the first block): the
// background pass and the search are each one.
struct Pass {
    std::unique_ptr<host::InputFile> input;
    Tally tally;
    std::unique_ptr<reader::Reader> reader;
    std::unique_ptr<host::Document> document;
    bool done = false;

    bool open(const host::Entries& entries, const std::string& path, const reader::ReadingOptions& reading,
              std::string& error) {
        input = host::InputFile::open(path, error);
        if (!input) return false;
        reader = std::make_unique<reader::Reader>(reading, tally);
        document = host::Document::open(entries, host::DocumentFile(*input), *reader, &error,
                                        host::ChunkPolicy::PerParagraphMerged);
        return document != nullptr;
    }
    // Reads one chunk; at the end completes the reader, so that its last
    // paragraph is counted too.
    void step() {
        document->readChunk();
        if (document->ended()) {
            reader->finish();
            done = true;
        }
    }
};

struct Mark {
    host::SavedPosition position;
    std::uint32_t offset;      // of the chunk in the file
    std::uint32_t paragraphs;  // written before it
    std::uint32_t pageBreaks;  // before it
};

class Viewer {
public:
    bool open(const std::string& path, const std::string& encoding) {
        path_ = path;
        if (!host::LinkedEntries(entries_, &message_)) return false;
        std::optional<reader::CodePage> codePage = reader::CodePage::load(encoding, message_);
        if (!codePage) {
            message_ = "The file could not be opened: no code page named " + encoding + " (" + message_ + ").";
            return false;
        }
        reading_.codePage = std::make_shared<const reader::CodePage>(std::move(*codePage));
        if (!scan_.open(entries_, path, reading_, message_)) {
            message_ = "The file could not be opened: " + message_ + ".";
            return false;
        }
        // The first block is read by the pass itself: a position at the
        // start of the document makes the filter search the whole file for
        // its layout area again, so block 0 is read once and kept.
        std::ostringstream html;
        std::unique_ptr<reader::DocumentSink> writer = makeWriter("html", html);
        scan_.tally.extra = writer.get();
        scan_.tally.pauseEvery = kParagraphsPerBlock;
        scan_.tally.keepCounted = true;
        passStep();
        while (!scan_.done && scan_.tally.sinceMark < kParagraphsPerBlock) passStep();
        scan_.tally.extra = nullptr;
        scan_.tally.keepCounted = false;
        firstCounted_ = std::move(scan_.tally.countedFlags);
        std::string error;
        if (!writer->documentEnd(reader::DocumentEnd{scan_.done}, error)) message_ = error;
        if (!failed(*scan_.input)) return false;
        firstBlock_ = pageContent(html.str());
        if (scan_.done) facts_ = scan_.document->facts();
        return true;
    }

    // Runs the background pass for about budget milliseconds, or until
    // block `until` has its position. False when a read failed.
    bool scan(double budget, std::uint32_t until = UINT32_MAX) {
        const auto start = std::chrono::steady_clock::now();
        std::uint32_t steps = 0;
        while (!scan_.done && marks_.size() <= until) {
            passStep();
            if (++steps % 64 == 0 && budget >= 0 &&
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() > budget)
                break;
        }
        if (!failed(*scan_.input)) return false;
        if (scan_.done) facts_ = scan_.document->facts();
        return true;
    }

    // The HTML output's paragraphs of block j, from its saved position:
    // what is inside the page's <div class="page">.
    const std::string& render(std::uint32_t block) {
        answer_.clear();
        counted_.clear();
        if (block == 0) {
            answer_ = firstBlock_;
            counted_ = firstCounted_;
            return answer_;
        }
        if (!scan(-1, block) || block >= marks_.size()) return answer_;
        std::ostringstream html;
        std::unique_ptr<reader::DocumentSink> writer = makeWriter("html", html);
        // The block ends where the pass paused for the next one.
        Tally pacing;
        pacing.extra = writer.get();
        pacing.keepCounted = true;
        pacing.pauseEvery = kParagraphsPerBlock;
        reader::Reader blockReader(reading_, pacing);
        host::Document& document = *scan_.document;
        const host::SavedPosition resume = document.save();  // where the pass goes on
        document.restore(marks_[block].position);
        document.setListener(blockReader);
        do {
            document.readChunk();
        } while (!document.ended() && pacing.sinceMark < kParagraphsPerBlock);
        blockReader.finish();
        document.setListener(*scan_.reader);
        if (!scan_.done) document.restore(resume);
        if (!failed(*scan_.input)) return answer_;
        answer_ = pageContent(html.str());
        counted_ = std::move(pacing.countedFlags);
        return answer_;
    }
    // Which paragraphs of the block render gave last are counted ones.
    const std::string& counted() const { return counted_; }

    // The block holding paragraph k (from 0), reading on from the furthest
    // saved position while the pass has not got there.
    std::uint32_t blockOfParagraph(std::uint32_t paragraph) {
        while (!scan_.done && scan_.tally.paragraphs <= paragraph && scan(-1, static_cast<std::uint32_t>(marks_.size()))) {
        }
        return blockWhere([&](const Mark& m) { return m.paragraphs > paragraph; });
    }
    // The block holding page break b (from 1): where page b + 1 starts.
    std::uint32_t blockOfPageBreak(std::uint32_t pageBreak) {
        while (!scan_.done && scan_.tally.pageBreaks < pageBreak && scan(-1, static_cast<std::uint32_t>(marks_.size()))) {
        }
        return blockWhere([&](const Mark& m) { return m.pageBreaks >= pageBreak; });
    }

    bool searchBegin(const std::string& query) {
        search_ = std::make_unique<Pass>();
        if (!search_->open(entries_, path_, reading_, message_)) return false;
        for (char c : query) search_->tally.query += Fold(c);
        // Reads pause now and then, so a step keeps to its budget.
        search_->tally.pauseEvery = kParagraphsPerBlock;
        return true;
    }
    // 1 when the search has read the whole document, 0 while it has not,
    // -1 when a read failed.
    int searchStep(double budget) {
        const auto start = std::chrono::steady_clock::now();
        std::uint32_t steps = 0;
        while (!search_->done) {
            search_->tally.sinceMark = 0;
            search_->step();
            if (++steps % 8 == 0 &&
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() > budget)
                break;
        }
        if (!failed(*search_->input)) return -1;
        return search_->done ? 1 : 0;
    }
    const std::vector<std::uint32_t>& searchHits() const { return search_->tally.hits; }

    // The whole document in one output format.
    const std::string& convert(const std::string& format) {
        answer_.clear();
        std::ostringstream out;
        const writers::OutputFormat* found = writers::FindOutputFormat(format);
        if (found == nullptr) return answer_;
        std::unique_ptr<host::InputFile> input = host::InputFile::open(path_, message_);
        if (!input) return answer_;
        writers::OutputSettings settings;
        settings.reading = reading_;
        settings.writing.title = title_;
        std::unique_ptr<host::Output> output = writers::MakeOutput(*found, out, settings);
        std::unique_ptr<host::Document> document =
            host::Document::open(entries_, host::DocumentFile(*input), *output, &message_, found->chunks);
        if (!document) return answer_;
        document->readToEnd(&out);
        if (!output->finish()) message_ = output->error();
        if (!failed(*input)) return answer_;
        answer_ = out.str();
        return answer_;
    }

    // Empty, or why the document does not look like one, as info says it,
    // once the pass has read the whole document.
    const std::string& notice() {
        answer_.clear();
        if (scan_.done && !facts_.looksLikeTotalWord())
            answer_ = "does not look like a TotalWord document (" + facts_.missingSigns() + ")";
        return answer_;
    }

    // The same notice from the filter's layout area search alone, which has
    // answered once the first chunk is read (the filter looks for its
    // layouts before it reads any text); the end marker line is known only
    // at the end, so it is taken as seen here.
    const std::string& layoutNotice() {
        answer_.clear();
        host::DocumentFacts facts = scan_.document->facts();
        facts.endMarkerSeen = true;
        if (!facts.looksLikeTotalWord()) answer_ = "does not look like a TotalWord document (" + facts.missingSigns() + ")";
        return answer_;
    }

    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& style() const { return style_; }
    bool readFailed() const { return readFailed_; }
    const std::string& message() const { return message_; }
    bool scanDone() const { return scan_.done; }
    std::uint32_t blocks() const { return static_cast<std::uint32_t>(marks_.size()); }
    std::uint32_t paragraphs() const { return scan_.tally.paragraphs; }
    std::uint32_t pageBreaks() const { return scan_.tally.pageBreaks; }
    double scanned() const {
        return scan_.done ? size() : marks_.empty() ? 0.0 : static_cast<double>(marks_.back().offset);
    }
    double size() const { return static_cast<double>(scan_.input->size()); }
    std::uint32_t blockParagraphs(std::uint32_t block) const {
        return block < marks_.size() ? marks_[block].paragraphs : scan_.tally.paragraphs;
    }
    std::uint32_t blockPageBreaks(std::uint32_t block) const {
        return block < marks_.size() ? marks_[block].pageBreaks : scan_.tally.pageBreaks;
    }

private:
    std::unique_ptr<reader::DocumentSink> makeWriter(const char* format, std::ostream& out) {
        writers::WritingOptions writing;
        writing.title = title_;
        return writers::FindOutputFormat(format)->makeWriter(out, writing);
    }
    // One chunk of the pass, a saved position before it when a block starts
    // there: the first chunk, and every chunk after the pass paused.
    void passStep() {
        if (marks_.empty() || scan_.tally.sinceMark >= kParagraphsPerBlock) {
            const host::SavedPosition position = scan_.document->save();
            std::uint32_t offset = 0;
            std::memcpy(&offset, position.data() + KP_SAVED_CHUNK_START, sizeof offset);
            marks_.push_back(Mark{position, offset, scan_.tally.paragraphs, scan_.tally.pageBreaks});
            scan_.tally.sinceMark = 0;
        }
        scan_.step();
    }
    // What the HTML output puts inside its <div class="page">: the page
    // around it is the viewer's own; the style sheet, the output's, is kept.
    std::string pageContent(std::string html) {
        static constexpr std::string_view kStyleStart = "<style>\n";
        if (const std::size_t at = html.find(kStyleStart); style_.empty() && at != std::string::npos)
            style_ = html.substr(at + kStyleStart.size(), html.find("</style>") - at - kStyleStart.size());
        static constexpr std::string_view kPageStart = "<div class=\"page\">\n";
        static constexpr std::string_view kPageEnd = "</div>\n</body>";
        if (const std::size_t at = html.find(kPageStart); at != std::string::npos) html.erase(0, at + kPageStart.size());
        if (const std::size_t at = html.rfind(kPageEnd); at != std::string::npos) html.erase(at);
        return html;
    }

    // The last block whose start is not past what `after` looks for.
    template <typename After>
    std::uint32_t blockWhere(After after) const {
        const auto next = std::find_if(marks_.begin(), marks_.end(), after);
        return next == marks_.begin() ? 0 : static_cast<std::uint32_t>(next - marks_.begin() - 1);
    }
    // True while every read of input succeeded; else keeps why.
    bool failed(const host::InputFile& input) {
        const std::string reason = input.readFailure();
        if (reason.empty()) return true;
        message_ = "The file could not be read (" + reason + "). Was it moved, removed or changed since it was chosen?";
        readFailed_ = true;
        return false;
    }

    host::Entries entries_;
    std::string path_;
    reader::ReadingOptions reading_;
    std::string title_;
    std::string message_;
    std::string answer_;
    std::string style_;
    std::string firstBlock_;
    std::string firstCounted_;
    std::string counted_;
    bool readFailed_ = false;
    Pass scan_;
    std::vector<Mark> marks_;
    host::DocumentFacts facts_;
    std::unique_ptr<Pass> search_;
};

}  // namespace

// The worker's calls. Strings handed back stay valid until the next call
// on the same viewer.
extern "C" {

EMSCRIPTEN_KEEPALIVE const char* tw_code_pages() { return totalword_code_pages(); }
EMSCRIPTEN_KEEPALIVE Viewer* tw_create() { return new Viewer; }
EMSCRIPTEN_KEEPALIVE void tw_destroy(Viewer* viewer) { delete viewer; }
EMSCRIPTEN_KEEPALIVE int tw_open(Viewer* viewer, const char* path, const char* encoding, const char* title) {
    viewer->setTitle(title);
    return viewer->open(path, encoding) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE const char* tw_message(Viewer* viewer) { return viewer->message().c_str(); }
EMSCRIPTEN_KEEPALIVE int tw_failed(Viewer* viewer) { return viewer->readFailed() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE int tw_scan_done(Viewer* viewer) { return viewer->scanDone() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE const char* tw_style(Viewer* viewer) { return viewer->style().c_str(); }
EMSCRIPTEN_KEEPALIVE int tw_scan(Viewer* viewer, double budget) {
    if (!viewer->scan(budget)) return -1;
    return viewer->scanDone() ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE std::uint32_t tw_blocks(Viewer* viewer) { return viewer->blocks(); }
EMSCRIPTEN_KEEPALIVE std::uint32_t tw_paragraphs(Viewer* viewer) { return viewer->paragraphs(); }
EMSCRIPTEN_KEEPALIVE std::uint32_t tw_page_breaks(Viewer* viewer) { return viewer->pageBreaks(); }
EMSCRIPTEN_KEEPALIVE double tw_scanned(Viewer* viewer) { return viewer->scanned(); }
EMSCRIPTEN_KEEPALIVE double tw_size(Viewer* viewer) { return viewer->size(); }
EMSCRIPTEN_KEEPALIVE std::uint32_t tw_block_paragraphs(Viewer* viewer, std::uint32_t block) {
    return viewer->blockParagraphs(block);
}
EMSCRIPTEN_KEEPALIVE std::uint32_t tw_block_page_breaks(Viewer* viewer, std::uint32_t block) {
    return viewer->blockPageBreaks(block);
}
EMSCRIPTEN_KEEPALIVE const char* tw_render(Viewer* viewer, std::uint32_t block) {
    return viewer->render(block).c_str();
}
EMSCRIPTEN_KEEPALIVE const char* tw_block_counted(Viewer* viewer) { return viewer->counted().c_str(); }
EMSCRIPTEN_KEEPALIVE std::uint32_t tw_block_of_paragraph(Viewer* viewer, std::uint32_t paragraph) {
    return viewer->blockOfParagraph(paragraph);
}
EMSCRIPTEN_KEEPALIVE std::uint32_t tw_block_of_page_break(Viewer* viewer, std::uint32_t pageBreak) {
    return viewer->blockOfPageBreak(pageBreak);
}
EMSCRIPTEN_KEEPALIVE const char* tw_notice(Viewer* viewer) {
    return viewer->notice().c_str();
}
EMSCRIPTEN_KEEPALIVE const char* tw_layout_notice(Viewer* viewer) {
    return viewer->layoutNotice().c_str();
}
EMSCRIPTEN_KEEPALIVE int tw_search_begin(Viewer* viewer, const char* query) {
    return viewer->searchBegin(query) ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int tw_search_step(Viewer* viewer, double budget) { return viewer->searchStep(budget); }
EMSCRIPTEN_KEEPALIVE std::uint32_t tw_search_hit_words(Viewer* viewer) {
    return static_cast<std::uint32_t>(viewer->searchHits().size());
}
EMSCRIPTEN_KEEPALIVE const std::uint32_t* tw_search_hits(Viewer* viewer) { return viewer->searchHits().data(); }
EMSCRIPTEN_KEEPALIVE const char* tw_convert(Viewer* viewer, const char* format) {
    return viewer->convert(format).c_str();
}
EMSCRIPTEN_KEEPALIVE std::uint32_t tw_answer_size(Viewer* viewer, const char* answer) {
    (void)viewer;
    return static_cast<std::uint32_t>(std::char_traits<char>::length(answer));
}

}  // extern "C"
