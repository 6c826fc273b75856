#!/usr/bin/env bash
# The main job: sets up the machine, builds the Windows DLLs, and runs
# tamaro-probe from that build under Wine. Options go to the probe unchanged;
# a --plugin path is taken from where the script was called.
set -euo pipefail
here=$PWD
cd "$(dirname "$0")/.."
. scripts/packages.sh
tama_install_windows
cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null
arguments=()
while [ $# -gt 0 ]; do
    case $1 in
    --plugin)
        arguments+=("$1")
        shift
        [ $# -gt 0 ] && { arguments+=("$(cd "$here" && realpath -m -- "$1")"); shift; }
        ;;
    *)
        arguments+=("$1")
        shift
        ;;
    esac
done
cd build/windows/bin
exec ../../../cmake/wine-run "$PWD/../wine-prefix" tamaro-probe.exe "${arguments[@]}"
