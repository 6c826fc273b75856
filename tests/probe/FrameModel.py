"""The simulated card's frames as a reader outside the program sees them: the
model's eight bars, which move four pixels a frame, and the frame's number
in the bottom sixteenth, 32 blocks white for 1 from the most significant on
the left; and PNG files read with a reader of its own.
"""
import struct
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



def bars_differ(row, width, frame):
    """The first (x, pixel, bar) of a middle row where frame's bars are not, or None."""
    shift = frame * 4 % width
    for x, pixel in enumerate(row[:width]):
        bar = (x + width - shift) % width * 8 // width
        if pixel != BARS[bar]:
            return x, pixel, bar
    return None


def strip_number(rows, width, height):
    """The frame number the strip at the bottom of a frame shows."""
    strip = rows[height - 1 - height // 16]
    shown = 0
    for block in range(32):
        shown = shown << 1 | (strip[(2 * block + 1) * width // 64][1] > 128)
    return shown
