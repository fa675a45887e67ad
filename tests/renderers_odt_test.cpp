// The OpenDocument renderer, fed the calls the filter makes: the package is
// read back with libzip (and listed with zipinfo), and content.xml is
// searched for the paragraphs, their automatic styles and the spans.
#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "renderers_support.h"

namespace {

using namespace totalword::writers;
using namespace totalword::writers::test_support;

// The two packages of an OpenDocument text.
enum class OdtPackage { Zipped, Flat };

// The package picks the format name, "odt" or "fodt", that `renderToString` is asked for. Options
// left out are the default ones, so a test names only the switch it changes.
std::string render(const Calls& calls, OdtPackage package = OdtPackage::Zipped, RenderOptions options = {}) {
    return renderToString(package == OdtPackage::Flat ? "fodt" : "odt", calls, {}, options);
}

// A package of one paragraph, "Hello".
std::string helloPackage() {
    // The smallest script with a paragraph in it: a chunk is opened, one line is written and the
    // document is ended. The package tests look only at the container, so the text itself doesn't
    // matter to them.
    return render([](ScriptedFilter& f) {
        f.chunkStart();
        f.line("Hello");
        f.end();
    });
}

// The entries of a zip held in memory, in their order, with their contents.
struct Entry {
    std::string name;
    // Held as libzip reports it, so it compares directly with constants such as ZIP_CM_STORE.
    std::uint16_t method = 0;
    // The uncompressed bytes, whatever `method` says.
    std::string data;
};

// Reads everything into copies, so the result outlives both the archive and `bytes`. Input that is
// no zip records a test failure and gives an empty list, and the test goes on; callers that index
// the result have to check its size first.
std::vector<Entry> unzip(const std::string& bytes) {
    std::vector<Entry> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads straight from `bytes` and doesn't free
    // it, so the string has to stay unchanged until the archive is closed.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    // ZIP_CHECKCONS makes the opening itself a test: headers that disagree with the central
    // directory are refused here, not passed over. A source that couldn't be created leaves
    // `archive` null and takes the same failure path.
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (archive == nullptr) {
        ADD_FAILURE() << "not a zip: " << zip_error_strerror(&error);
        // A successful open takes over the source, but a failed one leaves it with the caller. It
        // must be freed here and not after the normal `zip_close`, which releases it along with
        // the archive.
        if (source) zip_source_free(source);
        zip_error_fini(&error);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
        // `stat.name` points into memory of the archive, so it is copied into the entry. The data
        // string is made as long as the uncompressed size to let `zip_fread` fill it in place.
        Entry entry{stat.name, stat.comp_method, std::string(stat.size, '\0')};
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        // Compares with the full size, so a short read and the -1 of a failed one both show up as
        // failures.
        EXPECT_EQ(zip_fread(file, entry.data.data(), stat.size), static_cast<zip_int64_t>(stat.size));
        zip_fclose(file);
        entries.push_back(std::move(entry));
    }
    zip_close(archive);
    zip_error_fini(&error);
    return entries;
}

// The first entry of that name wins. A missing one is recorded as a failure and read as an empty
// string, so the caller's later checks run on no text and don't crash.
std::string entryData(const std::vector<Entry>& entries, const std::string& name) {
    for (const Entry& entry : entries)
        if (entry.name == name) return entry.data;
    ADD_FAILURE() << "no " << name;
    return {};
}

std::string contentOf(const std::string& package) { return entryData(unzip(package), "content.xml"); }

// The text of a paragraph as a reader sees it: space elements are blanks,
// tabs are tabs, other markup goes.
std::string readText(const std::string& xml) {
    // Blanks and tabs have to be turned into characters before the last replacement, which drops
    // every tag still there: "a<text:s/>b" gives "a b", but would give "ab" the other way round.
    // Entities are left as they are, so "&lt;" stays "&lt;"; `linesOf` decodes them where that
    // matters.
    std::string text = std::regex_replace(xml, std::regex("<text:s/>"), " ");
    text = std::regex_replace(text, std::regex("<text:tab/>"), "\t");
    return std::regex_replace(text, std::regex("<[^>]*>"), "");
}

struct OdfParagraph {
    // Everything between the style's start and end tags, child elements such as tab stops
    // included. It is empty when the paragraph names a style that the searched text doesn't
    // define.
    std::string style;  // the automatic style's paragraph properties, as written
    // The element with its own tags, so its style name can still be searched for; `readText` takes
    // the markup off.
    std::string body;   // the text:p element
};

// The paragraphs of content.xml with the properties of their styles.
std::vector<OdfParagraph> paragraphsOf(const std::string& content) {
    // Styles are gathered by name first, so that each paragraph found in the second pass can be
    // given its properties at once.
    std::map<std::string, std::string> styles;
    // The lazy group stops at the first closing tag, which keeps neighbouring styles apart. The
    // expression is a named variable because a regex iterator keeps a pointer to it for the whole
    // loop.
    const std::regex styleElement("<style:style[^>]*style:name=\"([^\"]+)\"[^>]*>(.*?)</style:style>");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), styleElement); it != std::sregex_iterator(); ++it)
        styles[(*it)[1]] = (*it)[2];
    std::vector<OdfParagraph> found;
    // The two alternatives take a self-closing paragraph as well as one with content, so empty
    // lines are counted. The style name has to be the first attribute, and a self-closing
    // paragraph may have no other.
    const std::regex paragraph("<text:p text:style-name=\"([^\"]+)\"(/>|>(.*?)</text:p>)");
    for (auto it = std::sregex_iterator(content.begin(), content.end(), paragraph); it != std::sregex_iterator(); ++it)
        found.push_back(OdfParagraph{styles[(*it)[1]], (*it)[0]});
    return found;
}

