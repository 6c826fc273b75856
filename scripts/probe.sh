#!/usr/bin/env bash
# The main job: sets up the machine, builds the Windows DLLs, and runs
# tamaro-probe from that build under Wine. Options go to the probe; without
# any, it applies a compressed record to the simulated Davuvuri card.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
tama_install_windows
cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null
[ $# -gt 0 ] || set -- --compressed
cd build/windows/bin
exec ../../../cmake/wine-run "$PWD/../wine-prefix" tamaro-probe.exe "$@"
