#!/usr/bin/env bash
# Builds and runs the whole test suite: natively, as Windows programs under
# Wine, and natively under the sanitizers; then runs each fuzzer for a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
tama_install_windows
for preset in native windows sanitize; do
    cmake --preset $preset
    cmake --build --preset $preset
    ctest --preset $preset
done
bash scripts/fuzz.sh 60
