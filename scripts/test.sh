#!/usr/bin/env bash
# Builds both builds and runs the whole test suite: natively, and as Windows
# programs under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
tama_install_windows
for preset in native windows; do
    cmake --preset $preset
    cmake --build --preset $preset
    ctest --preset $preset
done
