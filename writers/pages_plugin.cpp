// The entry of the page writers' plugin (libtotalword-pages.so, PDF and PNG
// through cairo and pango): its table of formats and their factories, for
// writers/plugins.cpp.
#include "writers/plugins.h"

namespace totalword::writers {
WriterMaker MakePdfWriter, MakePngWriter;
}  // namespace totalword::writers

extern "C" __attribute__((visibility("default"))) const TotalwordWriterPluginTable* totalword_writer_plugin() {
    static const TotalwordPluginWriter writers[] = {
        {"pdf", &totalword::writers::MakePdfWriter},
        {"png", &totalword::writers::MakePngWriter},
    };
    static const TotalwordWriterPluginTable table{TOTALWORD_PLUGIN_BUILD, std::size(writers), writers};
    return &table;
}
