#!/usr/bin/env python3
"""Writes the menu's pictures into the data directory, drawn from the
material library (materials.py): its surfaces with their normal maps, its
sky and clouds, lit by one light.

  misc/menu/menu.bmp                  the background, 1024 x 768: dusk over
                                      a plain of dirt, the library's sky and
                                      clouds above the horizon (HORIZON),
                                      the ground in perspective with its
                                      haze below it, and a steel panel
                                      (PANEL) behind the entries, lit from
                                      above left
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
  misc/menu/menu_pasek_{lewo,prawo}.tga
                                      the edge strips, 256 texels a side:
                                      steel rails along the top and bottom
                                      of the screen (EDGE_RAILS, in the
                                      screen's units where the strips rest),
                                      fading out where the two strips
                                      overlap, clear elsewhere
  misc/menu/menu_pasek_dol.tga        the lower strip, 256 x 32: a bevelled
                                      plate of riveted steel
  misc/menu/menu_pasek_gora.tga       the upper strip, 256 x 16: a bevelled
                                      plate of olive paint over steel
  misc/menu/menu_cd_rotate.tga        the turning disc: a scope's ring with
                                      a sweep that fades behind its edge
  misc/menu/menu_scroll_text{1,2}.tga the scrolling text pictures: rows of
                                      glyphs, amber and green, added on
  misc/menu/spr_black.tga             the decoration quad's own texture

The square pictures are drawn in white where the menu's colour is to show;
the menu tints them. The writers are gen_images.py's, gen_textures.py's and
materials.py's.

    python3 tools/gen_menu.py [data-directory]
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import materials  # noqa: E402
from gen_images import Picture, write_bmp, write_file  # noqa: E402
from gen_textures import write_tga  # noqa: E402

WIDTH, HEIGHT = 1024, 768
WHITE = (255, 255, 255)
OUTLINE = (20, 20, 20)

# ---- Light and shading -------------------------------------------------------------


def unit(v):
    n = math.sqrt(sum(c * c for c in v))
    return tuple(c / n for c in v)


# One light for the whole picture, low in the west behind the viewer's left
# shoulder, in picture space: x right, y down, z out of the picture.
LIGHT = unit((-0.35, -0.55, 0.76))
AMBIENT = 0.32


def normal_at(maps_normal, size, x, y):
    t = maps_normal[(y % size) * size + (x % size)]
    return ((t[0] - 128) / 127.0, (t[1] - 128) / 127.0, (t[2] - 128) / 127.0)


def tilt(n, ax, ay):
    """The normal n of a surface turned by ax about the vertical axis and ay
    about the horizontal one (a bevel or a rounded rail)."""
    x, y, z = n
    ca, sa = math.cos(ax), math.sin(ax)
    x, z = x * ca + z * sa, -x * sa + z * ca
    cb, sb = math.cos(ay), math.sin(ay)
    y, z = y * cb + z * sb, -y * sb + z * cb
    return x, y, z


def lit(colour, n, gain=1.0, ambient=AMBIENT):
    d = max(0.0, n[0] * LIGHT[0] + n[1] * LIGHT[1] + n[2] * LIGHT[2])
    return materials.shade(colour, gain * (ambient + (1.0 - ambient) * d))


# ---- The background ------------------------------------------------------------------

HORIZON = 470  # the horizon's row
FOCAL = 760.0  # pixels: the view's focal length
EYE = 90.0  # world units over the ground
DUSK = (0.58, 0.55, 0.68)  # the sky's light at dusk, per channel
GLOW = (70, 34, 6)  # the low sun's glow over the horizon, added
HAZE_DISTANCE = 2600.0
# The steel panel behind the entries (left, top, right, bottom).
PANEL = (64, 112, 600, 628)
PANEL_BEVEL = 6
SHADOW = 10  # the panel's shadow on the view, down and right


def bilinear(field, size, u, v):
    """A field of size x size values at (u, v) in 0..1, between its texels."""
    fx, fy = u * size - 0.5, v * size - 0.5
    x0, y0 = math.floor(fx), math.floor(fy)
    tx, ty = fx - x0, fy - y0

    def at(x, y):
        return field[min(size - 1, max(0, y)) * size + min(size - 1, max(0, x))]

    top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * tx
    bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * tx
    return top + (bottom - top) * ty


def sky_pixel(x, y, cover):
    d = ((x - WIDTH / 2) / FOCAL, (HORIZON - y) / FOCAL, 1.0)
    length = math.sqrt(d[0] * d[0] + d[1] * d[1] + 1.0)
    c = materials.sky_colour(math.degrees(math.asin(d[1] / length)))
    k = materials.CLOUD_HEIGHT / d[1]
    u = (d[0] * k / materials.CLOUD_HALF + 1) / 2
    v = (-d[2] * k / materials.CLOUD_HALF + 1) / 2
    if 0 <= u < 1 and 0 <= v < 1:
        a = bilinear(cover, materials.CLOUD_SIZE, u, v) * 235 / 255.0
        c = materials.mix(c, (240, 236, 232), a)
    c = tuple(c[i] * DUSK[i] for i in range(3))
    # The glow of the sun gone down ahead and to the right.
    g = math.exp(-(HORIZON - y) / 70.0) * math.exp(-((x - 820) / 420.0) ** 2)
    return tuple(materials.clamp8(c[i] + GLOW[i] * g) for i in range(3))


def mip_chain(pixels, size, renormalise=False):
    chain = [(pixels, size)]
    while size > 1:
        pixels, size = materials.half(pixels, size, renormalise)
        chain.append((pixels, size))
    return chain


def ground_pixel(x, y, colours, normals_, horizon_colour):
    z = EYE * FOCAL / (y - HORIZON + 0.5)
    wx = (x + 0.5 - WIDTH / 2) * z / FOCAL
    span = materials.span("dirt")
    size = materials.SIZE
    # The texels one pixel covers there, for the mip level.
    footprint = z / FOCAL * size / span
    level = min(len(colours) - 1, max(0, int(math.log2(max(1.0, footprint)))))
    texels, n = colours[level]
    tx, ty = int(wx / span * n) % n, int(z / span * n) % n
    c = texels[ty * n + tx]
    nt, nn = normals_[min(level, len(normals_) - 1)]
    t = nt[(ty % nn) * nn + tx % nn]
    # The ground's normal: the map's z up, its y away from the viewer.
    nx, ny, nz = (t[0] - 128) / 127.0, (t[1] - 128) / 127.0, (t[2] - 128) / 127.0
    n3 = unit((nx, -nz * 0.8 + ny * 0.2, 0.6 * nz))
    shaded = lit(c, n3, 0.75)
    fog = 1.0 - math.exp(-z / HAZE_DISTANCE)
    return materials.mix(shaded, horizon_colour, fog)


def panel_pixel(x, y, colours, normals_, size):
    left, top, right, bottom = PANEL
    c = colours[(y % size) * size + (x % size)]
    n = normal_at(normals_, size, x, y)
    # The bevel: its edges turn toward their sides.
    edge = min(x - left, right - 1 - x, y - top, bottom - 1 - y)
    if edge < PANEL_BEVEL:
        turn = 0.7
        if edge == x - left:
            n = tilt(n, -turn, 0)
        elif edge == right - 1 - x:
            n = tilt(n, turn, 0)
        elif edge == y - top:
            n = tilt(n, 0, turn)
        else:
            n = tilt(n, 0, -turn)
    # The light falls off away from the panel's upper left.
    r = math.hypot(x - left - 120, y - top - 60) / 900.0
    return lit(c[:3], n, 0.62 * (1.0 - 0.45 * min(1.0, r)))


def background():
    pic = Picture(WIDTH, HEIGHT)
    cover = materials.cloud_cover()
    colours, normals_ = materials.maps("dirt")
    size = materials.SIZE
    ground_colours = mip_chain(colours, size)
    ground_normals = mip_chain(normals_, size, True)
    horizon_colour = sky_pixel(WIDTH // 2, HORIZON - 1, cover)
    for y in range(HEIGHT):
        row = y * WIDTH
        for x in range(WIDTH):
            if y < HORIZON:
                c = sky_pixel(x, y, cover)
            else:
                c = ground_pixel(x, y, ground_colours, ground_normals, horizon_colour)
            pic.px[row + x] = list(c) + [255]
    left, top, right, bottom = PANEL
    # The panel's shadow on the view, then the panel.
    for y in range(top + SHADOW, bottom + SHADOW):
        for x in range(left + SHADOW, right + SHADOW):
            if x >= right or y >= bottom:
                pic.px[y * WIDTH + x][:3] = [int(c * 0.55) for c in pic.px[y * WIDTH + x][:3]]
    plates, plate_normals = materials.maps("metal_plates")
    for y in range(top, bottom):
        for x in range(left, right):
            pic.px[y * WIDTH + x] = list(panel_pixel(x, y, plates, plate_normals, size)) + [255]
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


# ---- The decoration's strips -----------------------------------------------------------
# The edge strips rest at (-158, -32)-(674, 800) (left) and (510, -32)-
# (1342, 800) (right), 832 units a side; their pictures are drawn in those
# units. The rails run the whole strip and fade out over the overlap
# (FADE), the left strip's toward its right end, the right's toward its left.
STRIP_TEXELS = 256
STRIP_UNITS = 832.0
LEFT_REST, RIGHT_REST, STRIP_TOP = -158.0, 510.0, -32.0
FADE = (510.0, 674.0)
# Rails only: the strips are 832 units of the screen's height a side, so on
# a wide screen they stand off its edges, where an upright would stand
# among the entries.
EDGE_RAILS = ((2.0, 38.0), (730.0, 766.0))  # top and bottom of each, in units
RAIL_FINISH = "gun_steel"


def rounded(n, across, width):
    """n turned as on a level round bar: across is the place down the bar's
    width, 0 at its middle, +-width/2 at its edges."""
    angle = max(-1.2, min(1.2, 2.4 * across / width))
    return tilt(n, 0, angle)


def edge_strip(name):
    colours, normals_ = materials.finish_maps(RAIL_FINISH)
    size = materials.PROP_SIZE
    origin = LEFT_REST if name == "lewo" else RIGHT_REST
    per_texel = STRIP_UNITS / STRIP_TEXELS
    px = []
    for ty in range(STRIP_TEXELS):
        y = STRIP_TOP + (ty + 0.5) * per_texel
        for tx in range(STRIP_TEXELS):
            x = origin + (tx + 0.5) * per_texel
            c = colours[(ty % size) * size + tx % size][:3]
            n = normal_at(normals_, size, tx, ty)
            texel = (0, 0, 0, 0)
            for top, bottom in EDGE_RAILS:
                if top <= y < bottom:
                    n = rounded(n, y - (top + bottom) / 2, bottom - top)
                    t = (x - FADE[0]) / (FADE[1] - FADE[0])
                    fade = 1.0 - t if name == "lewo" else t
                    alpha = materials.clamp8(255 * min(1.0, max(0.0, fade)))
                    texel = lit(c, n) + (alpha,)
            px.append(texel)
    return px


def plate(width, height, units_per_texel, maker_maps, size, bevel, gain):
    """A bevelled plate of a material, width x height texels, each covering
    units_per_texel of the screen on both axes; its corners rounded off."""
    colours, normals_ = maker_maps
    px = []
    radius = bevel * 1.5
    for ty in range(height):
        for tx in range(width):
            c = colours[(ty % size) * size + tx % size][:3]
            n = normal_at(normals_, size, tx, ty)
            dx = min(tx + 0.5, width - tx - 0.5)
            dy = min(ty + 0.5, height - ty - 0.5)
            if dx < radius and dy < radius and math.hypot(radius - dx, radius - dy) > radius:
                px.append((0, 0, 0, 0))
                continue
            if min(dx, dy) < bevel:
                turn = 0.75
                if dx <= dy:
                    n = tilt(n, -turn if tx < width / 2 else turn, 0)
                else:
                    n = tilt(n, 0, -turn if ty >= height / 2 else turn)
            px.append(lit(c, n, gain) + (255,))
    return px


def lower_strip():
    # (102.4, 640)-(921.6, 742.4): 3.2 units a texel both ways.
    return plate(256, 32, 3.2, materials.maps("metal_plates"), materials.SIZE, 3, 0.8)


def upper_strip():
    # (153.6, 48)-(870.4, 92.8): 2.8 units a texel both ways.
    # The paint's pattern at half its size, to suit the narrow plate.
    colours, normals_ = materials.finish_maps("gun_olive")
    half = (materials.half(colours, materials.PROP_SIZE, False)[0],
            materials.half(normals_, materials.PROP_SIZE, True)[0])
    return plate(256, 16, 2.8, half, materials.PROP_SIZE // 2, 2, 1.0)


# ---- The disc and the texts, added onto what is under them ----------------------------
SCOPE = (90, 230, 170)
SCROLL_SIZE = 256


def disc():
    def texel(x, y):
        dx, dy = x + 0.5 - 32, y + 0.5 - 32
        r = math.hypot(dx, dy)
        if r > 31:
            return (0, 0, 0, 0)
        ring = max(0.0, 1.0 - abs(r - 29.0) / 1.6)
        # The sweep: bright at its leading edge (pointing up), fading over a
        # quarter turn behind it, clockwise as the disc turns.
        behind = (math.atan2(dx, -dy)) % (2 * math.pi)
        sweep = max(0.0, 1.0 - behind / (math.pi / 2)) ** 2 * (r / 31.0) if r > 3 else 0.0
        grid = 0.25 if abs(r - 15.0) < 0.6 or abs(dx) < 0.5 or abs(dy) < 0.5 else 0.0
        a = min(1.0, ring + 0.8 * sweep + grid)
        return SCOPE + (materials.clamp8(255 * a),)

    return square_pixels(64, texel)


def scroll_text(seed, colour):
    """Rows of glyphs 6 texels high with 2 between, each glyph a 3 x 5
    pattern of a reading's letters, the rows of uneven length."""
    rand = materials.Rand(seed)
    row_height, glyph_width = 8, 4
    px = [(0, 0, 0, 0)] * (SCROLL_SIZE * SCROLL_SIZE)
    for row in range(SCROLL_SIZE // row_height):
        length = 10 + rand.next() % 50
        top = row * row_height + 1
        shade = 0.6 + 0.4 * rand.unit()
        for g in range(min(length, SCROLL_SIZE // glyph_width - 2)):
            bits = rand.next()
            if bits % 7 == 0:
                continue  # a blank between words
            for gy in range(5):
                for gx in range(3):
                    if bits >> (gy * 3 + gx) & 1:
                        x = 4 + g * glyph_width + gx
                        y = top + gy
                        px[y * SCROLL_SIZE + x] = colour + (materials.clamp8(200 * shade),)
    return px


def write_picture(path, width, height, pixels):
    write_file(path, materials.tga_bytes(width, height, pixels))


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
    for name in ("lewo", "prawo"):
        write_tga(os.path.join(menu, "menu_pasek_%s.tga" % name), STRIP_TEXELS, edge_strip(name))
    write_picture(os.path.join(menu, "menu_pasek_dol.tga"), 256, 32, lower_strip())
    write_picture(os.path.join(menu, "menu_pasek_gora.tga"), 256, 16, upper_strip())
    write_tga(os.path.join(menu, "menu_cd_rotate.tga"), 64, disc())
    write_tga(os.path.join(menu, "menu_scroll_text1.tga"), SCROLL_SIZE, scroll_text(41, (240, 180, 70)))
    write_tga(os.path.join(menu, "menu_scroll_text2.tga"), SCROLL_SIZE, scroll_text(42, SCOPE))
    write_tga(os.path.join(menu, "spr_black.tga"), 64, [(0, 0, 0, 255)] * 64 * 64)


if __name__ == "__main__":
    main()
