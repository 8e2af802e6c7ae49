#!/usr/bin/env python3
"""Writes the demo particle effects: data/afx/*.afx, their textures under
data/textures/fx/, the debris models data/models/debris_*.x and the
blood-drop lists data/scripts/BloodDrops.txt and BloodDropsOF.txt.

    smoke_puff                 a grey puff: colour and opacity keys, growth, spin
    flash                      an additive flash on an 8 x 4 frame atlas
    spark_small                sparks (drawn from the spark buffer, no texture)
    debris_chunk               a chip of concrete (a mesh particle) thrown
                               up, gone before it falls back
    debris_wood, debris_metal  a bullet's splinters and shards (mesh
                               particles) on wood and metal
    heat_haze                  a sprite with a screen-distortion normal map
    explosion_light            an additive light sprite
    explosion_small            the explosive crate's death: an explosion power,
                               After (flash, chunk, light, haze) and Every
                               (smoke, sparks) sub-effects; its blast plays the
                               flash atlas at 26 frames a second, so the 32
                               frames last just past its 1.2 s life and never
                               wrap back to the first
    explosion_weak             the same with a power of 0.4 (a barrel whose
                               blast kills only the one bot beside it)
    e_dymek_spod_helikoptera   the dust blown up under a helicopter
    krew_kropla                a blood drop (its textures from the lists)
    smoke_column               the endless, unseen emitter of the smouldering
                               crate's smoke (the world key set_fx)
    smoke_wisp                 a faint puff of that column
    yard_soot, yard_smoke,     the yard's endless sprites, one of each blend:
    yard_glow                  multiply, alpha and additive; each texture a
                               flat disc in the middle (the colour the
                               yard's pictures expect) fading at the edge
    yard_fountain, yard_spark  an unseen emitter throwing sparks up
    yard_haze                  steam over the fire barrel with a distortion
                               normal map; it shares the smoke's texture, and
                               so its batch
    yard_lamp_glow             the lamp's light sprite
    z_wybuch_mozdzierz_cement_caly   mortar explosions of rockets and
    z_wybuch_mozdzierz_piasek        grenades, each with an explosion power:
    z_wybuch_mozdzierz_powietrze     on hard ground (grey dust and debris),
                                     on sand or coal (a brown dust cloud),
                                     in the air (fire, sparks and light)
    mortar_light, mortar_dust_grey,  their light and dust puffs
    mortar_dust_sand
    gate_dust                        the sandy dust the gate scene raises
                                     where its walker goes
    rakieta_blik, rakieta_ogien,     the rocket's trail, spawned every 32
    rakieta_dym                      units of its flight: a flash, fire and
                                     a smoke puff that lingers
    rakieta                          the rocket: its model models\rakieta.x
                                     flies forward at 1500 units a second
    granat_pocisk                    the launcher grenade and its model
                                     models\granat_pocisk.x (the weapon gives
                                     its speed)
    krew_na_ziemi                    floor blood: a flat decal that stays a
                                     minute
    muzzle_glock, muzzle_mp,         each weapon's muzzle flash, sized to
    muzzle_shotgun, muzzle_rlauncher, the held weapon
    muzzle_sniper
    hit_concrete, hit_metal, hit_wood, the impact of a bullet on each surface
    hit_sand, hit_snow, hit_water,   kind: a puff of its colour (sparks on
    hit_coal, hit_glass, hit_plastic metal, a glint on glass, with
                                     hit_glass_glint)
    krew0, z_E_krew_00               blood of a hit body and of the player
    z_emiter_dymek_krew              a cut-scene's bleeding wound: a faint red
                                     puff, one each frame it bleeds
    e_metal                          a bullet on an armoured body: a grey
                                     puff with sparks
    z_E_krew, z_E_krew_1             the knife's blood at the blade's tip
    muzzle_glauncher                 the grenade launcher's muzzle flash
    e_wystrzal_dzialo, rakieta_pocisk, the harbour submarine's cannon: its
    fala_02                          flash, its rocket, and the hull's foam

The bullet mark's texture textures\fx\spr_slad_kuli.tga: a dark hole.

Models: models\debris_chunk.x, debris_wood.x, debris_metal.x, models\rakieta.x, models\granat_pocisk.x and
the cartridge case prefabs\bronie\luska.x, which the characters eject.

No texture is used additively by one effect and normally by another, so the
game writes no "!fx_bugs.txt". The generated files are committed. They go to
the repository's data/, or to the data directory given as the first argument.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_meshes import material_mesh_text, textured_box  # noqa: E402
from gen_textures import write_file, write_tga  # noqa: E402
import solids  # noqa: E402


def concrete_chip():
    """A broken-off chip 4 x 3 x 3: a slab whose outline and faces are
    uneven, its top sloping as a break leaves it."""
    s = solids.Solid(16.0)
    s.prism("chip", "concrete", [(-2.0, 0.0), (-1.1, -1.5), (0.9, -1.3), (2.0, -0.2), (1.4, 1.5), (-0.7, 1.4)],
            0.0, 2.2, axis="y")
    s.prism("chip", "concrete", [(-1.3, -0.2), (-0.4, -1.0), (1.0, -0.6), (1.2, 0.8), (-0.5, 0.9)], 2.2, 3.0,
            axis="y")
    return s


def wood_splinter():
    """A splinter 4 long torn along the grain: a thin wedge with a ragged
    end."""
    s = solids.Solid(16.0)
    s.prism("chip", "wood_planks", [(-0.5, 0.0), (0.6, 0.1), (0.2, 0.6)], -2.0, 1.2, axis="z")
    s.prism("chip", "wood_planks", [(-0.2, 0.05), (0.45, 0.1), (0.1, 0.45)], 1.2, 2.0, axis="z")
    return s


def metal_shard():
    """A shard of sheet metal 4 across, bent up at one edge."""
    s = solids.Solid(16.0)
    s.prism("chip", "metal_plates", [(-2.0, 0.0), (1.0, 0.0), (1.8, 1.2), (1.5, 1.4), (0.8, 0.3), (-2.0, 0.3)],
            -1.2, 1.0, axis="x")
    return s

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")


def radial(size, colour, power=1.0):
    """A round blob: full alpha in the middle, none at the edge."""
    px = []
    half = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            d = (((x - half) ** 2 + (y - half) ** 2) ** 0.5) / half
            a = max(0.0, 1.0 - d) ** power
            px.append(colour + (int(round(255 * a)),))
    return px


def radial_additive(size, colour, power=1.0):
    """A round blob for additive drawing, which ignores alpha: the colour
    itself fades to black at the edge."""
    return [tuple(int(round(c * p[3] / 255.0)) for c in p[:3]) + (p[3],) for p in radial(size, colour, power)]


def radial_multiply(size, colour, power=1.0):
    """A round blob for multiplied drawing, which ignores alpha as well: the
    colour itself turns white (which leaves the picture as it is) toward the
    edge."""
    return [
        tuple(int(round(255 + (c - 255) * p[3] / 255.0)) for c in p[:3]) + (p[3],)
        for p in radial(size, colour, power)
    ]


def atlas(frames_x, frames_y, cell):
    """An 8 x 4 atlas of flash frames: a blob that grows, then fades. Its
    effects draw it additively, which ignores alpha: the colour fades to
    black with it."""
    width = frames_x * cell
    px = [(0, 0, 0, 0)] * (width * frames_y * cell)
    count = frames_x * frames_y
    for f in range(count):
        fx, fy = f % frames_x, f // frames_x
        t = f / (count - 1)
        radius = (cell / 2 - 1) * (0.35 + 0.65 * min(1.0, t * 3))
        fade = 1.0 - t
        for y in range(cell):
            for x in range(cell):
                d = (((x - cell / 2 + 0.5) ** 2 + (y - cell / 2 + 0.5) ** 2) ** 0.5) / radius
                a = max(0.0, 1.0 - d) * fade
                i = (fy * cell + y) * width + fx * cell + x
                colour = (255, 160 + 90 * (1 - t), 60 * (1 - t))
                px[i] = tuple(int(round(c * a)) for c in colour) + (int(round(255 * a)),)
    return width, frames_y * cell, px


def write_tga_rect(path, width, height, pixels):
    import struct

    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    data = bytearray()
    for r, g, b, a in pixels:
        data += bytes((b, g, r, a))
    write_file(path, header + bytes(data))


def disc(size, centre, edge, flat=0.45):
    """A disc of one colour (RGBA) out to `flat` of the radius, blending
    smoothly into the edge colour at the rim and beyond it."""
    px = []
    half = size / 2.0
    for y in range(size):
        for x in range(size):
            d = (((x + 0.5 - half) ** 2 + (y + 0.5 - half) ** 2) ** 0.5) / half
            t = min(1.0, max(0.0, (d - flat) / (1.0 - flat)))
            t = t * t * (3 - 2 * t)
            px.append(tuple(int(round(c + (e - c) * t)) for c, e in zip(centre, edge)))
    return px


# The yard's textures: (file, middle colour, rim colour), RGBA.
FLAT_NORMAL = (128, 128, 255, 255)
YARD_TEXTURES = (
    ("yard_soot.tga", (96, 84, 72, 255), (255, 255, 255, 255)),  # multiply: white leaves all as it is
    ("yard_smoke.tga", (210, 210, 215, 255), (210, 210, 215, 0)),
    ("yard_glow.tga", (255, 255, 255, 255), (0, 0, 0, 0)),  # additive: black adds nothing
    ("yard_lamp.tga", (255, 255, 255, 255), (0, 0, 0, 0)),
    ("yard_haze_normal.tga", (192, 96, 232, 255), FLAT_NORMAL),
)
YARD_TEXTURE_SIZE = 64


def haze_normal(size):
    """A ring of tilted normals around a flat middle (0x80, 0x80, 0xFF flat)."""
    px = []
    half = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            dx, dy = (x - half) / half, (y - half) / half
            d = (dx * dx + dy * dy) ** 0.5
            w = max(0.0, 1.0 - abs(d - 0.6) / 0.4) * 0.5
            px.append((int(128 + 127 * dx * w), int(128 + 127 * dy * w), 255, 255))
    return px


EFFECTS = {
    "smoke_puff": """Type Sprite
