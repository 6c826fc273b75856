#!/usr/bin/env bash
# The main job: sets up the machine, builds the Windows DLLs, and runs
# tamaro-probe from that build under Wine, in the folder the script was
# called from, so that every path given to it (--plugin, --snapshot) means
# what it means there. Options go to the probe unchanged. It runs in the
# build's own Wine prefix, or the one TAMA_WINE_PREFIX names.
set -euo pipefail
here=$PWD
root=$(cd -P "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/packages.sh
tama_install_windows
# The build's progress goes to standard error, so that standard output is the
# probe's alone; the first build takes a minute or two.
[ -d build/windows ] || echo "Building the Windows DLLs in build/windows" >&2
cmake --preset windows >/dev/null
cmake --build --preset windows 2>&1 | sed -u '/^ninja: no work to do/d' >&2
cd "$here"
exec "$root/scripts/wine.sh" "$root/build/windows/bin/tamaro-probe.exe" "$@"
