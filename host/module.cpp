#include "host/module.h"

#include <dlfcn.h>

#include <cstdio>
#include <utility>

namespace totalword::host {

namespace {

// The cast checks nothing: Proc must be the routine's real signature, since calling through a
// mismatched function pointer type is undefined.
template <typename Proc>
Proc As(KpProc proc) {
    return reinterpret_cast<Proc>(proc);
}

// Reading dlerror also clears it, so the message can be fetched only once per failure.
std::string LoaderMessage() {
    const char* message = dlerror();
    return message != nullptr ? std::string(message) : std::string("unknown loader error");
}

void SetError(std::string* error, std::string text) {
    if (error != nullptr) {
        *error = std::move(text);
    }
}

}  // namespace

bool EntriesFromTable(const RoutineTable& table, Entries& entries, std::string* error) {
    // Indexed by table position; nullptr marks positions 15 and 16, which must stay empty.
    static constexpr const char* kNames[KP_ROUTINE_TABLE_SIZE] = {
        "KpStreamOpen", "KpStreamSection", "KpStreamRead", "KpStreamTell", "KpStreamSeek",
        "KpGetInfo",    "KpGetData",       "KpSetData",    "KpLocalUp",    "KpLocalDown",
        "KpAllocProc",  "KpFreeProc",      "KpSetUser",    "KpSetSoRtn",   "KpStreamClose",
        nullptr,        nullptr,           "KpStreamReadRecord", "KpDoSpecial"};
    for (std::size_t position = 0; position < table.size(); ++position) {
        const bool filled = table[position] != nullptr;
        const bool wanted = kNames[position] != nullptr;
        // A mismatch either way fails: null at position 2 gives "routine table position 2 is empty
        // (expected KpStreamRead)", and a pointer at 15 gives "routine table position 15 is not
        // null".
        if (filled != wanted) {
            char text[128];
            std::snprintf(text, sizeof text, "routine table position %zu %s", position,
                          wanted ? "is empty (expected " : "is not null");
            std::string message(text);
            if (wanted) {
                message += kNames[position];
                message += ')';
            }
            SetError(error, std::move(message));
            return false;
        }
    }
    // Assignment starts only after the whole table has passed, so a rejected table leaves entries
    // as it was.
    entries.streamOpen = As<KpStreamOpenProc>(table[KP_RTN_STREAM_OPEN]);
    entries.streamSection = As<KpStreamSectionProc>(table[KP_RTN_STREAM_SECTION]);
    entries.streamRead = As<KpStreamProc>(table[KP_RTN_STREAM_READ]);
    entries.streamTell = As<KpStreamProc>(table[KP_RTN_STREAM_TELL]);
    entries.streamSeek = As<KpStreamProc>(table[KP_RTN_STREAM_SEEK]);
    entries.getInfo = As<KpGetInfoProc>(table[KP_RTN_GET_INFO]);
    entries.getData = As<KpGetDataProc>(table[KP_RTN_GET_DATA]);
    entries.setData = As<KpSetDataProc>(table[KP_RTN_SET_DATA]);
    entries.localUp = As<KpLocalUpProc>(table[KP_RTN_LOCAL_UP]);
    entries.localDown = As<KpLocalDownProc>(table[KP_RTN_LOCAL_DOWN]);
    entries.allocProc = As<KpAllocProcProc>(table[KP_RTN_ALLOC_PROC]);
    entries.freeProc = As<KpFreeProcProc>(table[KP_RTN_FREE_PROC]);
    entries.setUser = As<KpSetUserProc>(table[KP_RTN_SET_USER]);
    entries.setSoRtn = As<KpSetSoRtnProc>(table[KP_RTN_SET_SO_RTN]);
    entries.streamClose = As<KpVoidProc>(table[KP_RTN_STREAM_CLOSE]);
    entries.streamReadRecord = As<KpVoidProc>(table[KP_RTN_STREAM_READ_RECORD]);
    entries.doSpecial = As<KpVoidProc>(table[KP_RTN_DO_SPECIAL]);
    return true;
}

std::unique_ptr<Module> Module::load(std::string_view path, std::string* error) {
    std::string file(path);
    // Drops any error left by an earlier loader call, so that LoaderMessage reports this one.
    dlerror();
    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call; RTLD_LOCAL keeps
    // the module's symbols from resolving references in libraries loaded afterwards.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        SetError(error, "cannot load " + file + ": " + LoaderMessage());
        return nullptr;
    }
    // From here the Module owns the handle, so each early return below closes the library through
    // the destructor. file is moved from, hence path_ in the later messages.
    std::unique_ptr<Module> module(new Module(handle, std::move(file)));

    auto required = [&](const char* name, void*& out) {
        dlerror();
        out = dlsym(handle, name);
        if (out == nullptr) {
            SetError(error, module->path_ + " does not export " + name + ": " + LoaderMessage());
            return false;
        }
        return true;
    };

    void* getRtns = nullptr;
    void* getSectionData = nullptr;
    void* setSectionData = nullptr;
    if (!required("KpGetRtns", getRtns) || !required("KpGetSectionData", getSectionData) ||
        !required("KpSetSectionData", setSectionData)) {
        return nullptr;
    }
    module->entries_.getRtns = reinterpret_cast<KpGetRtnsProc>(getRtns);
    module->entries_.getSectionData = reinterpret_cast<KpVoidProc>(getSectionData);
    module->entries_.setSectionData = reinterpret_cast<KpVoidProc>(setSectionData);

    // Only the low 16 bits of the result carry the status.
    if (KP_LOW16(module->entries_.getRtns(module->table_.data(), KP_ROUTINE_TABLE_SIZE)) != KP_OK) {
        SetError(error, module->path_ + ": KpGetRtns failed");
        return nullptr;
    }
    // Collected locally so that the module's path can be put in front.
    std::string reason;
    if (!EntriesFromTable(module->table_, module->entries_, &reason)) {
        SetError(error, module->path_ + ": " + reason);
        return nullptr;
    }
    return module;
}

Module::Module(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}

Module::~Module() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

void* Module::symbol(const char* name) const {
    // A null handle would ask the whole program (RTLD_DEFAULT).
    if (handle_ == nullptr) return nullptr;
    return dlsym(handle_, name);
}

}  // namespace totalword::host
