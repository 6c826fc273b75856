#!/usr/bin/env python3
"""Compiles every file of the project's own targets with clang's
-Wthread-safety -Werror, as the native and Windows builds compile them, so that
a member read or written without the lock it is marked as guarded by fails.
Checks only; the builds' objects are GCC's.

    scripts/thread-safety.py [FILE ...]

With files, only those are checked. The native and windows presets must have
been configured (cmake --preset native; cmake --preset windows)."""

import functools
import json
import os
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
CLANG = "clang++-14"
MINGW = "i686-w64-mingw32"
CHECK = ["-fsyntax-only", "-Wthread-safety", "-Werror"]


@functools.lru_cache(maxsize=None)
def cxx_folders(compiler):
    """The C++ library's folders the build's compiler searches: MinGW's, of
    the thread model the build uses, which clang does not find by itself."""
    listed = subprocess.run([compiler, "-x", "c++", "-E", "-v", "-"], input="", capture_output=True, text=True).stderr
    searched = listed.split("#include <...> search starts here:")[1].split("End of search list.")[0]
    return [folder.strip() for folder in searched.splitlines() if "c++" in folder]


def clang_command(entry, windows):
    words = shlex.split(entry["command"])
    kept = []
    skip = False
    for word in words[1:]:
        if skip:
            skip = False
            continue
        if word in ("-o", "-MT", "-MF"):
            skip = True
            continue
        if word in ("-MD", "-c", "-fno-keep-inline-dllexport") or word == entry["file"]:
            continue
        # The builds' own warnings are GCC's, which clang words otherwise;
        # this check is of the locks alone.
        if word.startswith("-W"):
            continue
        kept.append(word)
    command = [CLANG]
    if windows:
        command += [f"--target={MINGW}", "-nostdinc++"]
        for folder in cxx_folders(words[0]):
            command += ["-isystem", folder]
    return command + kept + CHECK + [entry["file"]]


def entries(only):
    for preset, windows in (("native", False), ("windows", True)):
        database = ROOT / "build" / preset / "compile_commands.json"
        if not database.exists():
            sys.exit(f"thread-safety: {database} is missing; run cmake --preset {preset} first")
        for entry in json.loads(database.read_text()):
            # The project's own targets are the ones built with -Werror.
            if "-Werror" not in entry["command"] or not entry["file"].endswith(".cpp"):
                continue
            if only and Path(entry["file"]).resolve() not in only:
                continue
            yield preset, entry, clang_command(entry, windows)


def main():
    only = {Path(name).resolve() for name in sys.argv[1:]}
    jobs = list(entries(only))

    def run(job):
        preset, entry, command = job
        done = subprocess.run(command, cwd=entry["directory"], capture_output=True, text=True)
        return preset, entry["file"], done.returncode, done.stdout + done.stderr

    failed = 0
    with ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for preset, name, code, output in pool.map(run, jobs):
            if code != 0:
                failed += 1
                print(f"thread-safety: {preset}: {os.path.relpath(name, ROOT)}", file=sys.stderr)
                print(output, file=sys.stderr, end="")
    print(f"thread-safety: {len(jobs)} compilations, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
