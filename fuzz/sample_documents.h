// The host scripts the seed corpus reads every document under. The
// documents themselves come from the shared builder,
// tests/support/documents.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/documents.h"

namespace totalword::robustness {

// The host scripts every seed document is read under (flags and steps as
// read_harness.h describes them).
struct SeedScript {
    std::uint8_t flags;
    std::vector<std::uint8_t> steps;
};

inline std::vector<SeedScript> SeedScripts() {
    return {
        {0x00, {}},                                                      // read through, never stop
        {0x01, {}},                                                      // one chunk per break
        {0x03, {}},                                                      // the same, against a second read size
        {0x15, {0x01, 0x00, 0x05, 0x00, 0x00, 0x02, 0x06, 0x00, 0x0a}},  // saves and restores, 133-byte reads
        {0x05, {0x07, 0x00, 0x03, 0x01, 0x00, 0x02}},                    // host faults, 1-byte reads
        {0x02, {0xf1, 0x10, 0x21, 0x00, 0xf2}},                          // stops further into the chunk
    };
}

}  // namespace totalword::robustness
