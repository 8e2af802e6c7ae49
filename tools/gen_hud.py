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
and its four edge arrows, hud_grenade_pointer and its arrow, hud_pod_bron;
and the aim and view pictures (aim_pictures below): the crosshair, the
scopes with their colouring pictures, the binoculars and their compass
strip, the hit indicator, the seven blood screens and the black beside a
scope.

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


def in_disc(x, y):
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
        "minimap_circle": shape(in_disc, WHITE),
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
# ---- Aim and view pictures ------------------------------------------------------------------------
# Flat colours a screenshot probe can find; a clear texel (alpha 0) lets the
# world show through. The sets are sniper, machine pistol, grenade launcher.
SCOPE_RING = {"sniper": (96, 24, 24), "mp": (24, 96, 24), "glauncher": (24, 24, 96)}
# The colouring pass adds its colour times itself (source colour blending):
# 160 adds 100.
SCOPE_COLOURING = {"sniper": (0, 160, 0), "mp": (0, 0, 160), "glauncher": (160, 0, 0)}
SCOPE_CLEAR_RADIUS = 0.45  # of the side, about the centre
BINOCULAR_EDGE = (70, 50, 30)
# The compass strip: clear but for two-texel marks centred on these u. Few
# rows, as the strip is drawn only 48 units high: a taller picture would be
# drawn from a blurred smaller level.
COMPASS_MARKS = (0.25, 0.5, 0.75)
COMPASS_SIZE = 16
BLOOD = [(110 + 20 * i, 0, 0) for i in range(7)]  # screen i covers band i of 7 from the top
HIT_SIZE = 128


def disc(size, radius, inside, outside):
    """inside within radius (a share of the side) of the centre, outside elsewhere."""
    c = (size - 1) / 2.0
    return [inside if ((x - c) ** 2 + (y - c) ** 2) ** 0.5 <= radius * size else outside
            for y in range(size) for x in range(size)]


def compass():
    marked = set()
    for u in COMPASS_MARKS:
        marked |= {int(u * COMPASS_SIZE) - 1, int(u * COMPASS_SIZE)}
    return [(255, 255, 255, 255) if x in marked else (0, 0, 0, 0)
            for y in range(COMPASS_SIZE) for x in range(COMPASS_SIZE)]


def blood(i):
    return [BLOOD[i] + (255,) if y * 7 // SIZE == i else (0, 0, 0, 0) for y in range(SIZE) for x in range(SIZE)]


def hit_indicator():
    """A bar at the top middle: turned towards a hit's source it points there."""
    return [(255, 255, 255, 255) if 56 <= x < 72 and y < 32 else (0, 0, 0, 0)
            for y in range(HIT_SIZE) for x in range(HIT_SIZE)]


def aim_pictures(root):
    tex = os.path.join(root, "textures")
    write_tga(os.path.join(tex, "hud_crosshair.tga"), SIZE, flat(SIZE, (255, 255, 255)))
    write_tga(os.path.join(tex, "menu_black.tga"), SIZE, flat(SIZE, (0, 0, 0)))
    for name, ring in SCOPE_RING.items():
        write_tga(os.path.join(tex, "hud_celownik_%s.tga" % name), SIZE,
                  disc(SIZE, SCOPE_CLEAR_RADIUS, (0, 0, 0, 0), ring + (255,)))
        write_tga(os.path.join(tex, "hud_celownik_%s_kolor.tga" % name), SIZE, flat(SIZE, SCOPE_COLOURING[name]))
    write_tga(os.path.join(tex, "hud_binocular.tga"), SIZE, disc(SIZE, 0.5, (0, 0, 0, 0), BINOCULAR_EDGE + (255,)))
    write_tga(os.path.join(tex, "hud_kompas.tga"), COMPASS_SIZE, compass())
    for i in range(7):
        write_tga(os.path.join(tex, "hud_ekran_krwi%d.tga" % i), SIZE, blood(i))
    write_tga(os.path.join(tex, "hud_indicator_hit.tga"), HIT_SIZE, hit_indicator())


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data")
    write_tga(os.path.join(root, "textures", "hud_ekran_death.tga"), SIZE, flat(SIZE, DEATH_RED))
    write_tga(os.path.join(root, "textures", "hud_textframe.tga"), SIZE, text_frame())
    hud_elements_b(root)
    aim_pictures(root)
    return 0


if __name__ == "__main__":
    sys.exit(main())
