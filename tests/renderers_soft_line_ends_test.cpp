// Soft line ends: a listener that asks is told which blanks were line feeds
// (the host file then ends its reads after command lines), and the
// renderers end a HEAD or FOOT line there, so that the rest of its
// paragraph is body text again.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "host/document.h"
#include "host/host_file.h"
#include "host/module.h"
#include "writers/formats.h"
#include "host/trace.h"
#include "reader/line_ends.h"
#include "frame_support.h"
#include "html_support.h"
#include "support/documents.h"

namespace totalword::testing {
namespace {

namespace docs = totalword::documents;
const std::string kEnd = "\x14\r\n";

// The filter's calls, and after which of them a soft line end was told.
// (The reader's own file watch, told of every call as the reader tells it.)
class WatchingTrace : public host::TraceRenderer, private reader::LineEndTarget {
public:
    explicit WatchingTrace(bool watch) : watch_(watch ? this : nullptr) {}
    host::ReadWatcher* readWatcher() override { return &watch_; }
    std::vector<std::size_t> toldAfter;

    void emitChar(std::uint16_t c) override {
        TraceRenderer::emitChar(c);
        watch_.character(c == ' ');
    }
    void emitCharTyped(std::uint16_t c, std::uint32_t type) override { other(), TraceRenderer::emitCharTyped(c, type); }
    void emitSpecial(std::uint32_t code, std::uint32_t sub) override { other(), TraceRenderer::emitSpecial(code, sub); }
    void charAttr(std::uint32_t attribute, std::uint32_t on) override { other(), TraceRenderer::charAttr(attribute, on); }
    void paraAlign(std::uint16_t alignment) override { other(), TraceRenderer::paraAlign(alignment); }
    void paraIndents(std::int32_t left, std::int32_t right, std::int32_t first) override {
        other(), TraceRenderer::paraIndents(left, right, first);
    }
    void tabsBegin() override { other(), TraceRenderer::tabsBegin(); }
    void tabStop(const TabRecord& tab) override { other(), TraceRenderer::tabStop(tab); }
    void tabsEnd() override { other(), TraceRenderer::tabsEnd(); }
    void paraMargins(std::uint32_t left, std::uint32_t right) override { other(), TraceRenderer::paraMargins(left, right); }
    std::uint32_t breakAt(std::uint32_t kind, std::uint32_t arg) override {
        other();
        return TraceRenderer::breakAt(kind, arg);
    }
    void sectionType(std::uint32_t type) override { other(), TraceRenderer::sectionType(type); }
    void fontSize(std::uint16_t size) override { other(), TraceRenderer::fontSize(size); }
    void paraSpacing(std::uint32_t mode, std::uint32_t height, std::uint32_t a, std::uint32_t b) override {
        other(), TraceRenderer::paraSpacing(mode, height, a, b);
    }

private:
    void other() { watch_.otherCall(); }
    void softLineEnd() override { toldAfter.push_back(lines().size()); }
    reader::FileWatch watch_;
};

class SoftLineEnds : public ModuleTest {
protected:

    // Reads document a chunk per paragraph into trace; maxRead cuts every
    // read of the file shorter still.
    void read(const std::string& document, WatchingTrace& trace, std::uint32_t maxRead = 0) {
        host::MemoryHostFile file(document);
        file.faults().maxReadSize = maxRead;
        std::string error;
        auto opened = host::Document::open(kp(), host::DocumentFile(file), trace, &error,
                                           host::ChunkPolicy::PerParagraph);
        ASSERT_NE(opened, nullptr) << error;
        opened->readToEnd();
    }

    // The blanks told as line ends: the text shown before each, up to the
    // blank, from the trace's characters.
    std::vector<std::string> toldLines(const std::string& document, std::uint32_t maxRead = 0) {
        WatchingTrace trace(true);
        read(document, trace, maxRead);
        std::vector<std::string> told;
        for (std::size_t after : trace.toldAfter) {
            std::string line;
            for (std::size_t k = after; k-- > 0;) {
                const std::string& call = trace.lines()[k];
                if (call.rfind("SoEmitChar ", 0) != 0) break;
                line.insert(line.begin(), static_cast<char>(std::stoi(call.substr(11))));
            }
            told.push_back(line);
        }
        return told;
    }