Filename textures\\fx\\smoke.tga
Scale 24 24 1
Scale_Rand 8 8 0
Move true
Vel 0 40 0
Vel_Rand 30 16 30
Grow 0.8
Spinning_Sprite true
Spinning_Speed 30
Spinning_Speed_Rand 20
Life_Time 2.5
Life_Time_Rand 0.5
dwColor 2
Color 0 90 90 90
Color 1 40 40 40
Color_Time 0 0
Color_Time 1 1
dwAlpha 3
Alpha 0 0
Alpha 1 160
Alpha 2 0
Alpha_Time 0 0
Alpha_Time 1 0.2
Alpha_Time 2 1
Disappear_Distance 3000
""",
    "flash": """Type Sprite
Filename textures\\fx\\flash_atlas.tga
Additive true
Animated_Sprite_Texture true
Animated_Sprite_FPS 64
Scale 96 96 1
Life_Time 0.5
dwColor 1
Color 0 255 255 255
dwAlpha 2
Alpha 0 255
Alpha 1 0
Alpha_Time 0 0
Alpha_Time 1 1
""",
    "spark_small": """Type Spark
Move true
Vel 0 150 0
Vel_Rand 300 200 300
Gravity 600
Life_Time 0.6
Life_Time_Rand 0.3
Accelerate_After 0.1
Accelerate_Coef 200
Accelerate_For 0.3
""",
    # Chips of concrete: thrown up and gone while still rising or falling
    # back, never reaching the ground they would sink into (a mesh particle
    # meets nothing). The slowest (200 up) is back at its start after 0.57 s.
    "debris_chunk": """Type Mesh