// A length attribute in points; NaN when absent.
double attributePoints(const std::string& xml, const std::string& name) {
    std::smatch match;
    // Only a number followed by "pt" matches: fo:margin-left="64.8pt" gives 64.8, while a length
    // in another unit counts as absent. NaN equals nothing, so an EXPECT_DOUBLE_EQ on a missing
    // attribute fails. The name goes into the pattern unescaped, and the first match anywhere in
    // `xml` is taken, child elements included.
    if (!std::regex_search(xml, match, std::regex(name + "=\"(-?[0-9.]+)pt\""))) return std::nan("");
    return std::stod(match[1]);
}

std::string attribute(const std::string& xml, const std::string& name) {
    std::smatch match;
    // A missing attribute and an empty one both give an empty string, which lets tests compare
    // with "" to say that a property isn't set.
    return std::regex_search(xml, match, std::regex(name + "=\"([^\"]*)\"")) ? std::string(match[1]) : std::string();
}

struct TabStop {
    // In points, measured from the paragraph's left indent and not from the edge of the page.
    double position;
    // `mark` is the character that a "char" stop aligns on; it is empty for the other types.
    std::string type, mark;
};

// The tab stops of a paragraph style, in their order.
std::vector<TabStop> tabStopsOf(const std::string& style) {
    std::vector<TabStop> stops;
    // Captures only the attributes of each self-closing element, so that the lookups below can't
    // pick up a value from the next stop.
    const std::regex stop("<style:tab-stop ([^>]*)/>");
    for (auto it = std::sregex_iterator(style.begin(), style.end(), stop); it != std::sregex_iterator(); ++it) {
        const std::string element = (*it)[1];
        stops.push_back(TabStop{attributePoints(element, "style:position"), attribute(element, "style:type"),
                                attribute(element, "style:char")});
    }
    return stops;
}

// The properties of the automatic style of the span that starts with
// `text`; none when there is no such span or style.
std::optional<std::string> spanStyle(const std::string& content, const std::string& text) {
    std::smatch match;
    // `text` becomes part of the pattern and has to follow the span's start tag directly. A caller
    // can add a "<" to demand that the text ends there: "marked<" doesn't match a span that begins
    // with "marked up".
    if (!std::regex_search(content, match, std::regex("<text:span text:style-name=\"([^\"]+)\">" + text)))
        return std::nullopt;
    std::smatch style;
    // The second search takes the name captured by the first and finds the definition that goes
    // with it, so the properties returned are those of this very span.
    if (!std::regex_search(content, style,
                           std::regex("<style:style[^>]*style:name=\"" + std::string(match[1]) +
                                      "\"[^>]*>(.*?)</style:style>")))
        return std::nullopt;
    return std::string(style[1]);
}

// Checks the raw bytes first and the archive as libzip sees it afterwards. The raw look is needed
// because programs recognise the file type from fixed offsets, without unpacking anything.
TEST(RenderersOdt, WritesAPackageThatStartsWithItsStoredMimetype) {
    const std::string package = helloPackage();
    // The first local header: signature, no data descriptor flag (bit 3),
    // stored, no extra field, the name, then the MIME type itself.
    ASSERT_GT(package.size(), 38u);
    // Zip numbers are little-endian: the bytes 08 00 read as 8. Going through unsigned char keeps
    // a byte of 0x80 or more from being sign-extended and spoiling the upper bits.
    auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(package[at])) |
               static_cast<unsigned>(static_cast<unsigned char>(package[at + 1])) << 8;
    };
    EXPECT_EQ(package.substr(0, 4), "PK\x03\x04");
    EXPECT_EQ(u16(6) & 0x08, 0u);
    EXPECT_EQ(u16(8), 0u);   // stored
    // With no extra field the data starts right after the name: 30 bytes of fixed header and 8 of
    // "mimetype" make the offset 38 used below.
    EXPECT_EQ(u16(28), 0u);  // extra field length
    EXPECT_EQ(package.substr(30, 8), "mimetype");
    // The MIME type is 39 characters long. It can be compared as plain text only because the entry
    // is stored and not deflated.
    EXPECT_EQ(package.substr(38, 39), "application/vnd.oasis.opendocument.text");

    const std::vector<Entry> entries = unzip(package);
    std::vector<std::string> names;
    for (const Entry& entry : entries) names.push_back(entry.name);
    // Compares the whole list, so an added, missing or reordered entry fails; the mimetype has to
    // come first.
    EXPECT_EQ(names, (std::vector<std::string>{"mimetype", "META-INF/manifest.xml", "content.xml", "styles.xml",
                                               "meta.xml"}));
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].method, ZIP_CM_STORE);
    const std::string manifest = entryData(entries, "META-INF/manifest.xml");
    for (const char* part : {"content.xml", "styles.xml", "meta.xml"}) {
        EXPECT_NE(manifest.find(std::string("manifest:full-path=\"") + part + "\""), std::string::npos) << part;
    }
    for (const Entry& entry : entries) {
        // The length test keeps the subtraction from wrapping round on a short name. The mimetype
        // entry ends in "type", so it is passed over: it must hold the bare MIME type without an
        // XML declaration.
        if (entry.name.size() > 4 && entry.name.substr(entry.name.size() - 4) == ".xml") {
            // `rfind` with position 0 can match only at the very start, which makes it a prefix
            // test.
            EXPECT_EQ(entry.data.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << entry.name;
        }
    }
}

