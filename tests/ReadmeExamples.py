#!/usr/bin/env python3
"""Runs the examples of a Markdown file and compares what they print with
what the file shows, as docs/DEVELOPING.md describes them: in a ```console
block a line starting with "$ " is a command (continued on the next line after
a trailing backslash), and the lines up to the next command are what it prints
on standard output. "..." on a line of its own stands for any number of lines,
and within a line for any text: the parts that vary, or that are left out. A
command whose block shows nothing after it must succeed.

Each block runs in one shell, so that a "cd" or a variable holds for the
commands after it, in a folder of its own that holds the source folder's
entries as links: a picture an example saves lands there, as it would where
its user stands. Blocks run in the order of the file, so that a registration
holds for the examples after it, as the text says, until an example undoes it.

With --new-wine-prefix FOLDER the Windows examples run in a Wine prefix made
anew there, as a new user's is, and removed after (scripts/wine.sh and
scripts/probe.sh take it from TAMA_WINE_PREFIX).

Usage: ReadmeExamples.py [--new-wine-prefix FOLDER] SOURCE-FOLDER FILE...
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

ELIDED = "..."


def examples(path):
    """Yields (line number, [(command, [expected lines])]) for each console block."""
    with open(path, encoding="utf-8") as text:
        lines = text.read().split("\n")
    block = None
    for number, line in enumerate(lines, 1):
        if block is None:
            if line.strip() == "```console":
                block = (number, [])
            continue
        if line.strip() == "```":
            yield block
            block = None
        elif line.startswith("$ "):
            block[1].append([line[2:], []])
        elif block[1] and block[1][-1][0].endswith("\\") and not block[1][-1][1]:
            block[1][-1][0] += "\n" + line
        elif not block[1]:
            raise SystemExit(f"{path}:{number}: output before any command")
        else:
            block[1][-1][1].append(line)
    if block is not None:
        raise SystemExit(f"{path}:{block[0]}: the block does not end")


def pattern(expected):
    """The regular expression the lines make, "..." standing for what varies."""
    parts = []
    for line in expected:
        if line == ELIDED:
            parts.append(r"(?:[^\n]*\n)*?")
        else:
            parts.append(".*?".join(re.escape(piece) for piece in line.split(ELIDED)) + r"\n")
    return re.compile("".join(parts))


def run_block(shell_folder, commands, scratch):
    """Runs the commands in one shell; gives each one's output, errors and status."""
    script = ["cd " + shlex.quote(shell_folder)]
    for index, (command, _) in enumerate(commands):
        out = os.path.join(scratch, f"{index}.out")
        err = os.path.join(scratch, f"{index}.err")
        status = os.path.join(scratch, f"{index}.status")
        script.append(f"{{\n{command}\n}} >{shlex.quote(out)} 2>{shlex.quote(err)} </dev/null\n"
                      f"echo $? >{shlex.quote(status)}")
    subprocess.run(["bash", "-c", "\n".join(script)], check=False)
    results = []
    for index in range(len(commands)):
        def read(kind):
            with open(os.path.join(scratch, f"{index}.{kind}"), encoding="utf-8", errors="replace") as f:
                return f.read()
        results.append((read("out"), read("err"), int(read("status"))))
    return results


def main():
    arguments = sys.argv[1:]
    prefix = None
    if arguments[:1] == ["--new-wine-prefix"]:
        prefix = os.path.abspath(arguments[1])
        arguments = arguments[2:]
        shutil.rmtree(prefix, ignore_errors=True)
        os.environ["TAMA_WINE_PREFIX"] = prefix
    try:
        return check(os.path.abspath(arguments[0]), arguments[1:])
    finally:
        if prefix:
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix), check=False)
            shutil.rmtree(prefix, ignore_errors=True)
            if os.path.exists(prefix + ".lock"):
                os.remove(prefix + ".lock")


def check(source, paths):
    failures = 0
    checked = 0
    folder = tempfile.mkdtemp(prefix="examples-")
    try:
        for entry in os.listdir(source):
            if not entry.startswith(".git"):
                os.symlink(os.path.join(source, entry), os.path.join(folder, entry))
        scratch = tempfile.mkdtemp(prefix="example-output-")
        for path in paths:
            shown = os.path.relpath(path, source)
            for number, commands in examples(path):
                if not commands:
                    raise SystemExit(f"{shown}:{number}: a console block without a command")
                for (command, expected), (out, err, status) in zip(commands, run_block(folder, commands, scratch)):
                    checked += 1
                    if expected:
                        good = pattern(expected).fullmatch(out)
                    else:
                        good = status == 0 and not out
                    if good:
                        continue
                    failures += 1
                    print(f"{shown}:{number}: $ {command}")
                    print("  shows:")
                    print("".join(f"    {line}\n" for line in expected) or "    (nothing, and success)\n", end="")
                    print(f"  printed (exit status {status}):")
                    print("".join(f"    {line}\n" for line in out.splitlines()) or "    (nothing)\n", end="")
                    if err:
                        print("  on standard error:")
                        print("".join(f"    {line}\n" for line in err.splitlines()), end="")
        shutil.rmtree(scratch)
    finally:
        shutil.rmtree(folder)
    print(f"{checked} example commands, {failures} not as shown")
    return 1 if failures or not checked else 0


if __name__ == "__main__":
    sys.exit(main())