Filename models\\debris_chunk.x
Move true
Vel 0 260 0
Vel_Rand 300 120 300
Gravity 700
Scale 1 1 1
Life_Time 0.45
""",
    # A bullet's splinters and shards: knocked off the surface, short-lived.
    "debris_wood": """Type Mesh
Filename models\\debris_wood.x
Move true
Vel 0 120 0
Vel_Rand 140 80 140
Gravity 700
Scale 1 1 1
Life_Time 0.3
""",
    "debris_metal": """Type Mesh
Filename models\\debris_metal.x
Move true
Vel 0 120 0
Vel_Rand 160 80 160
Gravity 700
Scale 1 1 1
Life_Time 0.3
""",
    "heat_haze": """Type Sprite
Filename textures\\fx\\haze.tga
DistortionNormal textures\\fx\\haze_normal.tga
Scale 80 80 1
Grow 0.5
Life_Time 0.8
dwColor 1
Color 0 255 255 255
dwAlpha 2
Alpha 0 60
Alpha 1 0
Alpha_Time 0 0
Alpha_Time 1 1
""",
    "explosion_light": """Type Sprite
Filename textures\\fx\\glow.tga
Additive true
Light_Sprite true
Scale 200 200 1
Life_Time 0.4
dwColor 1
Color 0 255 200 120
dwAlpha 2
Alpha 0 255
Alpha 1 0
Alpha_Time 0 0
Alpha_Time 1 1
""",
    "explosion_small": """Type Sprite
