#!/usr/bin/env python3
"""Writes the HUD's textures into the data directory:

  textures\\hud_textframe.tga   the frame of the task panel and the objective
                               list: a dark, half-clear field inside a light
                               border two texels wide, with a one-texel
                               shadow line inside it (64 x 64, stretched to
                               the box)

An optional argument names the data directory to write into (the
repository's data/ by default).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_textures import tga_bytes  # noqa: E402  (the TGA writer)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SIZE = 64
BORDER = (154, 234, 251, 255)  # the HUD's text colour
SHADOW = (20, 40, 46, 200)
FIELD = (8, 16, 20, 150)


def text_frame():
    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            edge = min(x, y, SIZE - 1 - x, SIZE - 1 - y)
            pixels.append(BORDER if edge < 2 else SHADOW if edge == 2 else FIELD)
    return tga_bytes(SIZE, pixels)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data")
    path = os.path.join(root, "textures", "hud_textframe.tga")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text_frame())
    return 0


if __name__ == "__main__":
    sys.exit(main())
