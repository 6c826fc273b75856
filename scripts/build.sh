#!/usr/bin/env bash
# Builds the plug-in and the host's libraries natively.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
tama_install_native
cmake --preset native
cmake --build --preset native
