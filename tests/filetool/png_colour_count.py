#!/usr/bin/env python3
"""Counts the pixels of one colour in a PNG file (8-bit RGB or RGBA, not interlaced):

    png_colour_count.py FILE RRGGBB

prints the count."""
import struct
import sys
import zlib


def paeth(left, up, up_left):
    estimate = left + up - up_left
    distances = (abs(estimate - left), abs(estimate - up), abs(estimate - up_left))
    return (left, up, up_left)[distances.index(min(distances))]


def rows_of(path):
    with open(path, "rb") as png:
        data = png.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(path + ": not a PNG file")
    position, compressed = 8, b""
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        position += 12 + length
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        sys.exit(path + ": not an 8-bit RGB or RGBA picture")
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(compressed)
    previous = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        row = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = row[x - channels] if x >= channels else 0
            up_left = previous[x - channels] if x >= channels else 0
            up = previous[x]
            predictor = (0, left, up, (left + up) // 2, paeth(left, up, up_left))[kind]
            row[x] = (row[x] + predictor) & 0xFF
        yield row, channels
        previous = row


def main():
    target = bytes.fromhex(sys.argv[2])
    count = 0
    for row, channels in rows_of(sys.argv[1]):
        for x in range(0, len(row), channels):
            if row[x:x + 3] == target:
                count += 1
    print(count)


main()
