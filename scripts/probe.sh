#!/usr/bin/env bash
# The main job: sets up the machine, builds the Windows DLLs, and runs
# tamaro-probe from that build under Wine. Options go to the probe unchanged;
# a --plugin path is taken from where the script was called.
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
. scripts/packages.sh
tama_install_windows
# The build's progress goes to standard error, so that standard output is the
# probe's alone; the first build takes a minute or two.
[ -d build/windows ] || echo "Building the Windows DLLs in build/windows" >&2
cmake --preset windows >/dev/null
cmake --build --preset windows 2>&1 | sed -u '/^ninja: no work to do/d' >&2
from_here() { (cd "$here" && realpath -m -- "$1"); }
arguments=()
while [ $# -gt 0 ]; do
    case $1 in
    --plugin)
        arguments+=("$1")
        shift
        [ $# -gt 0 ] && { arguments+=("$(from_here "$1")"); shift; }
        ;;
    --plugin=*)
        arguments+=("--plugin=$(from_here "${1#--plugin=}")")
        shift
        ;;
    *)
        arguments+=("$1")
        shift
        ;;
    esac
done
cd build/windows/bin
exec ../../../cmake/wine-run "$PWD/../wine-prefix" tamaro-probe.exe "${arguments[@]}"
