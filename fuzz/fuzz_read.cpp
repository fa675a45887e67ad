// libFuzzer target over the whole read path: the filter's objects are linked
// in directly, the input is split into a host script and a document (see
// read_harness.h), and any broken host rule aborts the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "fuzz/read_harness.h"
#include "host/module.h"
#include "totalword/totalword.h"

namespace {

const totalword::host::Entries& LinkedEntries() {
    static const totalword::host::Entries entries = [] {
        totalword::host::Entries result;
        totalword::host::RoutineTable table{};
        result.getRtns = &KpGetRtns;
        std::string error;
        if (KP_LOW16(KpGetRtns(table.data(), KP_ROUTINE_TABLE_SIZE)) != KP_OK ||
            !totalword::host::EntriesFromTable(table, result, &error)) {
            std::fprintf(stderr, "the routine table is unusable: %s\n", error.c_str());
            __builtin_trap();
        }
        return result;
    }();
    return entries;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string violation =
        totalword::robustness::RunScriptedInput(LinkedEntries(), std::span<const std::uint8_t>(data, size));
    if (!violation.empty()) {
        std::fprintf(stderr, "host rule broken: %s\n", violation.c_str());
        __builtin_trap();
    }
    return 0;
}
