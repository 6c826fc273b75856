#!/usr/bin/env bash
# Runs each fuzz target for a bounded time (seconds, default 60) from its
# committed corpus, and fails on a finding. What a run finds that is merely
# new goes to build/fuzz/runs/, not into the corpus; an input that breaks a
# promise is kept there too, and belongs in fuzz/corpus/ with its fix.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
. scripts/packages.sh
tama_install_native
tama_install clang-14 libclang-rt-14-dev llvm-14
# The build's output goes to standard error, where a failed build says why.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz | sed -u '/^ninja: no work to do/d' >&2
for target in device_strings sequences arguments trace_logs; do
    run=build/fuzz/runs/$target
    rm -rf "$run"
    mkdir -p "$run/found" "$run/failing"
    if ! build/fuzz/bin/fuzz_$target -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$run/failing/" "$run/found" "fuzz/corpus/$target" >"$run/log" 2>&1; then
        echo "fuzz_$target: an input breaks a promise; it is in $run/failing:" >&2
        grep -E 'fuzz check failed|ERROR|SUMMARY|runtime error' "$run/log" | head -20 >&2
        exit 1
    fi
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log")
    coverage=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$run/log" | tail -1)
    echo "fuzz_$target: $executions executions in ${seconds} s, $coverage, no finding"
done