// A second opinion from another tool: the raw test above looks only at the first local header,
// while the verbose listing reports on every entry.
TEST(RenderersOdt, NoEntryOfThePackageUsesADataDescriptor) {
    if (access("/usr/bin/zipinfo", X_OK) != 0) GTEST_SKIP() << "zipinfo is not installed";
    const std::string path = writeTemporary("/tmp/renderers_odt_XXXXXX", helloPackage());
    ASSERT_FALSE(path.empty());
    const std::string listing = runCommand("zipinfo -v " + path).out;
    // The file goes as soon as the listing is in memory, before the checks, so nothing stays
    // behind whatever their outcome.
    unlink(path.c_str());
    auto count = [&](const std::string& what) {
        std::size_t found = 0;
        for (std::size_t at = listing.find(what); at != std::string::npos; at = listing.find(what, at + 1)) ++found;
        return found;
    };
    // The blanks are part of what is searched for and have to match zipinfo's columns. Five is the
    // number of entries in the package, so each one has to say "no".
    EXPECT_EQ(count("extended local header:                          no"), 5u) << listing;
    EXPECT_EQ(count("extended local header:                          yes"), 0u) << listing;
    // The first stored entry must be listed before the first deflated one. If nothing were stored,
    // `find` would give npos, the largest value, and the check would fail.
    EXPECT_LT(listing.find("compression method:                             none (stored)"),
              listing.find("compression method:                             deflated"))
        << listing;
}

TEST(RenderersOdt, ParagraphsCarryIndentsAlignmentSpacingAndTabStops) {
    const std::string content = contentOf(render([](ScriptedFilter& f) {
        // Left margin 0.9 in, right 1.5 in, first line 0.5 in in; double
        // spacing; stops measured from the left margin.
        f.chunkStart({1296, 2160, 2016, SO_ALIGN_LEFT, 480, 12,
                      {tab(SO_TAB_LEFT, 1440), tab(SO_TAB_RIGHT, 2880), tab(SO_TAB_CENTRE, 4320), tab(SO_TAB_DECIMAL, 5760, '.'), tab(SO_TAB_DECIMAL, 7200, ',')}});
        const std::vector<std::pair<std::uint16_t, std::string>> aligned = {
            {SO_ALIGN_JUSTIFIED, "Item\tA\tB\t1.5\t2,5"}, {SO_ALIGN_CENTRE, "Centred"}, {SO_ALIGN_RIGHT, "Right"}, {SO_ALIGN_LEFT, "Left"}};
        for (const auto& [alignment, text] : aligned) {
            f.listener.paraAlign(alignment);
            f.line(text);
        }
        f.end();
    }));
    const std::vector<OdfParagraph> ps = paragraphsOf(content);
    ASSERT_EQ(ps.size(), 4u) << content;
    const OdfParagraph& first = ps[0];
    EXPECT_DOUBLE_EQ(attributePoints(first.style, "fo:margin-left"), 64.8);
    EXPECT_DOUBLE_EQ(attributePoints(first.style, "fo:margin-right"), 108);
    EXPECT_DOUBLE_EQ(attributePoints(first.style, "fo:text-indent"), 36);
    EXPECT_DOUBLE_EQ(attributePoints(first.style, "fo:line-height"), 24);  // exact, not of the face's line
    EXPECT_EQ(attribute(first.style, "fo:text-align"), "justify");
    EXPECT_EQ(readText(first.body), "Item\tA\tB\t1.5\t2,5");

    const std::vector<TabStop> stops = tabStopsOf(first.style);
    ASSERT_EQ(stops.size(), 5u) << first.style;
    const std::vector<TabStop> expected = {{72, "left", ""}, {144, "right", ""}, {216, "center", ""},
                                        {288, "char", "."}, {360, "char", ","}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_DOUBLE_EQ(stops[i].position, expected[i].position) << i;
        EXPECT_EQ(stops[i].type, expected[i].type) << i;
        EXPECT_EQ(stops[i].mark, expected[i].mark) << i;
    }
    EXPECT_EQ(attribute(ps[1].style, "fo:text-align"), "center");
    EXPECT_EQ(attribute(ps[2].style, "fo:text-align"), "end");
    EXPECT_EQ(attribute(ps[3].style, "fo:text-align"), "left");
}

// The writer makes a paragraph's properties again only when they differ
// from the one before's: each paragraph here differs from the one before
// in one thing, or in nothing, and must carry its own.
TEST(RenderersOdt, EveryParagraphCarriesItsOwnPropertiesAfterOneAlike) {
    const Layout nearStop{0, 0, 0, SO_ALIGN_LEFT, 240, 12, {tab(SO_TAB_LEFT, 1440)}};
    const Layout farStop{0, 0, 0, SO_ALIGN_LEFT, 240, 12, {tab(SO_TAB_LEFT, 2880)}};
    const std::string content = contentOf(render([&](ScriptedFilter& f) {
        f.chunkStart(nearStop);
        f.line("Plain");
        f.line("Alike");
        f.pageCommand();
        f.paragraphEnd();
        f.line("Broken");
        f.line("After the break");
        f.chunkStart(farStop);
        f.line("Other stops");
        f.chunkStart(nearStop);
        f.listener.paraAlign(SO_ALIGN_CENTRE);
        f.line("Centred");
        f.listener.paraAlign(SO_ALIGN_LEFT);
        f.line("Left again");
        f.end();
    }));
    struct Expected {
        const char* text;
        const char* breakBefore;
        const char* alignment;
        double stop;  // the first stop's position, points
    };
    const std::vector<Expected> expected = {
        {"Plain", "", "left", 72},          {"Alike", "", "left", 72},     {"Broken", "page", "left", 72},
        {"After the break", "", "left", 72}, {"Other stops", "", "left", 144}, {"Centred", "", "center", 72},
        {"Left again", "", "left", 72},
    };
    const std::vector<OdfParagraph> ps = paragraphsOf(content);
    ASSERT_EQ(ps.size(), expected.size()) << content;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        EXPECT_EQ(readText(ps[i].body), e.text) << i;
        EXPECT_EQ(attribute(ps[i].style, "fo:break-before"), e.breakBefore) << e.text;
        EXPECT_EQ(attribute(ps[i].style, "fo:text-align"), e.alignment) << e.text;
        const std::vector<TabStop> stops = tabStopsOf(ps[i].style);
        ASSERT_EQ(stops.size(), 1u) << e.text << ": " << ps[i].style;
        EXPECT_DOUBLE_EQ(stops[0].position, e.stop) << e.text;
    }
}

