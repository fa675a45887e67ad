// The filter linked into the program instead of loaded: its entry points
// (LinkedEntries, Module::linked), and the text runs its objects hand over
// whole (built with TOTALWORD_BOUND_TEXT_RUNS, src/filter/bound_text_runs.h).
// A run whose routine is the reader's goes straight into the reader's run;
// any other routine is called once per byte, as the loaded module calls it.
#include "filter/bound_text_runs.h"
#include "host/dispatch.h"
#include "host/module.h"
#include "reader/reader.h"

namespace totalword {

const std::uint8_t* EmitBoundWindowText(SoEmitCharProc routine, const std::uint8_t* begin, const std::uint8_t* end,
                                        std::uint32_t user1, std::uint32_t user2) {
    if (routine == reader::Reader::kTextRoutine) {
        // What the reader's routine does per byte (host::detail::SinkRoutine):
        // the dispatch counts and watches the character, the reader takes it.
        host::Dispatch& dispatch = host::Dispatch::FromUserWords(user1, user2);
        const std::uint8_t* stop = static_cast<reader::Reader*>(dispatch.sinkContext())->putWindowText(begin, end);
        dispatch.counting().text(static_cast<std::size_t>(stop - begin));
        dispatch.paragraphs().characters(begin, stop);
        return stop;
    }
    const std::uint8_t* p = begin;
    for (; *p >= 32; ++p) routine(*p, user1, user2);
    return p;
}

}  // namespace totalword

namespace totalword::host {

bool LinkedEntries(Entries& entries, std::string* error) {
    RoutineTable table{};
    if ((KpGetRtns(table.data(), KP_ROUTINE_TABLE_SIZE) & 0xFFFFu) != 0) {
        if (error != nullptr) *error = "KpGetRtns failed";
        return false;
    }
    if (!EntriesFromTable(table, entries, error)) return false;
    entries.getRtns = &KpGetRtns;
    entries.getSectionData = &KpGetSectionData;
    entries.setSectionData = &KpSetSectionData;
    return true;
}

std::unique_ptr<Module> Module::linked(std::string* error) {
    std::unique_ptr<Module> module(new Module(nullptr, kLinkedPath));
    if (KP_LOW16(KpGetRtns(module->table_.data(), KP_ROUTINE_TABLE_SIZE)) != KP_OK) {
        if (error != nullptr) *error = "the linked filter: KpGetRtns failed";
        return nullptr;
    }
    if (!LinkedEntries(module->entries_, error)) return nullptr;
    return module;
}

}  // namespace totalword::host
