// libFuzzer target over the whole read path: the filter's objects are linked
// in directly, the input is split into a host script and a document (see
// read_harness.h), and any broken host rule aborts the run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "fuzz/linked_entries.h"
#include "fuzz/read_harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace totalword::robustness;
    const std::string violation = RunScriptedInput(LinkedEntries(), std::span<const std::uint8_t>(data, size));
    if (!violation.empty()) {
        std::fprintf(stderr, "host rule broken: %s\n", violation.c_str());
        __builtin_trap();
    }
    return 0;
}
