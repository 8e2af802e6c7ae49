#!/usr/bin/env python3
"""Writes the menu's pictures into the data directory:

  misc/menu/menu.bmp                  the background, 1024 x 768: a dark
                                      slate field with a lighter band behind
                                      the entries, a ring and two bars on the
                                      right, and four flat probe patches, one
                                      at each corner (PROBES below), in
                                      colours nothing else in the menu shows,
                                      so that a screenshot can tell the
                                      background is drawn
  misc/menu/hud_kursor.tga            the cursor: a white arrow with a dark
                                      outline, clear around it
  misc/menu/hud_menu_square.tga       the check square, off: a light frame
  misc/menu/hud_menu_square_check.tga the check square, on: the frame and a
                                      filled middle
  misc/menu/menu_slider_bar.tga       a slider's frame: dark field, light
                                      border
  misc/menu/menu_slider.tga           a slider's fill: a left-to-right ramp
  misc/menu/menu_load_slider.tga      the load list's scroll thumb
  misc/menu/menu_arrow_{up,down}_{normal,pressed}.tga
                                      the scroll arrows (pressed lighter)
  misc/menu/menu_pasek_pod_menu.tga   the bar under a highlighted entry:
                                      white, its alpha fading out to both
                                      ends
  misc/menu/menu_pasek_{lewo,prawo,dol,gora}.tga
                                      the decoration's strips: a flat
                                      probe patch in the middle half, each
                                      in a colour of its own (STRIPS
                                      below), a faint rim, clear outside
  misc/menu/menu_cd_rotate.tga        the turning disc: a ring whose top
                                      left quadrant alone is red, so that
                                      its angle can be read
  misc/menu/menu_scroll_text{1,2}.tga the scrolling text pictures: 128
                                      bands down the picture, band i in red
                                      2 i and green 255 - 2 i, so that the
                                      band shown tells the offset
  misc/menu/spr_black.tga             the decoration quad's own texture

The square pictures are drawn in white where the menu's colour is to show;
the menu tints them. The writers are gen_images.py's and gen_textures.py's.

    python3 tools/gen_menu.py [data-directory]
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_images import Picture, write_bmp  # noqa: E402
from gen_textures import write_tga  # noqa: E402

WIDTH, HEIGHT = 1024, 768
PROBE = 32  # the side of a probe patch, in pixels of the 1024 x 768 picture
# (left, top, colour) of each probe patch.
PROBES = [
    (16, 16, (200, 40, 160)),
    (WIDTH - 16 - PROBE, 16, (40, 180, 170)),
    (16, HEIGHT - 16 - PROBE, (230, 140, 30)),
    (WIDTH - 16 - PROBE, HEIGHT - 16 - PROBE, (90, 200, 60)),
]
FIELD_TOP = (22, 28, 34)
FIELD_BOTTOM = (10, 12, 16)
BAND = (38, 46, 54)
SHAPE = (60, 72, 80)
WHITE = (255, 255, 255)
OUTLINE = (20, 20, 20)


def background():
    pic = Picture(WIDTH, HEIGHT)
    for y in range(HEIGHT):
        t = y / (HEIGHT - 1)
        c = [int(round(a + (b - a) * t)) for a, b in zip(FIELD_TOP, FIELD_BOTTOM)] + [255]
        row = y * WIDTH
        for x in range(WIDTH):
            pic.px[row + x] = list(c)
    # The band behind the entry column and the shapes on the right.
    pic.fill_rect(80, 100, 560, 680, BAND)
    pic.disc(800, 330, 150, SHAPE, inner=128)
    pic.fill_rect(620, 560, 980, 572, SHAPE)
    pic.fill_rect(620, 590, 900, 598, SHAPE)
    for x, y, colour in PROBES:
        pic.fill_rect(x, y, x + PROBE, y + PROBE, colour)
    return pic


def square_pixels(size, draw):
    return [draw(x, y) for y in range(size) for x in range(size)]


def cursor():
    # An arrow pointing up-left from the picture's top-left corner.
    def inside(x, y, grow):
        return x >= -grow and y >= -grow and x <= y * 0.6 + grow and y <= 22 + grow - x * 0.3

    def texel(x, y):
        if inside(x, y, 0):
            return WHITE + (255,)
        if inside(x, y, 1.5):
            return OUTLINE + (255,)
        return (0, 0, 0, 0)

    return square_pixels(32, texel)


def framed(size, border, inside_colour, inside_alpha):
    def texel(x, y):
        edge = min(x, y, size - 1 - x, size - 1 - y)
        if edge < border:
            return WHITE + (255,)
        return inside_colour + (inside_alpha,)

    return square_pixels(size, texel)


def check_square(on):
    def texel(x, y):
        edge = min(x, y, 63 - x, 63 - y)
        if edge < 6 or (on and edge >= 16):
            return WHITE + (255,)
        return (0, 0, 0, 0)

    return square_pixels(64, texel)


def ramp():
    return square_pixels(64, lambda x, y: (int(90 + 165 * x / 63), int(150 + 105 * x / 63), 90, 255))


def arrow(up, pressed):
    shade = 255 if pressed else 180

    def texel(x, y):
        yy = y if up else 31 - y
        if yy >= 8 and yy <= 24 and abs(x - 15.5) <= (yy - 8) * 0.75:
            return (shade, shade, shade, 255)
        edge = min(x, y, 31 - x, 31 - y)
        return (shade, shade, shade, 255) if edge < 2 else (0, 0, 0, 160)

    return square_pixels(32, texel)


def highlight_bar():
    def texel(x, y):
        a = math.sin(math.pi * (x + 0.5) / 64)
        return WHITE + (int(round(255 * a)),)

    return square_pixels(64, texel)


# Colour of each strip's probe patch.
STRIPS = {
    "lewo": (170, 60, 60),
    "prawo": (60, 150, 70),
    "dol": (70, 90, 180),
    "gora": (190, 170, 60),
}
SCROLL_BANDS = 128
SCROLL_SIZE = 256


def strip(colour):
    # Clear but for the patch and a faint shade around it, so that the
    # background's corner probes still show through the strips.
    def texel(x, y):
        if 16 <= x < 48 and 16 <= y < 48:
            return colour + (255,)
        if 8 <= x < 56 and 8 <= y < 56:
            return colour + (60,)
        return (0, 0, 0, 0)

    return square_pixels(64, texel)


def disc():
    def texel(x, y):
        dx, dy = x + 0.5 - 32, y + 0.5 - 32
        r = math.hypot(dx, dy)
        if r > 31 or r < 10:
            return (0, 0, 0, 0)
        if dx < 0 and dy < 0:
            return (255, 40, 40, 255)
        return (90, 90, 90, 255)

    return square_pixels(64, texel)


def scroll_text():
    per_band = SCROLL_SIZE // SCROLL_BANDS

    def texel(x, y):
        band = y // per_band
        return (2 * band, 255 - 2 * band, 0, 255)

    return square_pixels(SCROLL_SIZE, texel)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    data = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data")
    menu = os.path.join(data, "misc", "menu")
    write_bmp(os.path.join(menu, "menu.bmp"), background())
    write_tga(os.path.join(menu, "hud_kursor.tga"), 32, cursor())
    write_tga(os.path.join(menu, "hud_menu_square.tga"), 64, check_square(False))
    write_tga(os.path.join(menu, "hud_menu_square_check.tga"), 64, check_square(True))
    write_tga(os.path.join(menu, "menu_slider_bar.tga"), 64, framed(64, 4, (12, 14, 18), 220))
    write_tga(os.path.join(menu, "menu_slider.tga"), 64, ramp())
    write_tga(os.path.join(menu, "menu_load_slider.tga"), 32, framed(32, 3, (150, 160, 170), 255))
    for up in (True, False):
        for pressed in (False, True):
            name = "menu_arrow_%s_%s.tga" % ("up" if up else "down", "pressed" if pressed else "normal")
            write_tga(os.path.join(menu, name), 32, arrow(up, pressed))
    write_tga(os.path.join(menu, "menu_pasek_pod_menu.tga"), 64, highlight_bar())
    for name, colour in STRIPS.items():
        write_tga(os.path.join(menu, "menu_pasek_%s.tga" % name), 64, strip(colour))
    write_tga(os.path.join(menu, "menu_cd_rotate.tga"), 64, disc())
    for n in (1, 2):
        write_tga(os.path.join(menu, "menu_scroll_text%d.tga" % n), SCROLL_SIZE, scroll_text())
    write_tga(os.path.join(menu, "spr_black.tga"), 64, [(0, 0, 0, 255)] * 64 * 64)


if __name__ == "__main__":
    main()
