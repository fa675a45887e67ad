// The writers of formats whose libraries are large (OpenDocument through
// libodfgen, librevenge and libzip; PDF and PNG pages through cairo and
// pango) live in loadable plugins of their own, so that a run writing text,
// HTML or Markdown never maps those libraries: the format table's rows for
// them name factories that load their plugin on first use. This is the one
// interface between the table and the plugins, built from the same sources
// in the same build.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reader/sink.h"
#include "writers/formats.h"

namespace totalword::writers {

// The plugins, each a file installed in the library folder's totalword/
// folder (in the build tree: linked beside each program that converts).
enum class WriterPlugin { Odf, Pages };

// The file name of a plugin, e.g. "libtotalword-odf.so".
std::string_view PluginFileName(WriterPlugin plugin);

// Where the plugins are looked for, in order, before the folder of the
// running program: the host's library folders (the command: its own folder,
// then the install's library folder; the conversion library: its own
// folder, then the install's). Each folder is looked at, then its totalword/
// folder. Set once, before the first conversion; asked for only when a
// plugin is first loaded (finding a program's own folder costs a look in
// /proc, more than a run of text spends on a small document's writing).
void SetPluginFolders(std::function<std::vector<std::string>()> folders);

// Makes every later load fail with reason: for a program that must never
// hold a plugin (one linked with its own copy of the C++ library).
void RefusePlugins(std::string reason);

// Loads plugin (once per process; it stays loaded). False with a one-line
// reason naming what was tried.
bool LoadWriterPlugin(WriterPlugin plugin, std::string& error);

// A writer of format made by its plugin, loaded now if it is not yet. When
// the plugin cannot be loaded, a writer that writes nothing and fails the
// document with the reason.
std::unique_ptr<reader::DocumentSink> MakePluginWriter(WriterPlugin plugin, std::string_view format,
                                                       std::ostream& out, const WritingOptions& options);

}  // namespace totalword::writers

// What a plugin exports: one C function by this name returning its table.
#define TOTALWORD_WRITER_PLUGIN_ENTRY "totalword_writer_plugin"

extern "C" {
// One format a plugin writes, and its factory (a writers::WriterMaker).
struct TotalwordPluginWriter {
    const char* format;
    totalword::writers::WriterMaker* make;
};
struct TotalwordWriterPluginTable {
    // The build the plugin comes from (TOTALWORD_PLUGIN_BUILD): the table
    // passes C++ objects, so a plugin is used only by the build it is of.
    const char* build;
    std::size_t count;
    const TotalwordPluginWriter* writers;
};
using TotalwordWriterPluginEntry = const TotalwordWriterPluginTable* (*)();
}
