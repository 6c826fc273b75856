#!/usr/bin/env bash
# Runs a Windows program under Wine in the Windows build's own prefix, the
# one scripts/probe.sh uses, in the folder it is called from: one of Wine's
# (regsvr32, reg) or of the build's. TAMA_WINE_PREFIX names another prefix,
# as both scripts take it.
# Usage: scripts/wine.sh PROGRAM [ARGUMENTS...]
set -euo pipefail
root=$(cd -P "$(dirname "$0")/.." && pwd)
# Wine reads the command line and file names in the locale's character set.
# A caller whose locale names none (no LANG, as under sudo or cron, or C)
# has ASCII alone, in which the UTF-8 a shell passes for a name in another
# script is lost; the script reads such text as the UTF-8 it is. A locale
# with a character set of its own is left as it is.
if [ "$(locale charmap 2>/dev/null)" = ANSI_X3.4-1968 ]; then
    if [ -n "${LC_ALL-}" ]; then
        export LC_ALL=C.UTF-8
    else
        export LC_CTYPE=C.UTF-8
    fi
fi
exec "$root/cmake/wine-run" "${TAMA_WINE_PREFIX:-$root/build/windows/wine-prefix}" "$@"
