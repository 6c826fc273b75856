#!/usr/bin/env python3
"""Checks tamaro-probe's pictures of frames from outside the program that made
them: runs the probe (under Wine, as given), then reads each PNG it says it
saved with a reader of its own and holds it to the simulated card's frame
model: the size the probe reports, at a middle row each pixel's colour that
of the bar the model puts there for that frame, and in the bottom eighth the
frame's number as the model writes it, 32 blocks white for 1 from the most
significant on the left, which a picture upside down does not show.

Usage: SnapshotCheck.py FOLDER PROGRAM [ARGUMENTS...]; the probe runs in FOLDER.
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from FrameModel import BARS, bars_differ, read_png, strip_number  # noqa: E402


def main():
    folder, command = sys.argv[1], sys.argv[2:]
    run = subprocess.run(command, cwd=folder, capture_output=True, text=True)
    print(run.stdout + run.stderr, end='')
    if run.returncode != 0:
        sys.exit(f'the probe exited with status {run.returncode}')
    shots = re.findall(r'^snapshot: "([^"]+)", (\d+)x(\d+), frame (\d+)$', run.stdout, re.M)
    if not shots:
        sys.exit('the probe saved no picture')
    for name, width, height, frame in shots:
        width, height, frame = int(width), int(height), int(frame)
        got_width, got_height, rows = read_png(f'{folder}/{name}')
        if (got_width, got_height) != (width, height):
            sys.exit(f'{name}: {got_width}x{got_height}, where the probe said {width}x{height}')
        wrong = bars_differ(rows[height // 2], width, frame)
        if wrong:
            x, pixel, bar = wrong
            sys.exit(f'{name}: at ({x}, {height // 2}) {pixel}, where frame {frame} has bar {bar} {BARS[bar]}')
        shown = strip_number(rows, width, height)
        if shown != frame % 2**32:
            sys.exit(f'{name}: the strip at the bottom shows {shown}, where the frame is {frame}')
        print(f'{name}: {width}x{height}, the bars and the number of frame {frame}')


main()