TEST(RenderersOdt, TheLinePitchIsTheLayoutsWidenedOnlyForLargerType) {
    struct Case {
        const char* name;
        std::uint32_t lineHeight;
        std::uint16_t layoutSize, runSize;  // the paragraph's type, and the size of its second run
        double pitch;                       // points; NaN: no pitch written
    };
    const std::vector<Case> cases = {
        {"the layout's pitch, exact", 360, 18, 18, 18},
        {"a pitch smaller than the type stays", 180, 12, 12, 9},
        {"smaller type in the paragraph changes nothing", 240, 12, 10, 12},
        {"a run of twice the paragraph's type doubles it", 240, 12, 24, 24},
        {"no line height in the layout: the face's own line", 0, 12, 12, std::nan("")},
    };
    for (const Case& c : cases) {
        const std::string content = contentOf(render([&](ScriptedFilter& f) {
            f.chunkStart({0, 0, 0, SO_ALIGN_LEFT, c.lineHeight, c.layoutSize, {}});
            f.text("small ");
            f.listener.fontSize(c.runSize);
            f.line("sized");
            f.end();
        }));
        const std::vector<OdfParagraph> ps = paragraphsOf(content);
        ASSERT_EQ(ps.size(), 1u) << c.name;
        const double pitch = attributePoints(ps[0].style, "fo:line-height");
        if (std::isnan(c.pitch))
            EXPECT_EQ(attribute(ps[0].style, "fo:line-height"), "") << c.name;
        else
            EXPECT_DOUBLE_EQ(pitch, c.pitch) << c.name << ": " << ps[0].style;
    }
}

TEST(RenderersOdt, AHangingIndentKeepsTheStopsWhereTheLayoutPutThem) {
    // Stops at 2880 and 4320 from a 1296 margin; the hanging indent moves
    // this paragraph's left indent to the first, so the second is 1440 in.
    const std::string content = contentOf(render([](ScriptedFilter& f) {
        f.chunkStart({1296, 2160, 2016, SO_ALIGN_LEFT, 240, 12, {tab(SO_TAB_LEFT, 2880), tab(SO_TAB_LEFT, 4320)}});
        f.text("\t1.");
        // The indents change after text has already been written to the paragraph, yet they have
        // to hold for the whole of it: one paragraph with one style is expected below.
        f.listener.paraIndents(4176, 2160, 2016);
        f.text(" hanging");
        f.paragraphEnd();
        f.end();
    }));
    const std::vector<OdfParagraph> ps = paragraphsOf(content);
    ASSERT_EQ(ps.size(), 1u);
    // The new left indent is 1296 + 2880 = 4176, and 4176 / 20 = 208.8. The first line stays at
    // 2016, now left of the indent: (2016 - 4176) / 20 = -108.
    EXPECT_DOUBLE_EQ(attributePoints(ps[0].style, "fo:margin-left"), 208.8);
    EXPECT_DOUBLE_EQ(attributePoints(ps[0].style, "fo:text-indent"), -108);
    std::vector<double> positions;
    for (const TabStop& stop : tabStopsOf(ps[0].style)) positions.push_back(stop.position);
    // The stops keep their place on the page while the indent they are measured from moves by
    // 2880. The first becomes 2880 - 2880 = 0 and the second (4320 - 2880) / 20 = 72.
    EXPECT_EQ(positions, (std::vector<double>{0, 72}));
}