Filename textures\\fx\\flash_atlas.tga
Additive true
Animated_Sprite_Texture true
Animated_Sprite_FPS 26
Pos 0 32 0
Scale 64 64 1
Grow 1.5
Life_Time 1.2
Explosion_Power 1.5
dwColor 2
Color 0 255 190 90
Color 1 120 40 10
Color_Time 0 0
Color_Time 1 1
dwAlpha 2
Alpha 0 255
Alpha 1 0
Alpha_Time 0 0
Alpha_Time 1 1
After 0 flash 0
After 0 debris_chunk 0
After 0 debris_chunk 0.1
After 0.05 explosion_light 0
After 0.1 heat_haze 0
Every 0.08 smoke_puff 0.04
Every 0.05 spark_small 0.02
""",
    "e_dymek_spod_helikoptera": """Type Sprite
Filename textures\\fx\\smoke.tga
Pos_Rand 200 0 200
Scale 48 24 1
Move true
Vel 0 30 0
Vel_Rand 160 20 160
Grow 0.6
Life_Time 1.5
Life_Time_Rand 0.5
dwColor 1
Color 0 150 130 100
dwAlpha 3
Alpha 0 0
Alpha 1 90
Alpha 2 0
Alpha_Time 0 0
Alpha_Time 1 0.3
Alpha_Time 2 1
""",
    "krew_kropla": """Type BloodDrop
Move true
Vel 0 80 0
Vel_Rand 120 60 120
Gravity 500
Scale 3 3 1
Life_Time 1.5
dwColor 1
Color 0 255 255 255
dwAlpha 1
Alpha 0 255
""",
    "smoke_column": """Type Sprite
Filename textures\\fx\\smoke.tga
Pos 0 64 0
Life_Time -1
dwAlpha 1
Alpha 0 0
Every 0.4 smoke_wisp 0.3
""",
    "smoke_wisp": """Type Sprite
Filename textures\\fx\\smoke.tga
Scale 12 12 1
Move true
Vel 0 24 0
Vel_Rand 8 6 8
Grow 0.5
Life_Time 3
dwColor 1
Color 0 70 70 70
dwAlpha 3
Alpha 0 0
Alpha 1 70
Alpha 2 0
Alpha_Time 0 0
Alpha_Time 1 0.3
Alpha_Time 2 1
""",
    # The yard's effects never end (Life_Time -1): each keeps one colour and
    # opacity all its life.
    "yard_soot": """Type Sprite
