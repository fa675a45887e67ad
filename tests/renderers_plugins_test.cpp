// The writers in plugins (writers/plugins.h): a run that writes only text,
// HTML or Markdown maps none of the OpenDocument or page libraries; the
// first document of a plugin's format loads that plugin and its libraries
// only, and writes the format.
#include <gtest/gtest.h>
#include <link.h>

#include <string>
#include <string_view>

#include "renderers_support.h"
#include "writers/plugins.h"

namespace {

using namespace totalword::writers::test_support;

// Whether a shared object whose file name contains part is mapped now.
bool Mapped(std::string_view part) {
    struct Search {
        std::string_view part;
        bool found = false;
    } search{part};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            if (info->dlpi_name != nullptr && std::string_view(info->dlpi_name).find(s->part) != std::string_view::npos)
                s->found = true;
            return 0;
        },
        &search);
    return search.found;
}

const Calls kHello = [](ScriptedFilter& f) {
    f.chunkStart();
    f.line("Hello");
    f.end();
};

// One test, in order: what is mapped depends on what the process did before.
TEST(RenderersPlugins, EachPluginAndItsLibrariesAreLoadedOnlyByTheFirstDocumentOfItsFormats) {
    for (const char* format : {"text", "html", "md"}) EXPECT_NE(renderToString(format, kHello, {}), "") << format;
    for (const char* library : {"libtotalword-odf", "libodfgen", "librevenge", "libzip", "libtotalword-pages",
                                "libcairo", "libpango"})
        EXPECT_FALSE(Mapped(library)) << library << " mapped by a run writing text";

    const std::string flat = renderToString("fodt", kHello, {});
    EXPECT_NE(flat.find("Hello"), std::string::npos);
    EXPECT_TRUE(Mapped("libtotalword-odf.so"));
    EXPECT_TRUE(Mapped("libodfgen"));
    EXPECT_FALSE(Mapped("libcairo")) << "the OpenDocument writers loaded the page libraries";

    const std::string pdf = renderToString("pdf", kHello, {});
    EXPECT_EQ(pdf.substr(0, 5), "%PDF-");
    EXPECT_TRUE(Mapped("libtotalword-pages.so"));
    EXPECT_TRUE(Mapped("libcairo"));
}

TEST(RenderersPlugins, EachFormatOfAPluginIsFoundInItsTable) {
    std::string error;
    EXPECT_TRUE(totalword::writers::LoadWriterPlugin(totalword::writers::WriterPlugin::Odf, error)) << error;
    EXPECT_TRUE(totalword::writers::LoadWriterPlugin(totalword::writers::WriterPlugin::Pages, error)) << error;
    EXPECT_EQ(renderToString("png", kHello, {}).substr(1, 3), "PNG");
    EXPECT_EQ(renderToString("odt", kHello, {}).substr(0, 2), "PK");
}

}  // namespace
