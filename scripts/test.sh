#!/usr/bin/env bash
# Builds and runs the whole test suite: natively, as Windows programs under
# Wine (those with text in other scripts once more with the caller's locale
# unset), the lint gate (scripts/lint.sh), each fuzzer for a minute, and
# natively under ThreadSanitizer and the address, leak and undefined-behaviour
# sanitizers. A run leaves the clone's files as it found them.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
tama_install_windows
tama_install_tests
clone_before=$(git status --porcelain 2>/dev/null || true)
for preset in native windows; do
    cmake --preset $preset
    cmake --build --preset $preset
    ctest --preset $preset --parallel "$(nproc)"
done
env -u LANG -u LC_ALL -u LC_CTYPE -u LANGUAGE ctest --preset windows --parallel "$(nproc)" -L other-scripts
bash scripts/lint.sh
bash scripts/fuzz.sh 60
for preset in tsan sanitize; do
    cmake --preset $preset
    cmake --build --preset $preset
    ctest --preset $preset --parallel "$(nproc)"
done
clone_after=$(git status --porcelain 2>/dev/null || true)
if [ "$clone_after" != "$clone_before" ]; then
    echo "test.sh: the run left the clone changed:" >&2
    diff <(echo "$clone_before") <(echo "$clone_after") >&2 || true
    exit 1
fi
echo "test.sh: every suite passed in $SECONDS s"