Filename textures\\fx\\yard_soot.tga
Multiply true
Scale 96 96 1
Life_Time -1
dwColor 1
Color 0 220 200 180
dwAlpha 1
Alpha 0 255
""",
    "yard_smoke": """Type Sprite
Filename textures\\fx\\yard_smoke.tga
Scale 96 96 1
Life_Time -1
dwColor 1
Color 0 235 225 205
dwAlpha 1
Alpha 0 150
""",
    "yard_glow": """Type Sprite
Filename textures\\fx\\yard_glow.tga
Additive true
Scale 96 96 1
Life_Time -1
dwColor 1
Color 0 200 150 90
dwAlpha 1
Alpha 0 255
""",
    "yard_fountain": """Type Sprite
Filename textures\\fx\\smoke.tga
Life_Time -1
dwAlpha 1
Alpha 0 0
Every 0.04 yard_spark 0.02
""",
    "yard_spark": """Type Spark
Move true
Vel 0 260 0
Vel_Rand 140 80 140
Gravity 500
Life_Time 0.9
Life_Time_Rand 0.3
""",
    "yard_haze": """Type Sprite
Filename textures\\fx\\yard_smoke.tga
DistortionNormal textures\\fx\\yard_haze_normal.tga
Pos 0 40 0
Scale 96 96 1
Life_Time -1
dwColor 1
Color 0 255 255 255
dwAlpha 1
Alpha 0 90
""",
    "yard_lamp_glow": """Type Sprite
Filename textures\\fx\\yard_lamp.tga
Additive true
Light_Sprite true
Scale 100 100 1
Life_Time -1
dwColor 1
Color 0 255 210 150
dwAlpha 1
Alpha 0 255
""",
}

# The mortar explosions differ by what they throw up; all three push objects
# and sound alike (grenade sounds, chosen by distance). Their power 0.5 keeps
# a grenade's or a rocket's blast to a few metres: a character's reach is
# 1000 times it (500), the player's 480 at any power up to 1.
def mortar(dust, extra):
    return """Type Sprite
Filename textures\\fx\\blast_glow.tga
Additive true
Pos 0 24 0
Scale 112 112 1
Grow 1.2
Life_Time 1.0
Explosion_Power 0.5
dwColor 2
Color 0 255 200 110
Color 1 140 50 10
Color_Time 0 0
Color_Time 1 1
dwAlpha 2
Alpha 0 255
Alpha 1 0
Alpha_Time 0 0
Alpha_Time 1 1
After 0.05 mortar_light 0
""" + ("Every 0.06 %s 0.03\n" % dust if dust else "") + extra


def dust(colour):
    return """Type Sprite
Filename textures\\fx\\smoke.tga
Pos_Rand 48 8 48
Scale 40 40 1
Scale_Rand 16 16 0
Move true
Vel 0 70 0
Vel_Rand 120 60 120
Grow 1.0
Life_Time 2.0
Life_Time_Rand 0.6
dwColor 1
Color 0 %d %d %d
dwAlpha 3
Alpha 0 0
Alpha 1 170
Alpha 2 0
Alpha_Time 0 0
Alpha_Time 1 0.15
Alpha_Time 2 1
Disappear_Distance 4000
""" % colour


EFFECTS.update({
    "z_wybuch_mozdzierz_cement_caly": mortar("mortar_dust_grey", "After 0 debris_chunk 0\nAfter 0 debris_chunk 0.05\n"),
    "z_wybuch_mozdzierz_piasek": mortar("mortar_dust_sand", ""),
    "z_wybuch_mozdzierz_powietrze": mortar(None, "Every 0.1 spark_small 0.05\n"),
    "mortar_light": """Type Sprite
Filename textures\\fx\\blast_glow.tga
Additive true
Light_Sprite true
Pos 0 24 0
Scale 220 220 1
Life_Time 0.4
dwColor 1
Color 0 255 200 120
dwAlpha 2
Alpha 0 255
Alpha 1 0
Alpha_Time 0 0
Alpha_Time 1 1
""",
    "mortar_dust_grey": dust((120, 118, 112)),
    "mortar_dust_sand": dust((170, 140, 95)),
    "gate_dust": dust((150, 128, 96)),
    "rakieta_blik": """Type Sprite
