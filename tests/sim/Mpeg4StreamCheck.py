#!/usr/bin/env python3
"""Decodes the MPEG-4 streams the Windows suite captured from the registered
Davuvuri card (probe_tests writes them beside itself) with Debian's ffmpeg, a
decoder that no one here wrote: no error, every frame the card's size, and
each frame's number in its strip, one after the other from 0.

Usage: Mpeg4StreamCheck.py FOLDER STREAM:WIDTHxHEIGHT...
"""
import os
import subprocess
import sys


def strip_number(luma, width, height):
    """The 32 blocks of the strip, read at their middles, the leftmost the
    most significant."""
    y = height - 1 - height // 16
    number = 0
    for block in range(32):
        x = (2 * block + 1) * width // 64
        number = number << 1 | (1 if luma[y * width + x] > 128 else 0)
    return number


def main():
    folder = sys.argv[1]
    for stream in sys.argv[2:]:
        name, size = stream.split(':')
        width, height = (int(side) for side in size.split('x'))
        path = os.path.join(folder, name)
        run = subprocess.run(['ffmpeg', '-nostdin', '-v', 'error', '-threads', '1', '-f', 'm4v', '-i', path,
                              '-f', 'rawvideo', '-pix_fmt', 'yuv420p', '-'], capture_output=True)
        if run.returncode != 0 or run.stderr:
            sys.exit(f'{name}: ffmpeg said {run.returncode}: {run.stderr.decode(errors="replace")}')
        frame = width * height * 3 // 2
        frames = len(run.stdout) // frame
        if frames < 20 or len(run.stdout) % frame:
            sys.exit(f'{name}: {len(run.stdout)} bytes of {width}x{height} frames')
        numbers = [strip_number(run.stdout[k * frame:k * frame + width * height], width, height) for k in range(frames)]
        if numbers != list(range(frames)):
            sys.exit(f'{name}: the strips read {numbers}')
        print(f'{name}: {frames} frames of {width}x{height}, decoded with no error, numbered 0 to {frames - 1}')


main()
