#!/usr/bin/env bash
# Runs a Windows program under Wine in the Windows build's own prefix, the
# one scripts/probe.sh uses, in the folder it is called from: one of Wine's
# (regsvr32, reg) or of the build's. TAMA_WINE_PREFIX names another prefix,
# as both scripts take it.
# Usage: scripts/wine.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
root=$(cd -P "$(dirname "$0")/.." && pwd)
exec "$root/cmake/wine-run" "${TAMA_WINE_PREFIX:-$root/build/windows/wine-prefix}" "$@"