// Indents that leave a paragraph no line (a damaged layout record can say
// anything) give way, the right one first, so that half an inch is left:
// an office suite sets a paragraph with none a character a line, for minutes.
TEST(RenderersOdt, IndentsLeaveEveryParagraphHalfAnInch) {
    struct Case {
        const char* name;
        std::int32_t left, right, firstLine;               // as the filter announces them, twips
        double marginLeft, marginRight, textIndent;        // as written, points
    };
    const Case cases[] = {
        {"room enough", 1296, 2160, 2016, 64.8, 108, 36},
        {"right indent past the left one", 1440, 25776, 1440, 72, 504, 0},
        {"left indent past the page", 13000, 0, 13000, 576, 0, 0},
        {"first line past the page", 1440, 1440, 12000, 72, 0, 504},
    };
    for (const Case& c : cases) {
        const std::string content = contentOf(render([&](ScriptedFilter& f) {
            f.chunkStart({c.left, c.right, c.firstLine, SO_ALIGN_LEFT, 240, 12, {}});
            f.line("Words");
            f.end();
        }));
        const std::vector<OdfParagraph> ps = paragraphsOf(content);
        ASSERT_EQ(ps.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(attributePoints(ps[0].style, "fo:margin-left"), c.marginLeft) << c.name;
        EXPECT_DOUBLE_EQ(attributePoints(ps[0].style, "fo:margin-right"), c.marginRight) << c.name;
        EXPECT_DOUBLE_EQ(attributePoints(ps[0].style, "fo:text-indent"), c.textIndent) << c.name;
    }
}

TEST(RenderersOdt, APageBreakGoesOnTheNextParagraph) {
    const std::string content = contentOf(render([](ScriptedFilter& f) {
        f.chunkStart();
        pageBreakDocument(f);
    }));
    const std::vector<OdfParagraph> ps = paragraphsOf(content);
    ASSERT_EQ(ps.size(), 3u) << content;
    EXPECT_EQ(readText(ps[0].body), "One");
    // An empty string means that the attribute is absent: the first paragraph has no break in
    // front of it.
    EXPECT_EQ(attribute(ps[0].style, "fo:break-before"), "");
    EXPECT_EQ(readText(ps[1].body), "Two");
    EXPECT_EQ(attribute(ps[1].style, "fo:break-before"), "page");
    EXPECT_EQ(readText(ps[2].body), "three");
    EXPECT_EQ(attribute(ps[2].style, "fo:break-before"), "page");

    RenderOptions options;
    // With the option off, the page command in the script below must leave no break anywhere, so
    // the whole of content.xml is searched and not just the paragraph after it.
    options.pageBreaks = false;
    const std::string without = contentOf(render(
        [](ScriptedFilter& f) {
            f.chunkStart();
            f.text("One");
            f.paragraphEnd();
            f.pageCommand();
            f.paragraphEnd();
            f.text("Two");
            f.paragraphEnd();
            f.end();
        },
        OdtPackage::Zipped, options));
    EXPECT_EQ(without.find("fo:break-before"), std::string::npos);
}

// Each attribute is rendered in a document of its own, so a style made for one case can't satisfy
// another.
TEST(RenderersOdt, SpansCarryTheAttributesAndTheFontSize) {
    struct Case {
        std::uint32_t code;
        std::string property, value;
    };
    const std::vector<Case> cases = {
        {SO_ATTR_BOLD, "fo:font-weight", "bold"},
        {SO_ATTR_ITALIC, "fo:font-style", "italic"},
        {SO_ATTR_UNDERLINE, "style:text-underline-style", "solid"},
        {SO_ATTR_SUPERSCRIPT, "style:text-position", "super 58%"},
        {SO_ATTR_SUBSCRIPT, "style:text-position", "sub 58%"},
        {SO_ATTR_STRIKE, "style:text-line-through-style", "solid"},
    };
    for (const Case& c : cases) {
        const std::string content = contentOf(render([&](ScriptedFilter& f) {
            f.chunkStart();
            f.text("plain ");
            // The attribute and the size change in the middle of a paragraph, after "plain " was
            // written. The renderer therefore has to close one span and open another without
            // touching the earlier one.
            f.listener.charAttr(c.code, 1);
            f.listener.fontSize(10);
            f.text("marked");
            f.listener.charAttr(c.code, 0);
            f.paragraphEnd();
            f.end();
        }));
        // The "<" demands that the span ends right after the word, so the marked text has to be a
        // span by itself.
        const std::optional<std::string> marked = spanStyle(content, "marked<");
        // Both lookups return an optional, and a missing one has to end the test before it is
        // dereferenced.
        ASSERT_TRUE(marked) << c.code << ": " << content;
        EXPECT_EQ(attribute(*marked, c.property), c.value) << c.code;
        EXPECT_DOUBLE_EQ(attributePoints(*marked, "fo:font-size"), 10) << c.code;
        // and the plain text before it has none of it
        const std::optional<std::string> plain = spanStyle(content, "plain ");
        ASSERT_TRUE(plain) << c.code << ": " << content;
        EXPECT_EQ(attribute(*plain, c.property), "") << c.code;
    }
}

TEST(RenderersOdt, KeepsBlanksAndEscapesText) {
    const std::string content = contentOf(render([](ScriptedFilter& f) {
        f.chunkStart();
        // Covers blanks at the start, a doubled blank, the markup characters and a byte above 127,
        // all in one line.
        f.text("   two  blanks <script>&\x82");
        f.paragraphEnd();
        // A second paragraph end with no text in between stands for an empty line, hence the two
        // paragraphs expected below.
        f.paragraphEnd();
        f.end();
    }));
    EXPECT_EQ(content.find("<script"), std::string::npos);
    const std::vector<OdfParagraph> ps = paragraphsOf(content);
    ASSERT_EQ(ps.size(), 2u);
    // XML readers collapse runs of white space, so a blank is written plainly only after other
    // text. The three leading ones are all elements, and of the two after "two" the second is.
    // Byte 0x82 comes out as é, which is C3 A9 in UTF-8.
    EXPECT_NE(ps[0].body.find("<text:s/><text:s/><text:s/>two <text:s/>blanks &lt;script&gt;&amp;\xC3\xA9"),
              std::string::npos)
        << ps[0].body;
    EXPECT_EQ(readText(ps[1].body), "");  // the empty line is an empty paragraph
}

TEST(RenderersOdt, ShowsCommandTextOnlyWhenAsked) {
    // One script serves both renderings, so the option is the only difference between them.
    auto calls = [](ScriptedFilter& f) {
        f.chunkStart();
        f.commandLine("..HEAD1EC", SO_ALIGN_CENTRE, " Title");
        f.end();
    };
    // The default is to leave the command out: its name must not turn up anywhere in the content.
    EXPECT_EQ(contentOf(render(calls)).find("HEAD"), std::string::npos);
    RenderOptions options;
    options.showCommands = true;
    const std::string content = contentOf(render(calls, OdtPackage::Zipped, options));
    const std::vector<OdfParagraph> ps = paragraphsOf(content);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(readText(ps[0].body), "..HEAD1EC Title");
    EXPECT_EQ(attribute(ps[0].style, "fo:text-align"), "left");  // the centring is the header's
    // Searches the whole content, so this shows only that some style sets a colour, not which text
    // has it.
    EXPECT_NE(content.find("fo:color="), std::string::npos);
}

// The master pages of a flat document, in order, each with its header and
// footer elements (style:header, style:header-left, ...) by name.
struct MasterPage {
    std::string name;
    // The keys are full element names such as "style:footer-left", and the values are the XML
    // inside them. A part that isn't written has no key.
    std::map<std::string, std::string> parts;
};

std::vector<MasterPage> masterPagesWithFurniture(const std::string& flat) {
    std::vector<MasterPage> pages;
    // The [^/] before the ">" turns down self-closing master pages. They have no header or footer,
    // and without it the lazy group would run on to the end tag of a later page.
    const std::regex master("<style:master-page [^>]*style:name=\"([^\"]+)\"[^>]*[^/]>(.*?)</style:master-page>");
    // The back reference makes the end tag repeat the name of the start tag, so a "style:header"
    // can't be closed by the end of a "style:header-left".
    const std::regex part("<(style:(?:header|footer)(?:-left)?)>(.*?)</\\1>");
    for (auto it = std::sregex_iterator(flat.begin(), flat.end(), master); it != std::sregex_iterator(); ++it) {
        MasterPage page{(*it)[1], {}};
        const std::string body = (*it)[2];
        for (auto p = std::sregex_iterator(body.begin(), body.end(), part); p != std::sregex_iterator(); ++p)
            page.parts[(*p)[1]] = (*p)[2];
        pages.push_back(std::move(page));
    }
    return pages;
}

// The lines of a header or footer element, as a reader sees them.
std::string linesOf(const std::string& xml) {
    std::string text;
    const std::vector<OdfParagraph> ps = paragraphsOf(xml);
    // Line breaks go between paragraphs only, so a single line has none and an empty element gives
    // an empty string.
    for (std::size_t i = 0; i < ps.size(); ++i) text += (i ? "\n" : "") + readText(ps[i].body);
    // The ampersand has to be decoded last. The written text "&amp;lt;" stands for "&lt;"; with
    // the ampersand done first, it would be decoded twice and end up as "<".
    return std::regex_replace(std::regex_replace(std::regex_replace(text, std::regex("&lt;"), "<"), std::regex("&gt;"), ">"),
                              std::regex("&amp;"), "&");
}

// Headers and footers are the master page's: one for every page, or a
// right (odd) and a left (even) one where they differ; a change after a
// page break starts a master page of its own there.
TEST(RenderersOdt, HeadersAndFootersAreThePagesOwn) {
    for (const FurnitureDocument& document : furnitureDocuments()) {
        const std::string flat = render(document.calls, OdtPackage::Flat);
        const std::vector<MasterPage> masters = masterPagesWithFurniture(flat);
        ASSERT_FALSE(masters.empty()) << document.name << flat;
        // Cut off at the body, because the paragraphs of headers and footers come earlier in a
        // flat document and would be counted too. The styles are cut off with them, so only the
        // text is of use here.
        const std::vector<OdfParagraph> body = paragraphsOf(flat.substr(flat.find("<office:body>")));
        ASSERT_EQ(body.size(), 2u) << document.name;
        EXPECT_EQ(readText(body[0].body), "Page one");
        EXPECT_EQ(readText(body[1].body), "Page two");
        const bool changes = std::string(document.name).find("changes") != std::string::npos;
        ASSERT_EQ(masters.size(), changes ? 2u : 1u) << document.name;
        for (std::size_t page = 0; page < 2; ++page) {
            // Where the furniture changes, each page has its own master page; otherwise both pages
            // are looked up in the only one.
            const MasterPage& master = masters[changes ? page : 0];
            const bool even = page == 1;
            // One left part is enough to switch both kinds to their left names on the even page. A
            // footer that is the same on both pages therefore still has to be written as
            // "style:footer-left" when just the header differs.
            const bool split = master.parts.count("style:header-left") + master.parts.count("style:footer-left") != 0;
            for (const char* kind : {"style:header", "style:footer"}) {
                const std::string name = std::string(kind) + (even && split ? "-left" : "");
                // One side is made a std::string so that the characters are compared and not the
                // pointers.
                const std::string expected = kind == std::string("style:header") ? document.headers[page] : document.footers[page];
                const auto found = master.parts.find(name);
                // A part that isn't written counts as empty, so a page without a header passes
                // whether the element is left out or has no text.
                EXPECT_EQ(found == master.parts.end() ? std::string() : linesOf(found->second), expected)
                    << document.name << " page " << page + 1 << " " << name;
            }
        }
        if (changes) {
            // The second page's first paragraph starts the second master page.
            const std::regex usesMaster("<style:style [^>]*style:master-page-name=\"" + masters[1].name +
                                        "\" style:name=\"([^\"]+)\"");
            std::smatch match;
            ASSERT_TRUE(std::regex_search(flat, match, usesMaster)) << flat;
            // The style found by its master page has to be the one the second paragraph uses; a
            // definition that nothing refers to wouldn't start the page.
            EXPECT_NE(body[1].body.find("text:style-name=\"" + std::string(match[1]) + "\""), std::string::npos);
        }
    }
    // The lines are aligned by their letters.
    const std::string flat = render(furnitureDocuments()[0].calls, OdtPackage::Flat);
    const MasterPage master = masterPagesWithFurniture(flat).at(0);
    // A header element refers to its styles by name but doesn't contain them. Everything before
    // the master styles is put in front of it, so that `paragraphsOf` finds the definitions and
    // the paragraph together.
    EXPECT_EQ(attribute(paragraphsOf(flat.substr(0, flat.find("<office:master-styles")) + master.parts.at("style:header")).at(0).style,
                        "fo:text-align"),
              "center");
}

// The value of attribute `name` in the start tag at `tag`; empty when absent.
std::string tagAttribute(const std::string& xml, std::size_t tag, const std::string& name) {
    const std::size_t end = xml.find('>', tag);
    // The leading blank keeps the name from matching the tail of a longer one. A hit beyond the
    // ">" belongs to a later tag and counts as absent. In a tag already cut off before its ">",
    // `end` is npos and every hit is accepted.
    const std::size_t at = xml.find(" " + name + "=\"", tag);
    if (at == std::string::npos || at > end) return {};
    // The 3 covers the leading blank, the equals sign and the opening quote. With the blank at 10
    // and "style:name" 10 long, the value starts at 23.
    const std::size_t value = at + name.size() + 3;
    return xml.substr(value, xml.find('"', value) - value);
}

// A body paragraph as a long document's reader meets it: its text, the
// header of the master page it starts (empty: none), whether it starts a
// page otherwise. Found with plain searches: the documents are long.
struct LongParagraph {
    // `startsMaster` holds the header's text and not the master page's name, so documents that
    // name their pages differently can still be compared.
    std::string text, startsMaster;
    bool breakBefore = false;
    bool operator==(const LongParagraph&) const = default;
};

// Takes the styles and the content apart, as the zipped package has them; for a flat document the
// caller passes the same string twice. An undefined paragraph style is a failure and ends the walk
// early with what was found so far.
std::vector<LongParagraph> longDocumentParagraphs(const std::string& styles, const std::string& content) {
    std::map<std::string, std::string> styleTags, masterHeaders;  // by name
    // The content comes second, so where both define a name its style replaces the one from the
    // styles.
    for (const std::string* xml : {&styles, &content})
        for (std::size_t at = xml->find("<style:style "); at != std::string::npos; at = xml->find("<style:style ", at + 1))
            styleTags[tagAttribute(*xml, at, "style:name")] = xml->substr(at, xml->find('>', at) - at);
    for (std::size_t at = styles.find("<style:master-page "); at != std::string::npos;
         at = styles.find("<style:master-page ", at + 1)) {
        const std::size_t end = styles.find("</style:master-page>", at);
        const std::size_t header = styles.find("<style:header>", at);
        // The header found may lie beyond this master page's end tag, or be npos when there is
        // none; only one before `end` belongs to this page.
        masterHeaders[tagAttribute(styles, at, "style:name")] =
            header < end ? readText(styles.substr(header, styles.find("</style:header>", header) - header)) : "";
    }
    std::vector<LongParagraph> paragraphs;
    const std::size_t body = content.find("<office:body>");
    // Starting from the body leaves out the paragraphs inside headers and footers.
    for (std::size_t at = content.find("<text:p ", body); at != std::string::npos; at = content.find("<text:p ", at + 1)) {
        const std::string name = tagAttribute(content, at, "text:style-name");
        const auto style = styleTags.find(name);
        if (style == styleTags.end()) {
            ADD_FAILURE() << "paragraph style " << name << " is not defined";
            return paragraphs;
        }
        LongParagraph paragraph;
        const std::size_t close = content.find('>', at);
        // A self-closing paragraph has no end tag of its own, and looking for one would take in
        // the text of the next, so its text is left empty.
        if (content[close - 1] != '/')
            paragraph.text = readText(content.substr(close + 1, content.find("</text:p>", close) - close - 1));
        const std::string master = tagAttribute(style->second, 0, "style:master-page-name");
        if (!master.empty()) {
            // Has to come before the lookup below, which would add an empty header for an unknown
            // name and hide the missing master page.
            EXPECT_EQ(masterHeaders.count(master), 1u) << "master page " << master;
            paragraph.startsMaster = masterHeaders[master];
        }
        // A paragraph style's properties follow its tag.
        const std::string* xml = content.find("style:name=\"" + name + "\"") != std::string::npos ? &content : &styles;
        const std::size_t defined = xml->find("style:name=\"" + name + "\"");
        // The search is held between this definition and its end tag, so a break in a neighbouring
        // style isn't taken for this one's.
        paragraph.breakBefore =
            xml->substr(defined, xml->find("</style:style>", defined) - defined).find("fo:break-before=\"page\"") !=
            std::string::npos;
        paragraphs.push_back(std::move(paragraph));
    }
    return paragraphs;
}

// A document longer than the renderer keeps in memory at once comes out as
// one document: every paragraph in its order, each defined style, master
// pages where the headers change after a page break (also where a page
// break falls where the renderer takes up the next part of the text), no
// page break where none was, whatever the package. Its text is past what
// the renderer keeps in memory before it goes to temporary files.
TEST(RenderersOdt, ALongDocumentIsOneDocument) {
    constexpr int kParagraphs = 9000;
    const std::string words = " of a paragraph long enough for the text to pass the bound";
    auto header = [](ScriptedFilter& f, const char* text) {
        f.chunkStart();
        f.commandLine("..HEAD1XC", SO_ALIGN_CENTRE, text);
        f.chunkStart();
    };
    auto pageBreak = [](ScriptedFilter& f) {
        f.pageLine();
        f.paragraphEnd();
    };
    // Paragraph number: what comes before it.
    const std::map<int, std::pair<bool, const char*>> before = {
        {1, {false, "First"}},  {2001, {true, "Second"}}, {3001, {true, nullptr}}, {3500, {true, "Third"}},
        {4001, {false, "Fourth"}}, {5000, {true, nullptr}}, {6001, {true, nullptr}}};
    auto calls = [&](ScriptedFilter& f) {
        f.chunkStart();
        for (int i = 1; i <= kParagraphs; ++i) {
            const auto found = before.find(i);
            if (found != before.end()) {
                if (found->second.first) pageBreak(f);
                if (found->second.second != nullptr) header(f, found->second.second);
            }
            f.line("Line " + std::to_string(i) + words);
        }
        f.end();
    };
    std::vector<LongParagraph> expected;
    for (int i = 1; i <= kParagraphs; ++i) {
        LongParagraph paragraph{"Line " + std::to_string(i) + words, "", false};
        if (i == 1) paragraph.startsMaster = "First";
        if (i == 2001) paragraph.startsMaster = "Second";
        if (i == 3500) paragraph.startsMaster = "Third";
        if (i == 5000) paragraph.startsMaster = "Fourth";  // the change before 4001 waits for a page break
        if (i == 3001 || i == 6001) paragraph.breakBefore = true;
        expected.push_back(paragraph);
    }
    const std::string flat = render(calls, OdtPackage::Flat);
    const std::vector<LongParagraph> fromFlat = longDocumentParagraphs(flat, flat);
    ASSERT_EQ(fromFlat.size(), expected.size());
    std::string inForce;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Starting a master page like the one in force is a page break.
        LongParagraph seen = fromFlat[i];
        if (i != 0 && seen.startsMaster == inForce) seen = {seen.text, "", true};
        if (!seen.startsMaster.empty()) inForce = seen.startsMaster;
        ASSERT_EQ(seen, expected[i]) << "paragraph " << i + 1;
    }
    ASSERT_GT(flat.size(), 1u << 20);
    const std::vector<Entry> entries = unzip(render(calls));
    EXPECT_EQ(longDocumentParagraphs(entryData(entries, "styles.xml"), entryData(entries, "content.xml")), fromFlat);
}

