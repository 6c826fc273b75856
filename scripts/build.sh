#!/usr/bin/env bash
# Builds the plug-in and the host's libraries: the 32-bit Windows DLLs in
# build/windows/bin, and the native libraries in build/native/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
tama_install_windows
for preset in windows native; do
    cmake --preset $preset
    cmake --build --preset $preset
done
