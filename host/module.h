// Loading the filter module the way a document-viewing host does: open the
// shared library, take KpGetRtns by name, and let it fill the routine table;
// the two section-data entry points, which are not in the table, are taken
// by name.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "totalword/totalword.h"

namespace totalword::host {

// The entry points of a loaded module, typed as the header declares them.
struct Entries {
    KpGetRtnsProc getRtns = nullptr;
    KpStreamOpenProc streamOpen = nullptr;
    KpStreamSectionProc streamSection = nullptr;
    KpStreamProc streamRead = nullptr;
    KpStreamProc streamTell = nullptr;
    KpStreamProc streamSeek = nullptr;
    KpGetInfoProc getInfo = nullptr;
    KpGetDataProc getData = nullptr;
    KpSetDataProc setData = nullptr;
    KpLocalUpProc localUp = nullptr;
    KpLocalDownProc localDown = nullptr;
    KpAllocProcProc allocProc = nullptr;
    KpFreeProcProc freeProc = nullptr;
    KpSetUserProc setUser = nullptr;
    KpSetSoRtnProc setSoRtn = nullptr;
    KpVoidProc streamClose = nullptr;
    KpVoidProc streamReadRecord = nullptr;
    KpVoidProc doSpecial = nullptr;
    KpVoidProc getSectionData = nullptr;
    KpVoidProc setSectionData = nullptr;
};

// The routine table as KpGetRtns filled it.
using RoutineTable = std::array<KpProc, KP_ROUTINE_TABLE_SIZE>;

// Turns the filled routine table into typed entry points. Fails (false, with
// the reason in *error) when a position that must hold an entry is empty or
// one of the two null positions is not.
bool EntriesFromTable(const RoutineTable& table, Entries& entries, std::string* error);

// The entry points of a filter linked into the program itself (a host built
// for a platform without loadable modules, such as WebAssembly), taken the
// way Module::load takes a loaded module's. Defined in linked_filter.cpp,
// which only a program linking the filter's objects builds
// (totalword_linked_filter).
bool LinkedEntries(Entries& entries, std::string* error = nullptr);

class Module {
public:
    // Loads the module at path. On failure returns null and, when error is
    // given, stores the reason there (the loader's own message included).
    static std::unique_ptr<Module> load(std::string_view path, std::string* error = nullptr);

    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    const Entries& entries() const { return entries_; }
    // The table exactly as KpGetRtns filled it at load time.
    const RoutineTable& table() const { return table_; }
    const std::string& path() const { return path_; }

    // The filter linked into the program (totalword_linked_filter), in the
    // shape of a loaded one: its path is kLinkedPath, it has no symbols.
    // Defined in linked_filter.cpp, like LinkedEntries.
    static std::unique_ptr<Module> linked(std::string* error = nullptr);
    static constexpr const char* kLinkedPath = "(linked filter)";

    // Any symbol of the module by name, or null (always for the linked filter).
    void* symbol(const char* name) const;

private:
    Module(void* handle, std::string path);

    void* handle_;
    std::string path_;
    RoutineTable table_{};
    Entries entries_{};
};

}  // namespace totalword::host
