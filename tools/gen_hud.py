#!/usr/bin/env python3
"""Writes the HUD's pictures into the data directory:

  textures/hud_ekran_death.tga   the game-over screen: one flat deep red,
                                 a colour nothing in the demo worlds shows,
                                 so that a screenshot probe can tell the
                                 game-over picture from the world and from
                                 the black fade over it
  textures/hud_textframe.tga     the frame of the task panel and the
                                 objective list: a dark, half-clear field
                                 inside a light border two texels wide, with
                                 a one-texel shadow line inside it (stretched
                                 to the box)

Stretched over the whole screen, one colour keeps its value at every pixel
whatever the screen size. The TGA writer is gen_textures.py's.

    python3 tools/gen_hud.py [data-directory]
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_textures import flat, write_tga  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEATH_RED = (152, 16, 40)
SIZE = 64
FRAME_BORDER = (154, 234, 251, 255)  # the HUD's text colour
FRAME_SHADOW = (20, 40, 46, 200)
FRAME_FIELD = (8, 16, 20, 150)


def text_frame():
    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            edge = min(x, y, SIZE - 1 - x, SIZE - 1 - y)
            pixels.append(FRAME_BORDER if edge < 2 else FRAME_SHADOW if edge == 2 else FRAME_FIELD)
    return pixels


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data")
    write_tga(os.path.join(root, "textures", "hud_ekran_death.tga"), SIZE, flat(SIZE, DEATH_RED))
    write_tga(os.path.join(root, "textures", "hud_textframe.tga"), SIZE, text_frame())
    return 0


if __name__ == "__main__":
    sys.exit(main())
