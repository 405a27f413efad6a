#!/usr/bin/env python3
# Makes the folder camera's picture of the journeys: a simple street under a sky (one picture, so
# that every frame the camera gives is the same).
import struct, zlib

W, H = 640, 480

def png(path, pixel):
    rows = b"".join(b"\0" + bytes(c for x in range(W) for c in pixel(x, y)) for y in range(H))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))

def street(flip):
    def pixel(x, y):
        if flip:
            x = W - 1 - x
        if (x - 320) ** 2 + (y - 170) ** 2 < 70 ** 2:
            return (233, 69, 58)                       # the sun
        if 60 <= x < 200 and 230 <= y < 460:
            return (240, 240, 235)                     # a white house
        if 430 <= x < 560 and 180 <= y < 460:
            return (45, 58, 74)                        # a dark tower
        if y >= 400:
            return (90, 107, 90)                       # the street
        t = y / 400
        return (int(127 + 117 * t), int(179 + 46 * t), int(224 - 31 * t))  # the sky
    return pixel

png("street-1.png", street(False))
