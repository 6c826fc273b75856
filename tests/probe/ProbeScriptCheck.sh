#!/usr/bin/env bash
# A user's run of scripts/probe.sh from a folder of their own: the picture
# they name lands there, as the kind its name says, and not in the build.
# Names in another script reach the probe from a caller without a locale
# (no LANG, as under sudo or cron): through the script as typed, and through
# plain Wine not, with the reason said.
# Usage: ProbeScriptCheck.sh SOURCE-FOLDER BUILD-BIN-FOLDER WINE-PREFIX
set -euo pipefail
source=$1
bin=$2
prefix=$3
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
fail() {
    echo "ProbeScriptCheck: $*" >&2
    exit 1
}
rm -f "$bin/bars.jpg"
cd "$folder"
TAMA_NO_INSTALL=1 bash "$source/scripts/probe.sh" --snapshot bars.jpg --frame-size 2 >out.txt 2>err.txt ||
    { cat out.txt err.txt; fail "the probe failed"; }
grep -qx 'snapshot: "bars.jpg", 176x144, frame 0' out.txt || { cat out.txt; exit 1; }
[ "$(head -c 3 bars.jpg | od -An -tx1 | tr -d ' ')" = ffd8ff ] || fail "bars.jpg is no JPEG"
[ ! -e "$bin/bars.jpg" ] || fail "the picture landed in the build"
echo "bars.jpg, a JPEG, in the folder the script was run from"

without_locale=(env -u LANG -u LC_ALL -u LC_CTYPE -u LANGUAGE TAMA_NO_INSTALL=1)
printf '2026-12-25 06:57:25.962 [316:320] filter.QueryInterface(ICaptureCardControl)\r\n' >журнал.log
"${without_locale[@]}" bash "$source/scripts/probe.sh" --read-trace журнал.log >out.txt 2>err.txt ||
    { cat out.txt err.txt; fail "without a locale the script's probe failed"; }
grep -qx 'result: the card reported no failure' out.txt || { cat out.txt err.txt; fail "журнал.log was not read"; }
"${without_locale[@]}" bash "$source/scripts/probe.sh" --snapshot 'кадр 1.png' --frame-size 2 >out.txt 2>err.txt ||
    { cat out.txt err.txt; fail "without a locale the script's probe failed"; }
[ -s 'кадр 1.png' ] || fail "without a locale no 'кадр 1.png' was saved"
echo "without a locale, the script's probe reads журнал.log and saves 'кадр 1.png'"

status=0
(cd "$bin" && "${without_locale[@]}" "$source/cmake/wine-run" "$prefix" tamaro-probe.exe --read-trace \
    "$folder/журнал.log") >out.txt 2>err.txt || status=$?
[ "$status" -eq 1 ] || { cat out.txt err.txt; fail "plain Wine without a locale read журнал.log (status $status)"; }
grep -q '^tamaro-probe: cannot read the trace log ".*": under Wine, in the POSIX locale (LC_ALL, LC_CTYPE and LANG unset), file names and the command line pass between Linux and Windows in ASCII alone, so a name in another script is lost on the way; run it in a UTF-8 locale, as LC_ALL=C.UTF-8$' err.txt ||
    { cat err.txt; fail "plain Wine without a locale did not say why журнал.log is not read"; }
echo "under plain Wine without a locale the probe says why it cannot read журнал.log"
