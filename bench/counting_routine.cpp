// A character routine that only counts, in a loaded object of its own: the
// far floor of bench/filter_bench reaches it from the benchmark program the
// way the loaded filter reaches a host's routines, across loaded objects
// (an indirect call to a far address costs more than a near one on some
// processors).
#include <cstdint>

namespace {
std::uint64_t counted = 0;
}  // namespace

extern "C" __attribute__((visibility("default"))) std::uint32_t TotalwordBenchCount(std::uint32_t, std::uint32_t,
                                                                                   std::uint32_t) {
    return static_cast<std::uint32_t>(++counted);
}
