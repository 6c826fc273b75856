#!/usr/bin/env bash
# Line coverage of the plug-in and the host layer by the native test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
tama_install_native
tama_install clang-14 llvm-14
rm -rf build/coverage/profiles
cmake --preset coverage >/dev/null
cmake --build --preset coverage >/dev/null
# Quiet while it passes; a failing test's output is shown, and ends the run.
if ! ctest --preset coverage >build/coverage/ctest.log 2>&1; then
    cat build/coverage/ctest.log >&2
    exit 1
fi
llvm-profdata-14 merge -sparse build/coverage/profiles/*.profraw -o build/coverage/tests.profdata
objects=()
for binary in build/coverage/bin/libKC*.so build/coverage/bin/*_tests build/coverage/bin/tamaro-probe; do
    objects+=(-object "$binary")
done
llvm-cov-14 report -instr-profile=build/coverage/tests.profdata build/coverage/bin/libTamaro-1-08.so "${objects[@]}" \
    "$PWD/plugin" "$PWD/cards" "$PWD/host"
