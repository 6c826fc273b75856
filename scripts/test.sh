#!/usr/bin/env bash
# Builds everything and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
tama_install_native
cmake --preset native
cmake --build --preset native
ctest --preset native
