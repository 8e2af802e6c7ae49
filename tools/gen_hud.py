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

and the map corner's, the pointers' and the weapon plate's (hud_elements_b
below): minimap_circle, minimap_triangle, minimap_point, hud_waypoint_3D
and its four edge arrows, hud_grenade_pointer and its arrow, hud_pod_bron.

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


# ---- The map corner, the pointers and the weapon plate --------------------------------------
# Each drawn in a colour of the HUD's over a flat texture: white where the
# drawing's own colour is to show, and a pure channel of its own for each
# waypoint arrow and pointer part, so that a probe tells them apart. Round
# and pointed shapes are opaque inside and clear outside.
WHITE = (255, 255, 255)
ARROWS = {"gora": (255, 0, 0), "prawo": (0, 255, 0), "dol": (0, 0, 255), "lewo": (255, 255, 0)}
GRENADE_ICON = (0, 255, 255)
GRENADE_ARROW = (255, 0, 255)


def shape(inside, colour):
    return [colour + (255,) if inside(x + 0.5, y + 0.5) else colour + (0,) for y in range(SIZE) for x in range(SIZE)]


def disc(x, y):
    return (x - SIZE / 2) ** 2 + (y - SIZE / 2) ** 2 <= (SIZE / 2) ** 2


def heading_mark(x, y):
    """A small triangle at the centre pointing up (the player's heading)."""
    top, base = SIZE / 2 - 4, SIZE / 2 + 4
    return top <= y <= base and abs(x - SIZE / 2) <= (y - top) / 2


def pointer_tip(x, y):
    """A triangle along the middle of the upper edge, pointing up."""
    return y <= 16 and abs(x - SIZE / 2) <= y


def hud_elements_b(root):
    textures = {
        "minimap_circle": shape(disc, WHITE),
        "minimap_triangle": shape(heading_mark, WHITE),
        "minimap_point": flat(SIZE, WHITE),
        "hud_waypoint_3D": flat(SIZE, WHITE),
        "hud_grenade_pointer": flat(SIZE, GRENADE_ICON),
        "hud_grenade_pointer_arrow": shape(pointer_tip, GRENADE_ARROW),
        "hud_pod_bron": flat(SIZE, WHITE),
    }
    textures.update({"hud_waypoint_" + name: flat(SIZE, colour) for name, colour in ARROWS.items()})
    for name, pixels in textures.items():
        write_tga(os.path.join(root, "textures", name + ".tga"), SIZE, pixels)


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data")
    write_tga(os.path.join(root, "textures", "hud_ekran_death.tga"), SIZE, flat(SIZE, DEATH_RED))
    write_tga(os.path.join(root, "textures", "hud_textframe.tga"), SIZE, text_frame())
    hud_elements_b(root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
