// The filter's entry points as the fuzz targets call them: its objects are
// linked into the target, so the routine table comes from KpGetRtns itself.
#pragma once

#include <cstdio>
#include <string>

#include "host/module.h"
#include "totalword/totalword.h"

namespace totalword::robustness {

inline const host::Entries& LinkedEntries() {
    static const host::Entries entries = [] {
        host::Entries result;
        host::RoutineTable table{};
        result.getRtns = &KpGetRtns;
        std::string error;
        if (KP_LOW16(KpGetRtns(table.data(), KP_ROUTINE_TABLE_SIZE)) != KP_OK ||
            !host::EntriesFromTable(table, result, &error)) {
            std::fprintf(stderr, "the routine table is unusable: %s\n", error.c_str());
            __builtin_trap();
        }
        return result;
    }();
    return entries;
}

}  // namespace totalword::robustness
