#!/bin/sh
# A bounded run of the fuzzers, for CI: writes the seed corpus, then fuzzes
# the read path for half of SECONDS (default 120 in all: fuzz_read, and
# fuzz_read_bound, the filter as the project's hosts link it, a quarter
# each), and the writers (fuzz_render, then the OpenDocument ones,
# fuzz_render_odf) for a quarter each, with FUZZ_JOBS processes (default
# 4), and fails when any finds a crash, a leak, a hang or a broken rule.
# The input is left in BUILD_DIR/fuzz/smoke-artifacts/TARGET.
# Usage: fuzz/smoke.sh BUILD_DIR [SECONDS]
set -eu
build=${1:?usage: fuzz/smoke.sh BUILD_DIR [SECONDS]}
seconds=${2:-120}
jobs=${FUZZ_JOBS:-4}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
seeds="$build/fuzz/seeds"
# The font libraries the page writers draw with keep caches for the life of
# the process, which LeakSanitizer would take for leaks (the tests' list).
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$source_dir/tests/lsan.supp:print_suppressions=0}"

for target in fuzz_read fuzz_read_bound fuzz_render fuzz_render_odf fuzz_make_seeds; do
    if [ ! -x "$build/fuzz/$target" ]; then
        echo "smoke.sh: $build/fuzz/$target is not built (configure with the fuzz preset and build fuzz_read fuzz_read_bound fuzz_render fuzz_render_odf fuzz_make_seeds)" >&2
        exit 2
    fi
done
"$build/fuzz/fuzz_make_seeds" "$seeds" "$source_dir"

# The writers' targets share the second half (and the odd seconds): all
# read the same corpus, and the total stays SECONDS.
first=$((seconds / 2))
second=$(((seconds - first) / 2))
third=$((seconds - first - second))
bound=$((first / 2))
failed=0
for run in "fuzz_read $((first - bound))" "fuzz_read_bound $bound" "fuzz_render $second" "fuzz_render_odf $third"; do
    set -- $run
    target=$1
    corpus="$build/fuzz/smoke-corpus/$target"
    artifacts="$build/fuzz/smoke-artifacts/$target"
    rm -rf "$corpus" "$artifacts"
    mkdir -p "$corpus" "$artifacts"
    status=0
    "$build/fuzz/$target" -fork="$jobs" -max_total_time="$2" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
        -dict="$here/totalword.dict" -print_final_stats=1 -artifact_prefix="$artifacts/" \
        "$corpus" "$seeds" || status=$?
    found=$(find "$artifacts" -type f | head -n 20)
    if [ "$status" -ne 0 ] || [ -n "$found" ]; then
        echo "smoke.sh: $target failed (status $status); inputs:" >&2
        echo "$found" >&2
        failed=1
    else
        echo "smoke.sh: $target found nothing in ${2}s"
    fi
done
exit "$failed"
