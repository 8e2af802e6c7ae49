#!/usr/bin/env python3
"""The material library of the generated worlds: surfaces made from noise
and patterns, each with a colour map, a normal map derived from a height
field whose alpha is the specular mask, and for floors a detail map.

Plain Python 3, no third-party modules, deterministic: every random number
comes from the classic 15-bit linear congruential generator with a fixed
seed per material, so the files are the same byte for byte on every run.

A world generator uses it in three calls:

    import materials
    materials.write_library(texture_directory)        # the .dds files
    lines = materials.descriptions()                  # for scripts/textures.txt
    u, v = materials.uv(name, (x, y, z), normal)      # steady texel density

Each material covers SPAN world units per repeat of its texture (about one
texel for every one or two units), whatever the size of the face it is put
on; gen_meshes.textured_box() lays its coordinates that way.

Files (under the texture directory), for each NAME of MATERIALS:
  NAME.dds           colour, DXT1 with a full mip chain
  NAME_normal.dds    normal map (tangent space, z out of the surface) in
                     colour, specular mask in alpha, DXT5 with a full mip chain
  detail_grain.dds   fine grain shared by the hard floors (detail map)
  detail_soil.dds    coarser grain shared by the soft floors (detail map)
"""
import math
import os
import struct

SIZE = 256  # texels a side of every colour and normal map
DETAIL_SIZE = 128


