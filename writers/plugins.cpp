// Loading the writer plugins (writers/plugins.h): found in the host's
// library folders as the filter module is, loaded once, never unloaded (the
// writers they make have their code there).
#include "writers/plugins.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <mutex>
#include <ostream>
#include <system_error>

namespace totalword::writers {

namespace {

namespace fs = std::filesystem;

struct PluginState {
    bool tried = false;
    const TotalwordWriterPluginTable* table = nullptr;  // set once loaded
    std::string failure;                                // why it did not load
};

std::mutex gPluginsMutex;
std::function<std::vector<std::string>()> gFolders;
std::string gRefusal;  // not empty: no plugin is loaded, for this reason
std::array<PluginState, 2> gPlugins;

std::vector<std::string> Candidates(WriterPlugin plugin) {
    std::vector<std::string> folders = gFolders ? gFolders() : std::vector<std::string>();
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) folders.push_back(self.parent_path().string());
    std::vector<std::string> candidates;
    for (const std::string& folder : folders) {
        for (const fs::path& path : {fs::path(folder) / PluginFileName(plugin),
                                     fs::path(folder) / "totalword" / PluginFileName(plugin)}) {
            const std::string name = path.lexically_normal().string();
            bool seen = false;
            for (const std::string& c : candidates) seen = seen || c == name;
            if (!seen) candidates.push_back(name);
        }
    }
    return candidates;
}

// Called with gPluginsMutex held.
void Load(WriterPlugin plugin, PluginState& state) {
    state.tried = true;
    if (!gRefusal.empty()) {
        state.failure = gRefusal;
        return;
    }
    std::string firstReason;
    for (const std::string& candidate : Candidates(plugin)) {
        if (::access(candidate.c_str(), F_OK) != 0) continue;
        void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            if (firstReason.empty()) firstReason = ::dlerror();
            continue;
        }
        auto entry = reinterpret_cast<TotalwordWriterPluginEntry>(::dlsym(handle, TOTALWORD_WRITER_PLUGIN_ENTRY));
        const TotalwordWriterPluginTable* table = entry != nullptr ? entry() : nullptr;
        if (table == nullptr || std::string_view(table->build) != TOTALWORD_PLUGIN_BUILD) {
            if (firstReason.empty())
                firstReason = candidate + (table == nullptr ? " is not a writer plugin"
                                                            : " is of another build (" + std::string(table->build) + ")");
            ::dlclose(handle);
            continue;
        }
        state.table = table;  // the handle stays open for the process
        return;
    }
    state.failure = "cannot load the writer plugin " + std::string(PluginFileName(plugin)) +
                    " (looked beside the program and in the library folder's totalword/ folder)";
    if (!firstReason.empty()) state.failure += ": " + firstReason;
}

// A writer that writes nothing: its document fails with why the format's
// plugin is missing.
class UnavailableWriter final : public reader::DocumentSink {
public:
    explicit UnavailableWriter(std::string reason) : reason_(std::move(reason)) {}
    void paragraph(const reader::Paragraph&) override {}
    bool documentEnd(const reader::DocumentEnd&, std::string& error) override {
        error = reason_;
        return false;
    }

private:
    std::string reason_;
};

}  // namespace

std::string_view PluginFileName(WriterPlugin plugin) {
    return plugin == WriterPlugin::Odf ? "libtotalword-odf.so" : "libtotalword-pages.so";
}

void SetPluginFolders(std::function<std::vector<std::string>()> folders) {
    std::lock_guard lock(gPluginsMutex);
    gFolders = std::move(folders);
}

void RefusePlugins(std::string reason) {
    std::lock_guard lock(gPluginsMutex);
    gRefusal = std::move(reason);
}

bool LoadWriterPlugin(WriterPlugin plugin, std::string& error) {
    std::lock_guard lock(gPluginsMutex);
    PluginState& state = gPlugins[static_cast<std::size_t>(plugin)];
    if (!state.tried) Load(plugin, state);
    if (state.table == nullptr) error = state.failure;
    return state.table != nullptr;
}

std::unique_ptr<reader::DocumentSink> MakePluginWriter(WriterPlugin plugin, std::string_view format,
                                                       std::ostream& out, const WritingOptions& options) {
    std::string error;
    if (!LoadWriterPlugin(plugin, error)) return std::make_unique<UnavailableWriter>(error);
    const TotalwordWriterPluginTable& table = *gPlugins[static_cast<std::size_t>(plugin)].table;
    for (std::size_t i = 0; i < table.count; ++i) {
        if (table.writers[i].format == format) return table.writers[i].make(out, options);
    }
    return std::make_unique<UnavailableWriter>("the writer plugin " + std::string(PluginFileName(plugin)) +
                                               " does not write " + std::string(format));
}

}  // namespace totalword::writers
