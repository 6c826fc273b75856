#!/usr/bin/env bash
# A user's run of scripts/probe.sh from a folder of their own: the picture
# they name lands there, as the kind its name says, and not in the build.
# Usage: ProbeScriptCheck.sh SOURCE-FOLDER BUILD-BIN-FOLDER
set -euo pipefail
source=$1
bin=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
rm -f "$bin/bars.jpg"
cd "$folder"
TAMA_NO_INSTALL=1 bash "$source/scripts/probe.sh" --snapshot bars.jpg --frame-size 2 >out.txt 2>err.txt ||
    { cat out.txt err.txt; echo "ProbeScriptCheck: the probe failed" >&2; exit 1; }
grep -qx 'snapshot: "bars.jpg", 176x144, frame 0' out.txt || { cat out.txt; exit 1; }
[ "$(head -c 3 bars.jpg | od -An -tx1 | tr -d ' ')" = ffd8ff ] || { echo "ProbeScriptCheck: bars.jpg is no JPEG" >&2; exit 1; }
[ ! -e "$bin/bars.jpg" ] || { echo "ProbeScriptCheck: the picture landed in the build" >&2; exit 1; }
echo "bars.jpg, a JPEG, in the folder the script was run from"
