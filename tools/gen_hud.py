#!/usr/bin/env python3
"""Writes the HUD's full-screen pictures into the data directory:

  textures/hud_ekran_death.tga   the game-over screen: one flat deep red,
                                 a colour nothing in the demo worlds shows,
                                 so that a screenshot probe can tell the
                                 game-over picture from the world and from
                                 the black fade over it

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


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data")
    write_tga(os.path.join(root, "textures", "hud_ekran_death.tga"), SIZE, flat(SIZE, DEATH_RED))
    return 0


if __name__ == "__main__":
    sys.exit(main())