// A small document is put together in memory: it needs no temporary file.
// One past the memory bound needs them, and says so when TMPDIR has no room.
TEST(RenderersOdt, OnlyADocumentPastTheMemoryBoundNeedsATemporaryFile) {
    const char* was = std::getenv("TMPDIR");
    const std::string saved = was != nullptr ? was : "";
    ::setenv("TMPDIR", "/nonexistent/totalword-no-such-folder", 1);
    auto document = [](int paragraphs) {
        return [paragraphs](ScriptedFilter& f) {
            f.chunkStart();
            for (int i = 0; i < paragraphs; ++i) f.line("A line of a paragraph, number " + std::to_string(i));
            f.end();
        };
    };
    for (const char* format : {"odt", "fodt"}) {
        SCOPED_TRACE(format);
        std::ostringstream small;
        std::unique_ptr<Renderer> renderer = makeRenderer(format, small);
        ASSERT_NE(renderer, nullptr);
        feed(*renderer, document(200), {false, false});
        const std::string written = small.str();
        EXPECT_NE((std::string(format) == "odt" ? contentOf(written) : written).find("number 199"), std::string::npos);

        std::ostringstream large;
        renderer = makeRenderer(format, large);
        ASSERT_NE(renderer, nullptr);
        ScriptedFilter filter{*renderer};
        document(20000)(filter);
        EXPECT_FALSE(renderer->finish());
        EXPECT_NE(renderer->error().find("/nonexistent/totalword-no-such-folder"), std::string::npos)
            << renderer->error();
    }
    if (was != nullptr)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// The metadata name the program and the document's title (its file name).
TEST(RenderersOdt, MetadataNameTheGeneratorAndTheTitle) {
    auto calls = [](ScriptedFilter& f) {
        f.chunkStart();
        f.line("Hello");
        f.end();
    };
    for (const char* format : {"odt", "fodt"}) {
        // The title has markup characters and a byte that is not valid UTF-8. The byte is expected
        // as the replacement character, EF BF BD; it isn't translated from a DOS character as body
        // text is.
        const std::string out = renderToString(format, calls, {}, {}, "Q4 <report> & \xFF.tw");
        // A flat document has its metadata in the one file, so there the whole output is searched.
        const std::string meta = std::string(format) == "odt" ? entryData(unzip(out), "meta.xml") : out;
        EXPECT_NE(meta.find("<dc:title>Q4 &lt;report&gt; &amp; \xEF\xBF\xBD.tw</dc:title>"), std::string::npos)
            << format << meta;
        // The end tag is left out on purpose, so anything may follow the program's name.
        EXPECT_NE(meta.find("<meta:generator>totalword"), std::string::npos) << format << meta;
    }
}

TEST(RenderersOdt, WritesAFlatDocumentToo) {
    const std::string flat = render(
        [](ScriptedFilter& f) {
            f.chunkStart({1440, 1440, 1440, SO_ALIGN_LEFT, 240, 12, {}});
            f.text("Flat");
            f.paragraphEnd();
            f.end();
        },
        OdtPackage::Flat);
    // The blank after the root element's name tells it from longer names such as
    // "office:document-content", the root of a zipped content.xml.
    EXPECT_EQ(flat.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document ", 0), 0u);
    EXPECT_NE(flat.find("office:mimetype=\"application/vnd.oasis.opendocument.text\""), std::string::npos);
    const std::vector<OdfParagraph> ps = paragraphsOf(flat);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_EQ(readText(ps[0].body), "Flat");
    EXPECT_DOUBLE_EQ(attributePoints(ps[0].style, "fo:margin-left"), 72);
}

TEST(RenderersOdt, AnEmptyDocumentIsStillADocument) {
    // Not even a chunk is started, so the renderer has to produce its whole frame from the end
    // call alone.
    const std::string content = contentOf(render([](ScriptedFilter& f) { f.end(); }));
    // The tag is left open in the search, so it matches with attributes, self-closing or with an
    // end tag.
    EXPECT_NE(content.find("<office:text"), std::string::npos);
    EXPECT_TRUE(paragraphsOf(content).empty());
}

TEST(RenderersOdt, TheFactoryWritesThePackageToItsStream) {
    std::ostringstream out;
    std::unique_ptr<Renderer> renderer = makeRenderer("odt", out);
    // The script below dereferences the pointer, so a null one has to end the test here.
    ASSERT_NE(renderer, nullptr);
    ScriptedFilter f{*renderer};
    f.chunkStart();
    f.text("Streamed");
    f.paragraphEnd();
    EXPECT_TRUE(out.str().empty());  // nothing until the document ends
    f.end();
    // `finish` is asked after the script has ended the document and before the stream is read, so
    // a failure shows the renderer's own message and not a broken zip.
    ASSERT_TRUE(renderer->finish()) << renderer->error();
    EXPECT_EQ(readText(paragraphsOf(contentOf(out.str())).at(0).body), "Streamed");
}

}  // namespace
