#!/usr/bin/env python3
"""Draws the player's splash picture: a warm glow and a ring on near-black, 3840 x 2160 RGB.

Run from anywhere: python3 make_splash.py [output.png]. Uses only the standard library.
"""
import math
import struct
import sys
import zlib

W, H = 3840, 2160
BG = (8, 8, 10)
ACCENT = (242, 106, 33)


def pixel_row(y):
    cx, cy = W / 2, H / 2
    dy = y - cy
    row = bytearray(1 + 3 * W)  # filter byte 0, then RGB
    ring_r, ring_w = 360.0, 26.0
    for x in range(W):
        dx = x - cx
        d = math.sqrt(dx * dx + dy * dy)
        glow = math.exp(-(d / 900.0) ** 2) * 0.35
        edge = abs(d - ring_r) - ring_w / 2
        ring = 1.0 if edge <= 0 else max(0.0, 1.0 - edge / 2.0)
        # The ring's upper half only, like a canopy, with a short stem below its centre.
        if dy > 0:
            ring = 0.0
        stem = 0.0
        if 0 <= dy <= ring_r * 0.75 and abs(dx) <= ring_w / 2:
            stem = 1.0
        a = max(ring, stem)
        i = 1 + 3 * x
        for c in range(3):
            base = BG[c] + (ACCENT[c] - BG[c]) * glow
            v = base + (ACCENT[c] - base) * a
            row[i + c] = max(0, min(255, int(v + 0.5)))
    return bytes(row)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "Orvane_Splash.png"
    raw = b"".join(pixel_row(y) for y in range(H))
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9))
    png += chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
