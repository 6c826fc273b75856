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
import re
import struct
import subprocess
import sys
import zlib

# The model's eight bars, white to black as a test card has them, in RGB.
BARS = [(255, 255, 255), (255, 255, 0), (0, 255, 255), (0, 255, 0),
        (255, 0, 255), (255, 0, 0), (0, 0, 255), (0, 0, 0)]


def read_png(path):
    """The picture's width, height and rows of (r, g, b) pixels."""
    with open(path, 'rb') as file:
        data = file.read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError(f'{path}: not a PNG')
    at, idat, header = 8, b'', None
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack('>I', data[at + 8 + length:at + 12 + length])[0]:
            raise ValueError(f'{path}: a {kind} chunk fails its CRC')
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f'{path}: depth {depth}, colour type {colour}, interlace {interlace}')
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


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
        shift = frame * 4 % width
        for x, pixel in enumerate(rows[height // 2]):
            bar = (x + width - shift) % width * 8 // width
            if pixel != BARS[bar]:
                sys.exit(f'{name}: at ({x}, {height // 2}) {pixel}, where frame {frame} has bar {bar} {BARS[bar]}')
        strip = rows[height - 1 - height // 16]
        shown = 0
        for block in range(32):
            shown = shown << 1 | (strip[(2 * block + 1) * width // 64][1] > 128)
        if shown != frame % 2**32:
            sys.exit(f'{name}: the strip at the bottom shows {shown}, where the frame is {frame}')
        print(f'{name}: {width}x{height}, the bars and the number of frame {frame}')


main()
