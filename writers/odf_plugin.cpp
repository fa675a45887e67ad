// The entry of the OpenDocument writers' plugin (libtotalword-odf.so): its
// table of formats and their factories, for writers/plugins.cpp.
#include "writers/plugins.h"

namespace totalword::writers {
WriterMaker MakeOdtWriter, MakeFodtWriter;
}  // namespace totalword::writers

extern "C" __attribute__((visibility("default"))) const TotalwordWriterPluginTable* totalword_writer_plugin() {
    static const TotalwordPluginWriter writers[] = {
        {"odt", &totalword::writers::MakeOdtWriter},
        {"fodt", &totalword::writers::MakeFodtWriter},
    };
    static const TotalwordWriterPluginTable table{TOTALWORD_PLUGIN_BUILD, std::size(writers), writers};
    return &table;
}