Filename textures\\fx\\blast_glow.tga
Additive true
Scale 28 28 1
Life_Time 0.08
dwColor 1
Color 0 255 240 200
dwAlpha 1
Alpha 0 255
""",
    "rakieta_ogien": """Type Sprite
Filename textures\\fx\\blast_glow.tga
Additive true
Scale 16 16 1
Life_Time 0.3
dwColor 2
Color 0 255 170 60
Color 1 160 30 0
Color_Time 0 0
Color_Time 1 1
dwAlpha 2
Alpha 0 255
Alpha 1 0
Alpha_Time 0 0
Alpha_Time 1 1
""",
    "rakieta_dym": """Type Sprite
Filename textures\\fx\\smoke.tga
Scale 14 14 1
Move true
Vel 0 12 0
Vel_Rand 10 10 10
Grow 1.4
Spinning_Sprite true
Spinning_Speed 40
Spinning_Speed_Rand 30
Life_Time 1.6
Life_Time_Rand 0.4
dwColor 1
Color 0 150 150 150
dwAlpha 2
Alpha 0 130
Alpha 1 0
Alpha_Time 0 0
Alpha_Time 1 1
Disappear_Distance 4000
""",
    "rakieta": """Type Mesh
Filename models\\rakieta.x
Move true
Use_Rotation true
Vel 0 0 1500
Life_Time 10
""",
    "granat_pocisk": """Type Mesh
Filename models\\granat_pocisk.x
Move true
Use_Rotation true
Life_Time 10
""",
    "krew_na_ziemi": """Type Sprite
Filename textures\\fx\\blood_floor_1.tga
Flat_Rotation true
Scale 32 32 1
Life_Time 60
dwColor 1
Color 0 255 255 255
dwAlpha 2
Alpha 0 230
Alpha 1 0
Alpha_Time 0 0.9
Alpha_Time 1 1
""",
})

# ---- The harbour's submarine ------------------------------------------------------------------

# The deck cannon's muzzle flash, its rocket (the launcher's model, its
# speed set by the launch) and the foam the hull leaves along its side, five
# puffs a second lying flat on the water.
EFFECTS.update({
    "e_wystrzal_dzialo": """Type Sprite
Filename textures\\fx\\blast_glow.tga
Additive true
Scale 40 40 1
Life_Time 0.15
dwColor 2
Color 0 255 235 170
Color 1 255 120 30
Color_Time 0 0
Color_Time 1 1
dwAlpha 2
Alpha 0 255
Alpha 1 0
Alpha_Time 0 0
Alpha_Time 1 1
""",
    "rakieta_pocisk": """Type Mesh
Filename models\\rakieta.x
Move true
Use_Rotation true
Life_Time 10
""",
    "fala_02": """Type Sprite
Filename textures\\fx\\smoke.tga
Flat_Rotation true
Scale 36 36 1
Scale_Rand 10 10 0
Grow 1.2
Life_Time 2.4
Life_Time_Rand 0.4
dwColor 1
Color 0 225 235 240
dwAlpha 3
Alpha 0 0
Alpha 1 170
Alpha 2 0
Alpha_Time 0 0
Alpha_Time 1 0.15
Alpha_Time 2 1
Disappear_Distance 5000
""",
})

# ---- Shots ------------------------------------------------------------------------------------

# The muzzle flash of each weapon: (name, size, life). The held weapons are
# drawn at a tenth of their size a couple of units before the eye, so the
# flashes are small.
MUZZLE_FLASHES = (
    ("muzzle_glock", 2.5, 0.05),
    ("muzzle_mp", 3.0, 0.04),
    ("muzzle_shotgun", 5.0, 0.07),
    ("muzzle_rlauncher", 7.0, 0.12),
    ("muzzle_sniper", 4.0, 0.06),
)


def muzzle_flash(size, life):
    return """Type Sprite
