#!/usr/bin/env python3
"""Draws the panels' shadows as nine-slice images (shell/assets/sombra-*.png).

A blurred box shadow repainted under a moving panel costs the shell most of
its drag frames; a pre-drawn image costs almost nothing. Each image is the
shadow of a square-cornered 200 x 200 box as CSS draws `box-shadow` layers
(offset, blur radius B = Gaussian of sigma B / 2, black at the layer's alpha,
earlier layers on top), with the box itself left clear. The style sheet
stretches its edges with `border-image`; the slice widths are how far the
shadow reaches past each side of the box.

    python3 scripts/draw-shadows.py     (rewrites the images)
"""
import math
import struct
import zlib
from pathlib import Path

OUT = Path(__file__).resolve().parent.parent / "shell" / "assets"
BOX = 200

# name: [(offset y, blur radius, alpha), ...] -- the style sheet's shadows.
SHADOWS = {
    "sombra-clara": [(16, 40, 0.12), (4, 8, 0.06)],
    "sombra-oscura": [(16, 40, 0.4), (4, 8, 0.2)],
    "sombra-arrastre": [(16, 40, 0.2)],
}


def reach(layers):
    """How far the shadow reaches past the box: top, side, bottom."""
    top = max(max(0, b - dy) for dy, b, _ in layers)
    side = max(b for _, b, _ in layers)
    bottom = max(b + dy for dy, b, _ in layers)
    return top, side, bottom


def cover(p, lo, hi, sigma):
    """Share of a Gaussian of sigma around p that falls in [lo, hi]."""
    s = sigma * math.sqrt(2)
    return 0.5 * (math.erf((hi - p) / s) - math.erf((lo - p) / s))


def draw(layers):
    top, side, bottom = reach(layers)
    w, h = side + BOX + side, top + BOX + bottom
    x0, y0 = side, top
    rows = []
    for y in range(h):
        row = bytearray(b"\x00")
        for x in range(w):
            px, py = x + 0.5, y + 0.5
            inside = x0 <= px < x0 + BOX and y0 <= py < y0 + BOX
            a = 0.0
            if not inside:
                for dy, b, alpha in reversed(layers):
                    sigma = b / 2
                    c = cover(px, x0, x0 + BOX, sigma) * cover(py, y0 + dy, y0 + dy + BOX, sigma)
                    la = alpha * c
                    a = la + a * (1 - la)
            row += bytes((0, 0, 0, round(a * 255)))
        rows.append(bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
    return png, (top, side, bottom)


if __name__ == "__main__":
    for name, layers in SHADOWS.items():
        png, (t, s, b) = draw(layers)
        (OUT / f"{name}.png").write_bytes(png)
        print(f"{name}.png: {len(png)} bytes, reaches {t} px up, {s} px to the sides, {b} px down")
