#!/usr/bin/env bash
# The lint gate: the sources as .clang-format lays them out, clang-tidy's
# checks (.clang-tidy) with no finding, and every file of both builds
# compiled with clang's -Wthread-safety (scripts/thread-safety.py).
#
#   scripts/lint.sh            every source of the project
#   scripts/lint.sh FILE ...   only these, as a change touched them
#
# Configures the native and windows presets where they are not yet, for
# their compile commands.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/packages.sh
tama_install clang-14 clang-format-14 clang-tidy-14 python3

if [ $# -gt 0 ]; then
    files=()
    for file in "$@"; do
        case "$file" in *.cpp | *.h) [ -f "$file" ] && files+=("$file") ;; esac
    done
else
    mapfile -t files < <(git ls-files '*.cpp' '*.h')
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "lint: no C++ files to check"
    exit 0
fi

for preset in native windows; do
    [ -f "build/$preset/compile_commands.json" ] || cmake --preset "$preset" >/dev/null
done

echo "lint: clang-format, ${#files[@]} files"
clang-format-14 --dry-run -Werror "${files[@]}"

# clang-tidy reads the sources the native build compiles; a header is
# checked through them. The compilers' own warnings are the builds' to give
# (-w), as clang words some of GCC's otherwise.
sources=()
for file in "${files[@]}"; do
    case "$file" in *.cpp) sources+=("$(realpath "$file")") ;; esac
done
if [ $# -eq 0 ]; then
    echo "lint: clang-tidy, the native build's sources"
    # The project's sources, and not GoogleTest's, which the build compiles too.
    folders=$(git ls-files '*.cpp' | cut -d/ -f1 | sort -u | paste -sd'|')
    run-clang-tidy-14 -quiet -extra-arg=-w -p build/native -j "$(nproc)" "$PWD/($folders)/" >build/clang-tidy.log 2>&1 ||
        { grep -v '^clang-tidy-14 ' build/clang-tidy.log >&2; exit 1; }
elif [ ${#sources[@]} -gt 0 ]; then
    native=$(python3 -c 'import json, sys; print("\n".join(e["file"] for e in json.load(open(sys.argv[1]))))' \
        build/native/compile_commands.json)
    built=()
    for source in "${sources[@]}"; do
        grep -qxF "$source" <<<"$native" && built+=("$source")
    done
    if [ ${#built[@]} -gt 0 ]; then
        echo "lint: clang-tidy, ${#built[@]} of the native build's sources"
        clang-tidy-14 --quiet --extra-arg=-w -p build/native "${built[@]}"
    fi
fi

echo "lint: clang's thread-safety analysis"
if [ $# -eq 0 ]; then
    python3 scripts/thread-safety.py
elif [ ${#sources[@]} -gt 0 ]; then
    python3 scripts/thread-safety.py "${sources[@]}"
fi
echo "lint: clean"