Filename textures\\fx\\blast_glow.tga
Additive true
Scale %g %g 1
Life_Time %g
dwColor 2
Color 0 255 235 170
Color 1 255 140 40
Color_Time 0 0
Color_Time 1 1
dwAlpha 2
Alpha 0 255
Alpha 1 0
Alpha_Time 0 0
Alpha_Time 1 1
""" % (size, size, life)


def impact_puff(colour, size, alpha, extra=""):
    """A quick puff of the surface's colour thrown off the wall."""
    return """Type Sprite
Filename textures\\fx\\smoke.tga
Scale %g %g 1
Scale_Rand 3 3 0
Move true
Vel 0 20 0
Vel_Rand 30 30 30
Grow 1.2
Life_Time 0.7
Life_Time_Rand 0.2
dwColor 1
Color 0 %d %d %d
dwAlpha 3
Alpha 0 %d
Alpha 1 %d
Alpha 2 0
Alpha_Time 0 0
Alpha_Time 1 0.1
Alpha_Time 2 1
Disappear_Distance 3000
%s""" % (size, size, colour[0], colour[1], colour[2], alpha, alpha, extra)


# The impact effect of each surface kind of the weapons' hit lists, and the
# blood of hits on bodies.
IMPACTS = {
    "hit_concrete": impact_puff((150, 146, 138), 10, 200),
    "hit_metal": impact_puff((90, 90, 95), 6, 120,
                             "After 0 spark_small 0\nAfter 0 spark_small 0.02\nAfter 0 debris_metal 0\n"),
    "hit_wood": impact_puff((120, 80, 40), 9, 200, "After 0 debris_wood 0\nAfter 0 debris_wood 0.03\n"),
    "hit_sand": impact_puff((190, 160, 110), 14, 210),
    "hit_snow": impact_puff((240, 240, 250), 14, 220),
    "hit_water": impact_puff((200, 220, 235), 12, 180),
    "hit_coal": impact_puff((30, 28, 26), 12, 220),
    "hit_glass": impact_puff((220, 235, 240), 5, 140, "After 0 hit_glass_glint 0\n"),
    "hit_plastic": impact_puff((200, 200, 190), 7, 160),
    "krew0": impact_puff((140, 0, 0), 8, 230),
    "z_emiter_dymek_krew": impact_puff((110, 0, 0), 4, 90),
    "e_metal": impact_puff((110, 110, 120), 6, 150, "After 0 spark_small 0\n"),
    "z_E_krew_00": impact_puff((120, 0, 0), 10, 230, "After 0 krew_kropla 0\n"),
    "hit_glass_glint": """Type Sprite
Filename textures\\fx\\blast_glow.tga
Additive true
Scale 6 6 1
Life_Time 0.15
dwColor 1
Color 0 220 240 255
dwAlpha 2
Alpha 0 255
Alpha 1 0
Alpha_Time 0 0
Alpha_Time 1 1
""",
}

EFFECTS.update({name: muzzle_flash(size, life) for name, size, life in MUZZLE_FLASHES})
EFFECTS.update(IMPACTS)

# ---- The knife and the grenade launcher --------------------------------------------------

# The knife's stab: a dark spray at the blade's tip with a drop that falls,
# and a small bright spatter; the grenade launcher's muzzle flash.
EFFECTS.update({
    "z_E_krew": impact_puff((110, 0, 0), 9, 240, "After 0 krew_kropla 0\n"),
    "z_E_krew_1": impact_puff((160, 12, 12), 5, 255),
    "muzzle_glauncher": muzzle_flash(6.0, 0.1),
})


# ---- A weaker barrel's blast ----------------------------------------------------------------

# The arena's blast barrel beside a bot: the explosive crate's sprites with
# an explosion power of 0.4 (the characters' reach 400), so that the one bot
# beside it dies and the cast farther off is spared.
EFFECTS["explosion_weak"] = EFFECTS["explosion_small"].replace("Explosion_Power 1.5", "Explosion_Power 0.4")


