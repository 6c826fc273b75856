#!/usr/bin/env bash
# What the plug-in costs over the bare driver calls: each case through the
# plug-in and as its floor, median of nine on one pinned processor, with the
# ratio, the overhead in nanoseconds and the heap allocations per operation at
# the end; the JSON goes to build/native/bench.json.
# Then one registry read on the real registry under Wine. Options go to the
# benchmark program.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
tama_install_windows
for preset in native windows; do
    cmake --preset $preset >/dev/null
    cmake --build --preset $preset >/dev/null
done
# One processor, the last, so that the scheduler moving the run adds no noise.
pin=()
command -v taskset >/dev/null && pin=(taskset -c "$(($(nproc) - 1))")
"${pin[@]}" build/native/bin/tama_bench --benchmark_color=false --benchmark_min_time=0.5 --benchmark_repetitions=9 \
    --benchmark_report_aggregates_only=true --benchmark_out=build/native/bench.json \
    --benchmark_out_format=json "$@"
echo
echo "The real registry under Wine:"
cd build/windows/bin
../../../cmake/wine-run "$PWD/../wine-prefix" tama_registry_bench.exe