    std::string convert(const std::string& document, const char* formatName) {
        convert::Settings settings;
        settings.format = writers::FindOutputFormat(formatName);
        host::MemoryHostFile file(document);
        convert::Source source(file);
        std::ostringstream out;
        host::DocumentFacts facts;
        std::string error;
        EXPECT_TRUE(convert::ConvertDocument(kp(), source, settings, "t", out, facts, error)) << error;
        return out.str();
    }
};

TEST_F(SoftLineEnds, WatchingChangesNoCallOfTheFilter) {
    std::vector<std::string> documents = docs::SyntheticDocuments();
    for (std::uint64_t seed = 1; seed <= 30; ++seed) documents.push_back(docs::RandomDocument(seed));
    documents.push_back(docs::GenerateDocument(64 * 1024, 7));
    for (const std::string& document : documents) {
        WatchingTrace plain(false);
        WatchingTrace watching(true);
        read(document, plain);
        read(document, watching);
        EXPECT_EQ(watching.lines(), plain.lines());
        EXPECT_TRUE(plain.toldAfter.empty());
        // Every line end told comes right after a blank.
        for (std::size_t after : watching.toldAfter) {
            ASSERT_GT(after, 0u);
            EXPECT_EQ(watching.lines()[after - 1], "SoEmitChar 32");
        }
    }
}

TEST_F(SoftLineEnds, TheLineFeedsOfCommandLinesAreTold) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::string> told;
    };
    const std::string longText(3000, 'x');  // past one window of the filter
    const Case cases[] = {
        {"header line", "..HEAD1OC Title here\nbody text" + kEnd, {" Title here "}},
        {"footer, then a second line", "..FOOT1ER page\nDecember\nmore" + kEnd, {" page "}},
        {"a line without dots is not cut", "plain line\nnext line" + kEnd, {}},
        {"a long header line", "..HEAD1OC " + longText + "\nbody" + kEnd, {" " + longText + " "}},
        {"blank inside the header", "..HEAD1OL a b\nc" + kEnd, {" a b "}},
        {"no text after the command", "..HEAD1OC\nbody" + kEnd, {}},
    };
    // Short reads split the two dots and the lines between reads; a read
    // that ends at a line feed of itself tells that line feed too.
    for (const Case& c : cases)
        for (std::uint32_t maxRead : {0u, 1u, 2u, 3u, 7u}) {
            const std::vector<std::string> told = toldLines(docs::WithEmptyLayout(c.body), maxRead);
            if (maxRead == 0) {
                EXPECT_EQ(told.size(), c.told.size()) << c.name;
            }
            for (const std::string& line : told) EXPECT_TRUE(line.ends_with(" ")) << c.name;
            // The trace's characters may be cut by other calls: a told
            // blank ends what came before it.
            for (const std::string& expected : c.told) {
                EXPECT_TRUE(std::any_of(told.begin(), told.end(),
                                        [&](const std::string& line) { return expected.ends_with(line); }))
                    << c.name << ", reads of " << maxRead;
            }
        }
}

TEST_F(SoftLineEnds, TextAfterAHeaderOrFooterLineStaysInTheBody) {
    const std::string document = docs::WithEmptyLayout(
        "..HEAD1EC Acme Tools & Dies, Inc.\n..FOOT1OR page one\n"
        "December 22, 1987" +
        kEnd + "Dear Sir," + kEnd);
    const std::string text = convert(document, "text");
    EXPECT_NE(text.find("December 22, 1987\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("page one"), std::string::npos) << text;
    EXPECT_EQ(text.find("Acme"), std::string::npos) << text;

    const std::string html = convert(document, "html");
    EXPECT_NE(totalword::testing::html::PrintRules(html).find("page one\";"), std::string::npos) << html;
    EXPECT_NE(html.find(">December 22, 1987</p>"), std::string::npos) << html;
    EXPECT_EQ(html.find("page one December"), std::string::npos) << html;

    const std::string fodt = convert(document, "fodt");
    const std::size_t footer = fodt.find("<style:footer>");
    const std::size_t body = fodt.find("<office:body>");
    ASSERT_NE(footer, std::string::npos) << fodt;
    EXPECT_EQ(fodt.find(">page one</text:span></text:p></style:footer>"), fodt.find(">page one<", footer)) << fodt;
    EXPECT_NE(fodt.find(">December 22, 1987</text:span></text:p>", body), std::string::npos) << fodt;

    const std::string markdown = convert(document, "md");
    EXPECT_NE(markdown.find("December 22, 1987\n"), std::string::npos) << markdown;
    EXPECT_EQ(markdown.find("page one"), std::string::npos) << markdown;
}

}  // namespace
}  // namespace totalword::testing