def bullet_hole(size):
    """The bullet mark: a dark hole with a soft rim, drawn blended."""
    px = []
    half = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            d = (((x - half) ** 2 + (y - half) ** 2) ** 0.5) / half
            a = 255 if d < 0.45 else int(round(255 * max(0.0, 1.0 - (d - 0.45) / 0.55)))
            shade = 18 if d < 0.45 else 45
            px.append((shade, shade, shade, a))
    return px


BLOOD_DROPS = """// Textures of blood-drop particles.
textures\\fx\\blood_drop_1.tga
textures\\fx\\blood_drop_2.tga
"""
BLOOD_DROPS_OF = """// Floor blood: its presence lets the drops leave blood on flat ground.
textures\\fx\\blood_floor_1.tga
"""


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else DATA
    afx = os.path.join(root, "afx")
    os.makedirs(afx, exist_ok=True)
    for name, text in EFFECTS.items():
        with open(os.path.join(afx, name + ".afx"), "w", newline="\r\n") as f:
            f.write(text)

    tex = os.path.join(root, "textures", "fx")
    write_tga(os.path.join(tex, "smoke.tga"), 32, radial(32, (255, 255, 255), 1.5))
    write_tga(os.path.join(tex, "glow.tga"), 32, radial_additive(32, (255, 255, 255), 2.0))
    write_tga(os.path.join(tex, "haze.tga"), 32, radial(32, (255, 255, 255), 1.0))
    write_tga(os.path.join(tex, "blast_glow.tga"), 32, radial_additive(32, (255, 255, 255), 1.5))
    write_tga(os.path.join(tex, "haze_normal.tga"), 32, haze_normal(32))
    for name, centre, edge in YARD_TEXTURES:
        write_tga(os.path.join(tex, name), YARD_TEXTURE_SIZE, disc(YARD_TEXTURE_SIZE, centre, edge))
    width, height, px = atlas(8, 4, 16)
    write_tga_rect(os.path.join(tex, "flash_atlas.tga"), width, height, px)
    # Blood drops are drawn multiplied.
    write_tga(os.path.join(tex, "blood_drop_1.tga"), 8, radial_multiply(8, (150, 0, 0), 0.7))
    write_tga(os.path.join(tex, "blood_drop_2.tga"), 8, radial_multiply(8, (110, 0, 0), 1.0))
    write_tga(os.path.join(tex, "blood_floor_1.tga"), 16, radial(16, (90, 0, 0), 0.5))
    write_tga(os.path.join(tex, "spr_slad_kuli.tga"), 16, bullet_hole(16))

    # Chips of the library's concrete, wood and metal, a few units across.
    for name, chip in (("debris_chunk", concrete_chip), ("debris_wood", wood_splinter),
                       ("debris_metal", metal_shard)):
        write_file(os.path.join(root, "models", name + ".x"), material_mesh_text(name, chip().flat_faces()).encode())

    # Projectiles and the cartridge case, built at their real size.
    for name, lo, hi in (("models\\rakieta.x", (-3.0, -3.0, -18.0), (3.0, 3.0, 18.0)),
                         ("models\\granat_pocisk.x", (-3.0, -3.0, -5.0), (3.0, 3.0, 5.0)),
                         ("prefabs\\bronie\\luska.x", (-0.6, -0.6, -1.8), (0.6, 0.6, 1.8))):
        stem = name.split("\\")[-1][:-2]
        write_file(os.path.join(root, *name.split("\\")),
                   material_mesh_text(stem, textured_box(lo, hi, "metal_plates")).encode())

    scripts = os.path.join(root, "scripts")
    os.makedirs(scripts, exist_ok=True)
    with open(os.path.join(scripts, "BloodDrops.txt"), "w", newline="\r\n") as f:
        f.write(BLOOD_DROPS)
    with open(os.path.join(scripts, "BloodDropsOF.txt"), "w", newline="\r\n") as f:
        f.write(BLOOD_DROPS_OF)


if __name__ == "__main__":
    main()