class Rand:
    """The classic 15-bit linear congruential generator."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF

    def unit(self):
        return self.next() / 32767.0


# ---- Fields: lists of size * size floats, row by row, tiling at the edges ----


def value_noise(size, cells_x, cells_y, rand):
    """Smoothly interpolated random values on a cells_x by cells_y lattice that
    wraps at the edges, 0..1."""
    lattice = [rand.unit() for _ in range(cells_x * cells_y)]
    sx, sy = size / cells_x, size / cells_y
    # Interpolation weights and lattice columns per x, computed once.
    cols = []
    for x in range(size):
        f = x / sx
        x0 = int(f)
        t = f - x0
        cols.append((x0 % cells_x, (x0 + 1) % cells_x, t * t * (3 - 2 * t)))
    out = []
    for y in range(size):
        f = y / sy
        y0 = int(f)
        t = f - y0
        ty = t * t * (3 - 2 * t)
        r0 = lattice[(y0 % cells_y) * cells_x:(y0 % cells_y) * cells_x + cells_x]
        r1 = lattice[((y0 + 1) % cells_y) * cells_x:((y0 + 1) % cells_y) * cells_x + cells_x]
        row = [r0[a] + (r1[a] - r0[a]) * ty for a in range(cells_x)]
        out += [row[a] + (row[b] - row[a]) * tx for a, b, tx in cols]
    return out


def fbm(size, cells, octaves, rand, stretch=1):
    """Octaves of value noise, each twice as fine and half as strong, scaled
    to 0..1. stretch > 1 makes the lattice coarser along x (streaks)."""
    total = [0.0] * (size * size)
    weight, norm = 1.0, 0.0
    for o in range(octaves):
        c = min(size, cells << o)
        layer = value_noise(size, max(1, c // stretch), c, rand)
        total = [t + weight * v for t, v in zip(total, layer)]
        norm += weight
        weight *= 0.5
    return [t / norm for t in total]


def contrast(field, amount):
    """Spreads a 0..1 field around its middle by `amount`, clamped."""
    return [min(1.0, max(0.0, 0.5 + (v - 0.5) * amount)) for v in field]


def normals(size, height, strength, specular):
    """The normal map of a height field (x, y, z) -> 128 + 127 * component,
    with the specular mask (0..255 per texel) in alpha."""
    px = []
    for y in range(size):
        up = ((y - 1) % size) * size
        down = ((y + 1) % size) * size
        row = y * size
        for x in range(size):
            dx = -(height[row + (x + 1) % size] - height[row + (x - 1) % size]) * strength
            dy = -(height[down + x] - height[up + x]) * strength
            inv = 1.0 / math.sqrt(dx * dx + dy * dy + 1.0)
            px.append((int(round(128 + 127 * dx * inv)), int(round(128 + 127 * dy * inv)),
                       int(round(128 + 127 * inv)), specular[row + x]))
    return px


def clamp8(v):
    return 0 if v < 0 else 255 if v > 255 else int(round(v))


def shade(colour, factor):
    return tuple(clamp8(c * factor) for c in colour)


def mix(a, b, t):
    return tuple(clamp8(a[i] + (b[i] - a[i]) * t) for i in range(3))


# ---- The materials -------------------------------------------------------------
# Each returns (colour texels (r, g, b), height 0..1, specular mask 0..255).


def brick(size, rand):
    rows, cols, mortar = 16, 8, 2
    bh, bw = size // rows, size // cols
    grain = fbm(size, 16, 4, rand)
    blotch = fbm(size, 4, 3, rand)
    tints = [0.78 + 0.3 * rand.unit() for _ in range(rows * cols)]
    hues = [rand.unit() for _ in range(rows * cols)]
    colour, height, specular = [], [], []
    for y in range(size):
        r, iy = divmod(y, bh)
        shift = (bw // 2) if r % 2 else 0
        for x in range(size):
            xs = (x + shift) % size
            c, ix = divmod(xs, bw)
            i = y * size + x
            edge = min(ix, bw - 1 - ix, iy, bh - 1 - iy)
            if edge < mortar:
                g = 0.85 + 0.3 * grain[i]
                colour.append(shade((160, 154, 142), g))
                height.append(0.1 + 0.15 * grain[i])
                specular.append(0)
            else:
                k = r * cols + c
                base = mix((150, 62, 42), (120, 78, 58), hues[k])
                colour.append(shade(base, tints[k] * (0.8 + 0.35 * grain[i]) * (0.9 + 0.2 * blotch[i])))
                bevel = min(1.0, (edge - mortar + 1) / 2.0)
                height.append(0.6 + 0.3 * bevel + 0.15 * grain[i])
                specular.append(24)
    return colour, height, specular


def concrete(size, rand):
    fine = fbm(size, 32, 3, rand)
    coarse = fbm(size, 4, 4, rand)
    pits = [rand.unit() for _ in range(size * size)]
    colour, height, specular = [], [], []
    for y in range(size):
        for x in range(size):
            i = y * size + x
            v = (0.78 + 0.3 * fine[i]) * (0.8 + 0.3 * coarse[i])
            h = 0.5 + 0.25 * fine[i]
            if pits[i] > 0.985:
                v *= 0.6
                h -= 0.4
            seam = x < 2 or y < 2  # where one poured panel meets the next
            if seam:
                v *= 0.65
                h = 0.0
            colour.append(shade((150, 148, 142), v))
            height.append(h)
            specular.append(0 if seam else clamp8(20 + 30 * fine[i]))
    return colour, height, specular


def plaster(size, rand):
    fine = fbm(size, 32, 4, rand)
    coarse = fbm(size, 4, 3, rand)
    colour, height, specular = [], [], []
    for i in range(size * size):
        colour.append(shade((192, 182, 162), (0.88 + 0.1 * coarse[i]) * (0.95 + 0.08 * fine[i])))
        height.append(0.5 + 0.5 * fine[i])
        specular.append(8)
    return colour, height, specular


def metal_plates(size, rand):
    plate = size // 2
    brushed = fbm(size, 32, 3, rand, stretch=16)
    wear = fbm(size, 8, 4, rand)
    tints = [0.85 + 0.2 * rand.unit() for _ in range(4)]
    rivet_step = plate // 8
    colour, height, specular = [], [], []
    for y in range(size):
        for x in range(size):
            i = y * size + x
            px, py = x % plate, y % plate
            k = (y // plate) * 2 + x // plate
            edge = min(px, plate - 1 - px, py, plate - 1 - py)
            if edge < 2:
                colour.append((52, 54, 58))
                height.append(0.0)
                specular.append(40)
                continue
            v = tints[k] * (0.82 + 0.2 * brushed[i]) * (0.85 + 0.2 * wear[i])
            h = 0.55 + 0.05 * brushed[i]
            s = clamp8(150 + 90 * wear[i])
            # Rivets in a ring 6 texels in from each plate's edge.
            if 5 <= edge <= 8:
                along = px if min(py, plate - 1 - py) <= 8 else py
                rx = (along % rivet_step) - rivet_step // 2
                ry = edge - 6.5
                d = rx * rx + ry * ry
                if d < 6.0:
                    h += 0.35 * (1.0 - d / 6.0)
                    v *= 1.1
                    s = 230
            colour.append(shade((122, 128, 136), v))
            height.append(h)
            specular.append(s)
    return colour, height, specular


def wood_planks(size, rand):
    rows = 8
    ph = size // rows
    grain = fbm(size, 8, 3, rand, stretch=8)
    fine = fbm(size, 64, 2, rand, stretch=8)
    ends = [int(rand.unit() * size) for _ in range(rows)]
    tints = [0.8 + 0.3 * rand.unit() for _ in range(rows * 2)]
    colour, height, specular = [], [], []
    for y in range(size):
        r, iy = divmod(y, ph)
        for x in range(size):
            i = y * size + x
            along = (x - ends[r]) % size
            piece = r * 2 + (1 if along >= size // 2 else 0)
            gap = iy < 2 or along % (size // 2) < 2
            if gap:
                colour.append((40, 26, 16))
                height.append(0.0)
                specular.append(0)
                continue
            ring = (iy * 0.35 + 9.0 * grain[i] + piece * 1.7) % 1.0
            ring = abs(ring - 0.5) * 2.0
            base = mix((156, 104, 62), (104, 64, 36), ring * ring)
            colour.append(shade(base, tints[piece] * (0.9 + 0.15 * fine[i])))
            height.append(0.6 + 0.1 * ring + 0.1 * fine[i])
            specular.append(clamp8(50 + 40 * (1.0 - ring)))
    return colour, height, specular


def floor_tiles(size, rand):
    tile, grout = size // 4, 3
    fine = fbm(size, 32, 3, rand)
    cloud = fbm(size, 4, 3, rand)
    tints = [0.92 + 0.12 * rand.unit() for _ in range(16)]
    colour, height, specular = [], [], []
    for y in range(size):
        for x in range(size):
            i = y * size + x
            tx, ty = x % tile, y % tile
            edge = min(tx, tile - 1 - tx, ty, tile - 1 - ty)
            k = (y // tile) * 4 + x // tile
            if edge < grout // 2 + 1:
                colour.append(shade((96, 92, 86), 0.85 + 0.3 * fine[i]))
                height.append(0.1 * fine[i])
                specular.append(0)
                continue
            base = (206, 196, 176) if (x // tile + y // tile) % 2 == 0 else (132, 70, 52)
            colour.append(shade(base, tints[k] * (0.9 + 0.1 * cloud[i]) * (0.96 + 0.06 * fine[i])))
            height.append(0.8 + 0.2 * min(1.0, edge / 3.0) + 0.02 * fine[i])
            specular.append(clamp8(150 + 60 * cloud[i]))
    return colour, height, specular


def dirt(size, rand):
    coarse = fbm(size, 4, 4, rand)
    fine = fbm(size, 32, 3, rand)
    stones = [rand.unit() for _ in range(size * size)]
    colour, height, specular = [], [], []
    for i in range(size * size):
        v = (0.75 + 0.35 * coarse[i]) * (0.85 + 0.25 * fine[i])
        h = 0.4 * coarse[i] + 0.4 * fine[i]
        c = shade(mix((112, 86, 60), (88, 70, 52), coarse[i]), v)
        if stones[i] > 0.992:
            c, h = shade((150, 140, 124), 0.9 + 0.2 * fine[i]), h + 0.4
        colour.append(c)
        height.append(h)
        specular.append(0)
    return colour, height, specular


def sand(size, rand):
    ripples = fbm(size, 8, 2, rand, stretch=4)
    fine = fbm(size, 64, 2, rand)
    colour, height, specular = [], [], []
    for i in range(size * size):
        v = 0.85 + 0.2 * ripples[i] + 0.1 * fine[i]
        colour.append(shade(mix((214, 188, 132), (190, 160, 108), ripples[i]), v))
        height.append(0.5 * ripples[i] + 0.2 * fine[i])
        specular.append(0)
    return colour, height, specular


def coal(size, rand):
    lumps = fbm(size, 16, 3, rand)
    fine = fbm(size, 64, 2, rand)
    colour, height, specular = [], [], []
    for i in range(size * size):
        v = 0.6 + 0.6 * lumps[i] + 0.2 * fine[i]
        colour.append(shade((38, 36, 34), v))
        height.append(0.7 * lumps[i] + 0.2 * fine[i])
        specular.append(clamp8(40 * lumps[i]))  # the lumps' faces glint a little
    return colour, height, specular


def grass(size, rand):
    patches = fbm(size, 4, 4, rand)
    blades = fbm(size, 64, 2, rand)
    fine = fbm(size, 32, 2, rand)
    colour, height, specular = [], [], []
    for i in range(size * size):
        bare = min(1.0, max(0.0, (0.42 - patches[i]) * 8.0))  # dirt shows where the patches are low
        green = shade(mix((66, 112, 38), (98, 128, 50), fine[i]), 0.7 + 0.5 * blades[i])
        soil = shade((104, 82, 58), 0.8 + 0.3 * fine[i])
        colour.append(mix(green, soil, bare))
        height.append(0.3 + 0.6 * blades[i] * (1.0 - bare))
        specular.append(clamp8(16 * (1.0 - bare)))
    return colour, height, specular


GRASS_ATLAS = "trawa.tga"  # the blades that grow on the lawn (gen_textures.py)


def window_glass(size, rand):
    """Pale green-blue window glass: faint cloudy smudges and horizontal wipe
    marks over a nearly level surface, shiny all over."""
    smudge = fbm(size, 4, 3, rand)
    wipes = fbm(size, 16, 2, rand, stretch=16)
    colour, height, specular = [], [], []
    for i in range(size * size):
        t = 0.65 * smudge[i] + 0.35 * wipes[i]
        colour.append(mix((112, 160, 166), (172, 208, 210), t))
        height.append(0.5 + 0.08 * smudge[i])
        specular.append(clamp8(220 - 80 * wipes[i]))
    return colour, height, specular


# ---- Small-object finishes --------------------------------------------------
# Weapons and hand-held props: smaller maps (PROP_SIZE) of the surfaces a gun
# or a box is made of. Each maker takes the finish's base colour, so that one
# steel serves the grey, the blued and the painted parts.

PROP_SIZE = 128


def gunmetal(size, rand, base):
    """Machined steel: fine streaks along the part, a darker oxide in blotches
    and bright wear where the grain is high; shiny."""
    streaks = fbm(size, 32, 3, rand, stretch=8)
    oxide = fbm(size, 8, 3, rand)
    specks = [rand.unit() for _ in range(size * size)]
    colour, height, specular = [], [], []
    for i in range(size * size):
        v = (0.8 + 0.3 * streaks[i]) * (0.85 + 0.25 * oxide[i])
        if specks[i] > 0.994:
            v *= 1.35
        colour.append(shade(base, v))
        height.append(0.5 + 0.15 * streaks[i] + 0.1 * oxide[i])
        specular.append(clamp8(140 + 100 * streaks[i] * oxide[i]))
    return colour, height, specular


def polymer(size, rand, base):
    """Moulded plastic with a stippled grip texture: small bumps over a
    slightly cloudy colour; dull."""
    cloud = fbm(size, 4, 3, rand)
    stipple = fbm(size, 64, 1, rand)
    colour, height, specular = [], [], []
    for i in range(size * size):
        bump = 1.0 if stipple[i] > 0.55 else 0.0
        colour.append(shade(base, (0.94 + 0.08 * cloud[i]) * (0.98 + 0.03 * bump)))
        height.append(0.4 + 0.1 * bump + 0.1 * cloud[i])
        specular.append(clamp8(30 + 30 * bump))
    return colour, height, specular


def painted_metal(size, rand, base):
    """Paint over steel: brush marks, dirt in the low places and chips where
    the bare metal shows."""
    brush = fbm(size, 16, 3, rand, stretch=4)
    dirt_field = fbm(size, 8, 4, rand)
    chips = fbm(size, 32, 2, rand)
    colour, height, specular = [], [], []
    for i in range(size * size):
        if chips[i] > 0.78:
            colour.append(shade((128, 130, 132), 0.8 + 0.3 * brush[i]))
            height.append(0.3)
            specular.append(200)
            continue
        v = (0.85 + 0.2 * brush[i]) * (0.8 + 0.3 * dirt_field[i])
        colour.append(shade(base, v))
        height.append(0.6 + 0.1 * brush[i])
        specular.append(clamp8(40 + 40 * brush[i]))
    return colour, height, specular


def stock_wood(size, rand, base):
    """Oiled hardwood: long grain lines, rings of darker and lighter wood,
    pores; a soft sheen."""
    grain = fbm(size, 4, 3, rand, stretch=8)
    fine = fbm(size, 64, 2, rand, stretch=16)
    colour, height, specular = [], [], []
    for y in range(size):
        for x in range(size):
            i = y * size + x
            ring = abs(((y * 0.08 + 6.0 * grain[i]) % 1.0) - 0.5) * 2.0
            c = mix(base, shade(base, 0.55), ring * ring)
            colour.append(shade(c, 0.9 + 0.2 * fine[i]))
            height.append(0.5 + 0.15 * ring + 0.15 * fine[i])
            specular.append(clamp8(60 + 50 * (1.0 - ring)))
    return colour, height, specular


_PATTERNS = {}


def pattern(maker, size, rand, make):
    """The fields of a coloured maker that do not depend on its colour, made
    once per size and random state: a character's many colours of one
    maker share them. rand ends as if they had been made again."""
    key = (maker, size, rand.state)
    if key not in _PATTERNS:
        fields = make()
        _PATTERNS[key] = (fields, rand.state)
    fields, rand.state = _PATTERNS[key]
    return fields


def tints(size, rand):
    """Three random 0..1 factors per texel."""
    return [(rand.unit(), rand.unit(), rand.unit()) for _ in range(size * size)]


def fabric(size, rand, base):
    """Woven cloth: a twill of diagonal ribs, a cloudy dye and soft folds;
    dull."""
    # Each thread takes the dye a little differently (fibre).
    cloud, folds, fibre = pattern(
        "fabric", size, rand, lambda: (fbm(size, 8, 3, rand), fbm(size, 4, 2, rand, stretch=2), tints(size, rand)))
    colour, height, specular = [], [], []
    for y in range(size):
        for x in range(size):
            i = y * size + x
            rib = 1.0 if (x + y) % 4 < 2 else 0.0
            v = (0.88 + 0.1 * cloud[i] + 0.025 * rib) * (0.92 + 0.1 * folds[i])
            colour.append(tuple(clamp8(c * v * (0.96 + 0.08 * f)) for c, f in zip(base, fibre[i])))
            height.append(0.45 + 0.03 * rib + 0.08 * folds[i])
            specular.append(clamp8(12 + 12 * rib))
    return colour, height, specular


def leather(size, rand, base):
    """Tanned hide: a pebbled grain, creases and a worn sheen."""
    grain, creases, stain = pattern(
        "leather", size, rand, lambda: (fbm(size, 32, 2, rand), fbm(size, 6, 3, rand, stretch=3), tints(size, rand)))
    colour, height, specular = [], [], []
    for i in range(size * size):
        crease = max(0.0, creases[i] - 0.62) * 3.0
        v = (0.82 + 0.22 * grain[i]) * (1.0 - 0.4 * crease)
        colour.append(tuple(clamp8(c * v * (0.96 + 0.08 * f)) for c, f in zip(base, stain[i])))
        height.append(0.5 + 0.2 * grain[i] - 0.3 * crease)
        specular.append(clamp8(70 + 80 * grain[i] * (1.0 - crease)))
    return colour, height, specular


def skin(size, rand, base):
    """Skin: an even tone with faint blotches of redder and paler skin and
    fine pores."""
    blotch, pores, tone = pattern("skin", size, rand,
                                  lambda: (fbm(size, 6, 3, rand), fbm(size, 64, 1, rand), tints(size, rand)))
    colour, height, specular = [], [], []
    for i in range(size * size):
        b = blotch[i] - 0.5
        c = (base[0] * (1.0 + 0.06 * b), base[1] * (1.0 - 0.05 * b), base[2] * (1.0 - 0.04 * b))
        colour.append(tuple(clamp8(k * (0.95 + 0.06 * pores[i]) * (0.98 + 0.04 * f)) for k, f in zip(c, tone[i])))
        height.append(0.5 + 0.1 * pores[i])
        specular.append(clamp8(30 + 30 * pores[i]))
    return colour, height, specular


# name: (maker, seed, base colour, normal strength, material keyword)
FINISHES = {
    "gun_steel": (gunmetal, 81, (120, 124, 130), 2.0, "metal"),
    "gun_blued": (gunmetal, 82, (56, 80, 180), 2.0, "metal"),
    "gun_black": (polymer, 83, (56, 56, 58), 1.2, "plastic"),
    "gun_tan": (polymer, 84, (184, 124, 48), 1.2, "plastic"),
    "gun_olive": (painted_metal, 85, (104, 124, 62), 2.0, "metal"),
    "gun_wood": (stock_wood, 86, (150, 88, 46), 2.0, "wood"),
    "gun_brass": (gunmetal, 87, (196, 150, 70), 1.5, "metal"),
    "gun_white": (polymer, 88, (226, 228, 222), 1.5, "plastic"),
    "gun_red": (painted_metal, 89, (170, 36, 30), 2.0, "metal"),
}


def finish_maps(name):
    """(colour texels (r, g, b, 255), normal texels (x, y, z, specular)) of a
    small-object finish, PROP_SIZE a side."""
    maker, seed, base, strength, _ = FINISHES[name]
    colour, height, specular = maker(PROP_SIZE, Rand(seed), base)
    return [c + (255,) for c in colour], normals(PROP_SIZE, height, strength, specular)


# name: (maker, seed, normal strength, span in world units, material keyword,
#        detail map or None, extra description lines)
MATERIALS = {
    "brick": (brick, 11, 3.0, 256.0, "cement", None, []),
    "concrete": (concrete, 12, 2.5, 384.0, "cement", "detail_grain.dds", []),
    "plaster": (plaster, 13, 1.5, 384.0, "cement", None, []),
    "metal_plates": (metal_plates, 14, 3.0, 256.0, "metal", None, ["specular 1.5 24.0"]),
    "wood_planks": (wood_planks, 15, 2.0, 256.0, "wood", "detail_grain.dds", ["specular 0.6 12.0"]),
    "floor_tiles": (floor_tiles, 16, 3.0, 256.0, "cement", "detail_grain.dds", ["specular 1.0 24.0"]),
    "dirt": (dirt, 17, 2.5, 384.0, "sand", "detail_soil.dds", []),
    "grass": (grass, 18, 2.0, 384.0, "sand", "detail_soil.dds", []),
    "sand": (sand, 19, 1.5, 384.0, "sand", "detail_soil.dds", []),
    "coal": (coal, 20, 3.0, 256.0, "coal", "detail_soil.dds", []),
    # The yard's lawn: grass ground on which blades grow.
    "lawn": (grass, 23, 2.0, 384.0, "sand", "detail_soil.dds", ["grow " + GRASS_ATLAS]),
    "window_glass": (window_glass, 24, 0.5, 256.0, "glass", None, ["specular 2.0 32.0"]),
}
DETAIL_DENSITY = 8.0


def texture_name(name):
    return name + ".dds"


def span(name):
    return MATERIALS[name][3]


def uv(name, point, normal):
    """Texture coordinates of a point on a face with the given normal: the two
    world axes across the face, divided by the material's span, so that one
    texel covers the same ground on every face and every mesh."""
    s = span(name)
    x, y, z = point
    ax = max(range(3), key=lambda k: abs(normal[k]))
    if ax == 1:  # floors and ceilings: x across, z down the texture
        return x / s, -z / s
    if ax == 0:  # walls facing x: z across, y up
        return (z if normal[0] < 0 else -z) / s, -y / s
    return (-x if normal[2] < 0 else x) / s, -y / s


def maps(name):
    """(colour texels (r, g, b, 255), normal texels (x, y, z, specular))."""
    maker, seed, strength, _, _, _, _ = MATERIALS[name]
    colour, height, specular = maker(SIZE, Rand(seed))
    return [c + (255,) for c in colour], normals(SIZE, height, strength, specular)


def detail(name):
    """A grey detail map around mid grey (the renderer doubles it: 128 keeps
    the colour under it)."""
    rand = Rand(21 if name == "detail_grain.dds" else 22)
    if name == "detail_grain.dds":
        field = contrast(fbm(DETAIL_SIZE, 32, 3, rand), 1.6)
        spread = 36
    else:
        field = contrast(fbm(DETAIL_SIZE, 16, 4, rand), 1.8)
        spread = 56
    return [(clamp8(128 + spread * (v - 0.5) * 2),) * 3 + (255,) for v in field]


def descriptions():
    """The texture descriptions of the library, lines for textures.txt."""
    lines = []
    for name, (_, _, _, _, keyword, detail_map, extra) in MATERIALS.items():
        lines += ["texture " + texture_name(name), keyword] + extra
        if detail_map:
            lines += ["detail " + detail_map, "detail_density %.1f" % DETAIL_DENSITY]
        lines.append("")
    return lines


# ---- DDS with block compression ---------------------------------------------


def dds_header(size, levels, fourcc):
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000
    h = struct.pack("<4sIIIIIII", b"DDS ", 124, flags, size, size, 0, 0, levels)
    h += b"\0" * 44
    h += struct.pack("<II4sIIIII", 32, 0x4, fourcc, 0, 0, 0, 0, 0)
    h += struct.pack("<IIIII", 0x1000 | 0x8 | 0x400000, 0, 0, 0, 0)
    return h


def to565(c):
    return (clamp8(c[0]) >> 3) << 11 | (clamp8(c[1]) >> 2) << 5 | (clamp8(c[2]) >> 3)


def from565(v):
    r, g, b = v >> 11, (v >> 5) & 63, v & 31
    return ((r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2))


def colour_block(block):
    """DXT1 (four-colour mode): end points at the ends of the block's colours
    along their widest axis, each texel the nearest of the four."""
    channels = list(zip(*block))[:3]
    lo = [min(c) for c in channels]
    hi = [max(c) for c in channels]
    axis = max(range(3), key=lambda k: hi[k] - lo[k])
    mean = [sum(c) / 16.0 for c in channels]
    # Channels that fall as the widest one rises run the other way.
    for k in range(3):
        if k != axis and sum((x - mean[axis]) * (y - mean[k]) for x, y in zip(channels[axis], channels[k])) < 0:
            lo[k], hi[k] = hi[k], lo[k]
    a, b = to565(hi), to565(lo)
    if a == b:
        return struct.pack("<HHI", a, b, 0)
    if a < b:
        a, b = b, a
    ca, cb = from565(a), from565(b)
    palette = [ca, cb, tuple((2 * ca[k] + cb[k]) // 3 for k in range(3)),
               tuple((ca[k] + 2 * cb[k]) // 3 for k in range(3))]
    # The nearest entry, the first of equals (written out: this loop is
    # most of the generators' time).
    bits = 0
    for n, p in enumerate(block):
        best, nearest = 0, None
        for j, (pr, pg, pb) in enumerate(palette):
            d = (p[0] - pr) * (p[0] - pr) + (p[1] - pg) * (p[1] - pg) + (p[2] - pb) * (p[2] - pb)
            if nearest is None or d < nearest:
                best, nearest = j, d
        bits |= best << (2 * n)
    return struct.pack("<HHI", a, b, bits)


def alpha_block(block):
    """DXT5 alpha: eight steps between the block's highest and lowest alpha."""
    hi = max(p[3] for p in block)
    lo = min(p[3] for p in block)
    if hi == lo:
        return bytes((hi, lo, 0, 0, 0, 0, 0, 0))
    steps = [hi, lo] + [((7 - j) * hi + j * lo) // 7 for j in range(1, 7)]
    bits = 0
    for n, p in enumerate(block):
        distances = [abs(p[3] - s) for s in steps]
        best = distances.index(min(distances))
        bits |= best << (3 * n)
    return bytes((hi, lo)) + bits.to_bytes(6, "little")


def compress(pixels, size, dxt5):
    out = bytearray()
    for by in range(0, max(size, 4), 4):
        for bx in range(0, max(size, 4), 4):
            block = [pixels[min(by + j, size - 1) * size + min(bx + i, size - 1)] for j in range(4) for i in range(4)]
            if dxt5:
                out += alpha_block(block)
            out += colour_block(block)
    return bytes(out)


def half(pixels, size, renormalise):
    """The next mip level: each texel the mean of four (normals kept unit)."""
    n = size // 2
    out = []
    for y in range(n):
        for x in range(n):
            q = [pixels[(2 * y + j) * size + 2 * x + i] for j in (0, 1) for i in (0, 1)]
            c = [sum(p[k] for p in q) / 4.0 for k in range(4)]
            if renormalise:
                v = [(c[k] - 128) / 127.0 for k in range(3)]
                length = math.sqrt(sum(t * t for t in v)) or 1.0
                c[:3] = [128 + 127 * t / length for t in v]
            out.append(tuple(clamp8(t) for t in c))
    return out, n


def dds_bytes(size, pixels, dxt5=False, normal=False):
    levels = size.bit_length()
    data = bytearray(dds_header(size, levels, b"DXT5" if dxt5 else b"DXT1"))
    px, s = pixels, size
    for level in range(levels):
        data += compress(px, s, dxt5)
        if level + 1 < levels:
            px, s = half(px, s, normal)
    return bytes(data)


def write_library(texture_directory):
    """Writes every material's maps and the detail maps."""
    os.makedirs(texture_directory, exist_ok=True)

    def write(name, data):
        with open(os.path.join(texture_directory, name), "wb") as f:
            f.write(data)

    for name in MATERIALS:
        colour, normal = maps(name)
        write(texture_name(name), dds_bytes(SIZE, colour))
        write(name + "_normal.dds", dds_bytes(SIZE, normal, dxt5=True, normal=True))
    for name in ("detail_grain.dds", "detail_soil.dds"):
        write(name, dds_bytes(DETAIL_SIZE, detail(name)))


# ---- The sky -------------------------------------------------------------------
# A dome around the eye coloured by elevation alone (pale at the horizon, deep
# blue at the zenith, a haze falling to the ground colour below), a layer of
# soft clouds over it, and the environment cube that shiny surfaces reflect,
# made from the same colours so that reflections agree with the scene.

SKY_ZENITH = (34, 82, 168)
SKY_HIGH = (74, 132, 206)
SKY_HORIZON = (178, 198, 216)
SKY_HAZE = (150, 158, 160)
GROUND = (92, 88, 78)
SKY_GRADIENT_HEIGHT = 256  # texels from the zenith (top row) to the nadir
CLOUD_SIZE = 128
CLOUD_HEIGHT, CLOUD_HALF = 240.0, 2400.0  # the cloud layer over the eye
ENV_SIZE = 32


def smooth(t):
    t = min(1.0, max(0.0, t))
    return t * t * (3 - 2 * t)


def sky_colour(elevation):
    """The sky's colour at an elevation in degrees (-90 nadir .. 90 zenith)."""
    if elevation >= 0.0:
        t = elevation / 90.0
        if t < 0.3:
            return mix(SKY_HORIZON, SKY_HIGH, smooth(t / 0.3))
        return mix(SKY_HIGH, SKY_ZENITH, smooth((t - 0.3) / 0.7))
    t = -elevation / 90.0
    if t < 0.1:
        return mix(SKY_HORIZON, SKY_HAZE, smooth(t / 0.1))
    return mix(SKY_HAZE, GROUND, smooth((t - 0.1) / 0.4))


def sky_v(elevation):
    """The gradient texture's v at an elevation: the top row's middle at the
    zenith, the bottom row's at the nadir (never between the two, where a
    repeating texture would blend them)."""
    return (0.5 + (SKY_GRADIENT_HEIGHT - 1) * (90.0 - elevation) / 180.0) / SKY_GRADIENT_HEIGHT


def sky_gradient():
    """4 x SKY_GRADIENT_HEIGHT texels, from the zenith (top row) to the nadir
    (bottom row)."""
    px = []
    for r in range(SKY_GRADIENT_HEIGHT):
        c = sky_colour(90.0 - 180.0 * r / (SKY_GRADIENT_HEIGHT - 1))
        px += [c + (255,)] * 4
    return px


def cloud_cover():
    """Cloud density 0..1 over the layer, fading out toward its rim (the
    layer meets the horizon there)."""
    rand = Rand(31)
    shape = fbm(CLOUD_SIZE, 8, 4, rand)
    out = []
    for y in range(CLOUD_SIZE):
        for x in range(CLOUD_SIZE):
            dx = (x + 0.5) / CLOUD_SIZE * 2 - 1
            dy = (y + 0.5) / CLOUD_SIZE * 2 - 1
            rim = 1.0 - smooth((math.sqrt(dx * dx + dy * dy) - 0.55) / 0.4)
            out.append(smooth((shape[y * CLOUD_SIZE + x] - 0.42) / 0.22) * rim)
    return out


def clouds():
    """White clouds, greyer where they are thick, alpha their density."""
    return [shade((246, 246, 250), 1.0 - 0.22 * d) + (clamp8(235 * d),) for d in cloud_cover()]


def cube_direction(face, s, t):
    """Cube map face order +x, -x, +y, -y, +z, -z; s, t in -1..1 across and
    down the face."""
    return [(1.0, -t, -s), (-1.0, -t, s), (s, 1.0, t), (s, -1.0, -t), (s, -t, 1.0), (-s, -t, -1.0)][face]


def environment_faces():
    """The six faces of the environment cube: the sky's colour in every
    direction with the clouds where a ray meets their layer."""
    cover = cloud_cover()
    faces = []
    for face in range(6):
        px = []
        for j in range(ENV_SIZE):
            for i in range(ENV_SIZE):
                d = cube_direction(face, (i + 0.5) / ENV_SIZE * 2 - 1, (j + 0.5) / ENV_SIZE * 2 - 1)
                length = math.sqrt(sum(c * c for c in d))
                elevation = math.degrees(math.asin(d[1] / length))
                c = sky_colour(elevation)
                if d[1] > 0:
                    # Where the ray meets the cloud layer, as the dome shows it.
                    k = CLOUD_HEIGHT / d[1]
                    u = (d[0] * k / CLOUD_HALF + 1) / 2
                    v = (-d[2] * k / CLOUD_HALF + 1) / 2
                    if 0 <= u < 1 and 0 <= v < 1:
                        a = cover[int(v * CLOUD_SIZE) * CLOUD_SIZE + int(u * CLOUD_SIZE)] * 235 / 255.0
                        c = mix(c, (240, 240, 244), a)
                px.append(c + (255,))
        faces.append(px)
    return faces


def cube_bytes(size, faces):
    """An uncompressed A8R8G8B8 cube map with full mip chains."""
    levels = size.bit_length()
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000
    h = struct.pack("<4sIIIIIII", b"DDS ", 124, flags, size, size, 0, 0, levels) + b"\0" * 44
    h += struct.pack("<II4sIIIII", 32, 0x40 | 0x1, b"\0\0\0\0", 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    h += struct.pack("<IIIII", 0x1000 | 0x8 | 0x400000, 0x200 | 0xFC00, 0, 0, 0)
    data = bytearray(h)
    for face in faces:
        px, s = face, size
        for level in range(levels):
            for r, g, b, a in px:
                data += bytes((b, g, r, a))
            if level + 1 < levels:
                px, s = half(px, s, False)
    return bytes(data)


SKY_TEXTURES = ("sky_gradient.tga", "sky_layer.tga")
ENVIRONMENT = "sky_env.dds"


def tga_bytes(width, height, pixels):
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    return header + bytes(c for r, g, b, a in pixels for c in (b, g, r, a))


def write_sky(texture_directory):
    os.makedirs(texture_directory, exist_ok=True)
    for name, data in ((SKY_TEXTURES[0], tga_bytes(4, SKY_GRADIENT_HEIGHT, sky_gradient())),
                       (SKY_TEXTURES[1], tga_bytes(CLOUD_SIZE, CLOUD_SIZE, clouds())),
                       (ENVIRONMENT, cube_bytes(ENV_SIZE, environment_faces()))):
        with open(os.path.join(texture_directory, name), "wb") as f:
            f.write(data)


def sky_descriptions():
    # "priority": loaded whole whatever the texture quality (a reduced
    # gradient would lose its curve at the horizon, and the clouds their shape).
    return ["texture " + SKY_TEXTURES[0], "priority", "no_light", "no_fog", "",
            "texture " + SKY_TEXTURES[1], "priority", "translucent", "no_light", "no_fog", ""]
