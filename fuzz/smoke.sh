#!/bin/sh
# A bounded run of the read-path fuzzer, for CI: writes the seed corpus,
# fuzzes for SECONDS (default 120) with FUZZ_JOBS processes (default 4) and
# fails when the fuzzer finds a crash, a leak, a hang or a broken host rule.
# The crashing input is left in BUILD_DIR/fuzz/smoke-artifacts.
# Usage: fuzz/smoke.sh BUILD_DIR [SECONDS]
set -eu
build=${1:?usage: fuzz/smoke.sh BUILD_DIR [SECONDS]}
seconds=${2:-120}
jobs=${FUZZ_JOBS:-4}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
fuzz="$build/fuzz/fuzz_read"
seeds="$build/fuzz/seeds"
corpus="$build/fuzz/smoke-corpus"
artifacts="$build/fuzz/smoke-artifacts"

if [ ! -x "$fuzz" ] || [ ! -x "$build/fuzz/fuzz_make_seeds" ]; then
    echo "smoke.sh: $fuzz is not built (configure with the fuzz preset and build fuzz_read fuzz_make_seeds)" >&2
    exit 2
fi
"$build/fuzz/fuzz_make_seeds" "$seeds" "$source_dir"
rm -rf "$corpus" "$artifacts"
mkdir -p "$corpus" "$artifacts"

status=0
"$fuzz" -fork="$jobs" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -dict="$here/totalword.dict" -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "$seeds" || status=$?
found=$(find "$artifacts" -type f | head -n 20)
if [ "$status" -ne 0 ] || [ -n "$found" ]; then
    echo "smoke.sh: the fuzzer failed (status $status); inputs:" >&2
    echo "$found" >&2
    exit 1
fi
echo "smoke.sh: no finding in ${seconds}s"
