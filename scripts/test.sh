#!/usr/bin/env bash
# Builds and runs the whole test suite: natively, as Windows programs under
# Wine, each fuzzer for a minute, and natively under ThreadSanitizer and the
# address, leak and undefined-behaviour sanitizers.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
tama_install_windows
for preset in native windows; do
    cmake --preset $preset
    cmake --build --preset $preset
    ctest --preset $preset --parallel "$(nproc)"
done
bash scripts/fuzz.sh 60
for preset in tsan sanitize; do
    cmake --preset $preset
    cmake --build --preset $preset
    ctest --preset $preset --parallel "$(nproc)"
done
