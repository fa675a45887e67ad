/*
 * Gets the entry points of a filter linked into the program by calling KpGetRtns directly, has
 * EntriesFromTable check and type the table, then adds the three named functions.
 */
#include "host/module.h"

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

}  // namespace totalword::host
