#!/usr/bin/env bash
# Makes the release a user carries to the host's PC: the Windows build's
# install set as build/windows/package/Tamaro-1-08-VERSION-win32.zip, with a
# SHA256SUMS beside it, and prints the zip's path and SHA-256.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
tama_install_windows
cmake --preset windows >/dev/null
cmake --build --preset windows 2>&1 | sed -u '/^ninja: no work to do/d' >&2
package=build/windows/package
rm -f "$package"/*.zip "$package"/SHA256SUMS
cpack --config build/windows/CPackConfig.cmake >/dev/null
zip=$(ls "$package"/*.zip)
(cd "$package" && sha256sum "$(basename "$zip")" > SHA256SUMS)
echo "$PWD/$zip"
cut -d' ' -f1 "$package/SHA256SUMS"
