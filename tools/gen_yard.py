#!/usr/bin/env python3
"""Writes the outdoor yard, worlds\\yard.w, and its meshes, on the .x writer of
gen_meshes.py. The yard shows the effects drawn in the open: one sprite of
each blend, a spark fountain, a heat haze and a lamp's glow behind a wall.

A walled 4096 x 4096 ground (y = 0) under the sky light. The player starts
at "game_start_point", (0, 37, -500), looking along +z. Ahead of him:

    z = 300, x -512 .. 512     a brick wall (yard_backdrop), the background
                               of the effects in front of it
    z = 100                    the effects, each started by the FX key of a
                               marker light (range 0) at:
      x = -500                   the fire barrel and the steam above it
                                 (yard_haze: a distortion normal map)
      x = -300                   soot (yard_soot, multiply)
      x = -100                   smoke (yard_smoke, alpha)
      x = 100                    a glow (yard_glow, additive)
      x = 300                    the spark fountain on its base (yard_fountain)
    x 700 .. 1500, z = 800     the lamp wall (yard_lamp_wall); on its south
                               side the lamp post at (1100, 0, 770) and its
                               glow, a light sprite, at (1100, 200, 776): 16
                               units in front of the wall, seen from the
                               south and hidden by the wall from the north

West of the start, the projectile ground (rockets, grenades, cartridge
cases and blood drops land here; the ground itself is concrete, cement):

    x -1600 .. -1200, z -900 .. -500   a sand patch (yard_sand), 0.5 up
    x -1100 .. -700,  z -900 .. -500   a coal patch (yard_coal), 0.5 up
    x -1600 .. -1300, z -300 .. 0      a 45-degree slope (yard_slope) rising
                                       towards +x to 300 units
    (-1000, 0, -150)                   a table (yard_table): a 128 x 128 top
                                       at 60..64 on four legs
    (-1200, 0, 600)                    a high wall (yard_high_wall), 600
                                       wide, 1024 high
    (-400, 12, -900)                   a rigid-body crate (yard_crate), 24
                                       units a side

South-east of the start, a two-storey hut (the map of the storey around the
player shows its floors and walls), centred on (1100, 0, -1100), 768 x 768:

    y 0 .. 8       the ground floor (yard_hut_floor, floor tiles)
    y 8 .. 304     the ground storey's walls (yard_hut_walls, brick with
                   concrete tops), a door in the south wall
    y 304 .. 320   the upper floor (yard_hut_upper, wood planks over a
                   plaster ceiling), leaving a stairwell along the north wall
    y 8 .. 320     the stairs (yard_hut_stairs, concrete) up the stairwell,
                   rising towards +x
    y 320 .. 560   the upper storey's walls (yard_hut_upper_walls), no roof
    (1250, 8, -1300)   a small crate on the ground floor (yard_hut_crate,
                   64 units a side: too small for the map)

North of the walls, the lawn (yard_lawn, 0.5 up, x -1536 .. 1536,
z 880 .. 2032), on which grass grows, and in it:

    (-768, 0, 1456)    a 50-degree bank of lawn (yard_bank), 192 x 384,
                       rising towards +x: too steep for grass
    (768, 1, 1456)     a 384 x 384 patch of dirt (yard_dirt): no grass
    (0, 0, 2048)       the box of the grass, "grass": a unit cube scaled
                       3072 x 512 x 3072, neither drawn nor hit by anything;
                       the grass grid and the dust cover it

West of the hut, against its wall, a second table (yard_roach_table, the
table's mesh) at (650, 0, -1100), and on its top the trigger
yard_roach_trigger that releases 12 cockroaches there
(prefabs/obiekty/karaluch.x, a 6 x 3 x 12 beetle of coal: body, head, legs).

East of the start, two window panes in wooden frames facing the start
(yard_pane_a at (400, 0, -200), yard_pane_b at (600, 0, -200)): a 96 x 128
pane of window glass (two faces) 48 above the ground, whose death breaks it
into shards (two subdivision passes, two seconds) that bounce off the world
(pane a) or fall through it (pane b). A round or a blast that reaches a pane
breaks it, and so does the trigger yard_pane_X_trigger, which kills its pane
(the console's "Action yard_pane_a_trigger"); the dying pane passes
its action on to yard_pane_X_gone, which deletes the pane's sector, so that
its shards take its place.

worlds\\yard_rain.w is the same yard with a light named "Rain": rain falls
around the camera.

The haze's marker comes before the smoke's in the file, so the haze is
spawned first and comes first in the batch the two share (one texture).

    models/yard_ground.x            the ground (concrete)
    models/yard_sand.x, _coal.x     the patches (sand, coal)
    models/yard_slope.x             the slope (dirt) and its back face
    models/yard_lawn.x              the lawn (lawn, with grow)
    models/yard_bank.x              the bank (lawn) with its back and sides
    models/yard_dirt.x              the dirt patch
    models/grass_box.x              a unit cube centred on its origin
    models/yard_table.x             the table (wood planks)
    models/yard_high_wall.x         1024 high (concrete)
    models/yard_wall_ns.x, _ew.x    the walls around it, 4096 long, 256 high,
                                    16 thick (brick, concrete tops)
    models/yard_backdrop.x          1024 x 256 x 16 (brick)
    models/yard_lamp_wall.x         800 x 256 x 16 (brick)
    models/yard_lamp_post.x         8 x 180 x 8 (metal plates)
    models/yard_barrel.x            40 x 48 x 40 (metal plates)
    models/yard_fountain.x          the fountain's base, 48 x 16 x 48 (concrete)
    models/yard_hut_*.x             the hut's floors, walls, stairs and crate
    models/yard_pane.x              a window pane (window glass)
    models/yard_pane_frame.x        its frame (wood planks)
    prefabs/obiekty/karaluch.x      a cockroach
    worlds/yard.bzr, yard_rain.bzr  no Bezier paths (the yard has none; the
                                    file is there so that none is missed)

Every surface comes from the material library (materials.py), the sky and
the light from the demo world's sky dome and sky light (the arena's header).
The effects come from gen_fx.py. The files go to the repository's data/, or
to the data directory given as the first argument.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_meshes as meshes  # noqa: E402  (the shared .x writer)
import solids  # noqa: E402
from gen_arena import World  # noqa: E402  (the world file writer)

DATA = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data")

HALF = 2048.0  # half the yard's side
START = (0, 37, -500)
EFFECT_ROW_Z = 100
# Where the effects stand: (marker name, FX name, marker position).
EFFECTS = (
    ("yard_haze", "yard_haze", (-500, 48, EFFECT_ROW_Z)),
    ("yard_soot", "yard_soot", (-300, 96, EFFECT_ROW_Z)),
    ("yard_smoke", "yard_smoke", (-100, 96, EFFECT_ROW_Z)),
    ("yard_glow", "yard_glow", (100, 96, EFFECT_ROW_Z)),
    ("yard_fountain", "yard_fountain", (300, 16, EFFECT_ROW_Z)),
    ("yard_lamp", "yard_lamp_glow", (1100, 200, 776)),
)

# The projectile ground: where each piece stands (its mesh is built around
# its own origin).
SAND_PATCH = (-1400, 0.5, -700)
COAL_PATCH = (-900, 0.5, -700)
SLOPE = (-1450, 0, -150)
TABLE = (-1000, 0, -150)
HIGH_WALL = (-1200, 0, 600)
CRATE = (-400, 12, -900)
SLOPE_HALF = 150.0

# The hut: its centre, half its side, its walls' thickness, the top of the
# ground floor, the upper floor's underside and top, the upper walls' top,
# where the stairwell starts (local z) and the door's half width.
HUT = (1100, 0, -1100)
HUT_HALF = 384.0
HUT_WALL = 16.0
HUT_GROUND_TOP = 8.0
HUT_CEILING = 304.0
HUT_UPPER_TOP = 320.0
HUT_UPPER_WALLS_TOP = 560.0
HUT_STAIRWELL_Z = 192.0
HUT_DOOR_HALF = 48.0
HUT_STEP_RISE = 24.0
HUT_CRATE = (1250, 8, -1300)
ROACH_TABLE = (650, 0, -1100)

# The lawn and what stands in it; the grass box.
LAWN = (0, 0.5, 1456)
LAWN_HALF = (1536.0, 576.0)
BANK = (-768, 0, 1456)
BANK_RUN, BANK_DEPTH, BANK_DEGREES = 192.0, 384.0, 50.0
DIRT_PATCH = (768, 1.0, 1456)
GRASS_BOX = (0, 0, 2048)
GRASS_BOX_SCALE = (3072, 512, 3072)

# The window panes: name, place, whether the shards pass through the world
# (the crash's "no collision" word), and the sector its death deletes.
PANES = (("yard_pane_a", (400, 0, -200), 0, 41), ("yard_pane_b", (600, 0, -200), 1, 42))
PANE_HALF = 48.0  # the pane's half width
PANE_BOTTOM, PANE_TOP = 48.0, 176.0
PANE_FRAME = 8.0  # the frame's width and depth


def slope(material, half):
    """A 45-degree ramp over -half..half in x and z, rising towards +x from
    0 to 2 half, with the vertical face at its high end."""
    x0, x1, z0, z1, h = -half, half, -half, half, 2 * half
    n = 0.5 ** 0.5
    return [(material, (-n, n, 0), [(x0, 0.0, z1), (x1, h, z1), (x1, h, z0), (x0, 0.0, z0)]),
            (material, (1, 0, 0), [(x1, h, z0), (x1, h, z1), (x1, 0.0, z1), (x1, 0.0, z0)])]


def bank(material, run, depth, degrees):
    """A ramp over -run/2..run/2 in x and -depth/2..depth/2 in z rising
    towards +x at the given angle from 0, closed at its high end and its
    sides."""
    x0, x1, z0, z1 = -run / 2, run / 2, -depth / 2, depth / 2
    h = run * math.tan(math.radians(degrees))
    s, c = math.sin(math.radians(degrees)), math.cos(math.radians(degrees))
    return [(material, (-s, c, 0), [(x0, 0.0, z1), (x1, h, z1), (x1, h, z0), (x0, 0.0, z0)]),
            (material, (1, 0, 0), [(x1, h, z0), (x1, h, z1), (x1, 0.0, z1), (x1, 0.0, z0)]),
            (material, (0, 0, -1), [(x0, 0.0, z0), (x1, h, z0), (x1, 0.0, z0)]),
            (material, (0, 0, 1), [(x1, h, z1), (x0, 0.0, z1), (x1, 0.0, z1)])]


def table(material):
    """A 128 x 128 top at 60..64 on four 4 x 60 legs at its corners."""
    faces = meshes.textured_box((-64.0, 60.0, -64.0), (64.0, 64.0, 64.0), material)
    for x in (-60.0, 56.0):
        for z in (-60.0, 56.0):
            faces += meshes.textured_box((x, 0.0, z), (x + 4.0, 60.0, z + 4.0), material)
    return faces


def hut_walls(y0, y1, door):
    """The four walls of the hut between heights y0 and y1, a door 160 high
    in the middle of the south wall when asked."""
    h, t = HUT_HALF, HUT_WALL
    faces = []
    if door:
        d = HUT_DOOR_HALF
        faces += meshes.textured_box((-h, y0, -h), (-d, y1, -h + t), "brick", top="concrete")
        faces += meshes.textured_box((d, y0, -h), (h, y1, -h + t), "brick", top="concrete")
        faces += meshes.textured_box((-d, y0 + 160.0, -h), (d, y1, -h + t), "brick", top="concrete")
    else:
        faces += meshes.textured_box((-h, y0, -h), (h, y1, -h + t), "brick", top="concrete")
    faces += meshes.textured_box((-h, y0, h - t), (h, y1, h), "brick", top="concrete")
    faces += meshes.textured_box((-h, y0, -h + t), (-h + t, y1, h - t), "brick", top="concrete")
    faces += meshes.textured_box((h - t, y0, -h + t), (h, y1, h - t), "brick", top="concrete")
    return faces


def hut_stairs():
    """Steps from the ground floor up to the upper floor along the north
    wall, each HUT_STEP_RISE higher than the last, rising towards +x to end
    at the stairwell's east end."""
    h, t = HUT_HALF, HUT_WALL
    steps = int((HUT_UPPER_TOP - HUT_GROUND_TOP) / HUT_STEP_RISE)
    run = 48.0
    x_end = h - t
    faces = []
    for i in range(steps):
        x0 = x_end - (steps - i) * run
        top = HUT_GROUND_TOP + (i + 1) * HUT_STEP_RISE
        faces += meshes.textured_box((x0, HUT_GROUND_TOP, HUT_STAIRWELL_Z), (x0 + run, top, h - t), "concrete")
    return faces


def add_panes(w):
    """The two panes, each with the trigger that kills it and the marker its
    death passes its action to, which deletes the pane's sector. Crash
    words: two passes, (kept), no collision, two seconds, (kept), 1.8 thick,
    speed 1, (kept)."""
    for name, pos, through, sector in PANES:
        w.mesh("models\\yard_pane_frame.x", name + "_frame", pos)
        # "death_params_1" first: its first word switches the death
        # parameters on, and the lines before it would be dropped. Its
        # words 7 to 9 let blasts, secondary and primary hits reach the
        # pane, so that a shot or a blast breaks it; health 10 is one round.
        w.mesh("models\\yard_pane.x", name, pos, "flags 1", "sector_idx %d" % sector,
               "death_params_1 1 1 0 0 0 0 1 1 1 0 10", "death_params_pane_crash_on 1",
               "death_params_pane_crash_params 2 1 %d 2 1 1.8 1 0.2" % through,
               "death_params_ActivateObjectName %s_gone" % name)
        above = (pos[0], PANE_TOP + 40, pos[2])
        w.zone(name + "_trigger", above, 0, "action_general_opt 1 0", "action_kill_object " + name)
        w.zone(name + "_gone", above, 0, "action_general_opt 1 0", "action_render_params_delete_sector %d" % sector)


def pane_parts():
    """The pane (its glass facing the start, -z) and its frame: two posts from
    the ground, a sill under the pane and a lintel over it."""
    h, f = PANE_HALF, PANE_FRAME
    glass = [("window_glass", (0, 0, -1), [(-h, PANE_TOP, 0.0), (h, PANE_TOP, 0.0), (h, PANE_BOTTOM, 0.0),
                                           (-h, PANE_BOTTOM, 0.0)])]
    box = meshes.textured_box
    frame = (box((-h - f, 0.0, -f / 2), (-h, PANE_TOP + f, f / 2), "wood_planks") +
             box((h, 0.0, -f / 2), (h + f, PANE_TOP + f, f / 2), "wood_planks") +
             box((-h, PANE_BOTTOM - f, -f / 2), (h, PANE_BOTTOM, f / 2), "wood_planks") +
             box((-h, PANE_TOP, -f / 2), (h, PANE_TOP + f, f / 2), "wood_planks"))
    return {"yard_pane": glass, "yard_pane_frame": frame}


RAIN_HUT_VIEW = (800, 86, -1200)


def add_rain(w):
    """The object whose name makes it rain (a light: the default box); then,
    last so that the objects before keep their numbers, a place inside the
    hut's ground storey to be put at by name ("Teleport yard_rain_hut_view"):
    the eye 150 up, 668 west of the east wall, under the ceiling."""
    w._object("light", "Rain", (0, 400, 0), ["range 0", "flags 0"])
    w._object("light", "yard_rain_hut_view", RAIN_HUT_VIEW, ["range 0", "flags 0"])


def yard(rain=False):
    w = World()
    w.mesh("models\\yard_ground.x", "yard_ground", (0, 0, 0))
    for name, pos, wall in (("yard_wall_north", (0, 0, HALF), "ns"), ("yard_wall_south", (0, 0, -HALF), "ns"),
                            ("yard_wall_east", (HALF, 0, 0), "ew"), ("yard_wall_west", (-HALF, 0, 0), "ew")):
        w.mesh("models\\yard_wall_%s.x" % wall, name, pos)
    w._object("light", "game_start_point", START, ["range 0", "flags 0", "rotation_angles 0 0 0"])
    w.mesh("models\\yard_backdrop.x", "yard_backdrop", (0, 0, 300))
    w.mesh("models\\yard_barrel.x", "yard_barrel", (-500, 0, EFFECT_ROW_Z))
    w.mesh("models\\yard_fountain.x", "yard_fountain_base", (300, 0, EFFECT_ROW_Z))
    w.mesh("models\\yard_lamp_wall.x", "yard_lamp_wall", (1100, 0, 800))
    w.mesh("models\\yard_lamp_post.x", "yard_lamp_post", (1100, 0, 770))
    w.mesh("models\\yard_sand.x", "yard_sand", SAND_PATCH)
    w.mesh("models\\yard_coal.x", "yard_coal", COAL_PATCH)
    w.mesh("models\\yard_slope.x", "yard_slope", SLOPE)
    w.mesh("models\\yard_table.x", "yard_table", TABLE)
    w.mesh("models\\yard_high_wall.x", "yard_high_wall", HIGH_WALL)
    w.mesh("prefabs\\special\\rigidbody_box.x", "yard_crate", CRATE, "scaling_axis 24 24 24", "flags 13",
           "rigid_body_physics_general 1 10 1")
    for name, fx, pos in EFFECTS:
        w._object("light", name, pos, ["range 0", "flags 0", "set_fx " + fx])
    # The hut's floors come before the rest of it: the map draws in table
    # order, and the upper floor covers the ground floor seen from above.
    for name in ("yard_hut_floor", "yard_hut_upper", "yard_hut_walls", "yard_hut_upper_walls", "yard_hut_stairs"):
        w.mesh("models\\%s.x" % name, name, HUT)
    w.mesh("models\\yard_hut_crate.x", "yard_hut_crate", HUT_CRATE)
    w.mesh("models\\yard_table.x", "yard_roach_table", ROACH_TABLE)
    w.zone("yard_roach_trigger", (ROACH_TABLE[0], 64, ROACH_TABLE[2]), 96, "action_general_opt 1 1",
           "action_general_2 1 1", "action_add_cockroaches 1", "action_num_cockroaches 12")
    w.mesh("models\\yard_lawn.x", "yard_lawn", LAWN)
    w.mesh("models\\yard_bank.x", "yard_bank", BANK)
    w.mesh("models\\yard_dirt.x", "yard_dirt", DIRT_PATCH)
    # Not drawn (flags without 1) and out of every segment test (flag2 0x10000).
    w.mesh("models\\grass_box.x", "grass", GRASS_BOX, "scaling_axis %g %g %g" % GRASS_BOX_SCALE, "flags 12",
           "flag2 65536")
    add_panes(w)
    if rain:
        add_rain(w)
    return w.text()


def cockroach():
    """A beetle 6 x 3 x 12 facing +z: the flat oval body, the head, three
    legs a side and the two feelers, a few dozen faces."""
    s = solids.Solid(16.0)
    # The body round, then flattened to its height.
    s.lathe("body", "coal", (0.0, 4.5), [(0.0, -6.0), (2.2, -4.0), (2.8, 0.0), (1.8, 3.4), (0.0, 3.9)], 6, axis="z")
    s.scaled((1.0, 0.4, 1.0))
    s.lathe("body", "coal", (0.0, 1.2), [(0.0, 3.6), (1.0, 4.4), (0.0, 5.3)], 4, axis="z")
    for z in (-2.6, 0.0, 2.2):
        for side in (-1.0, 1.0):
            # A leg from under the body's rim out and down to the ground.
            s.prism("body", "coal", [(side * 1.5, 1.2), (side * 1.5, 0.8), (side * 3.0, 0.0)], z - 0.15, z + 0.15,
                    axis="z")
    for side in (-1.0, 1.0):  # the feelers
        s.prism("body", "coal", [(side * 0.3, 5.0), (side * 0.5, 5.0), (side * 1.6, 6.0)], 1.3, 1.5, axis="y")
    return s


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else DATA
    box = meshes.textured_box
    parts = {
        "yard_ground": meshes.textured_floor("concrete", -HALF, -HALF, HALF, HALF),
        "yard_sand": meshes.textured_floor("sand", -200.0, -200.0, 200.0, 200.0),
        "yard_coal": meshes.textured_floor("coal", -200.0, -200.0, 200.0, 200.0),
        "yard_slope": slope("dirt", SLOPE_HALF),
        "yard_table": table("wood_planks"),
        "yard_high_wall": box((-300.0, 0.0, -8.0), (300.0, 1024.0, 8.0), "concrete"),
        "yard_wall_ns": box((-HALF, 0.0, -8.0), (HALF, 256.0, 8.0), "brick", top="concrete"),
        "yard_wall_ew": box((-8.0, 0.0, -HALF), (8.0, 256.0, HALF), "brick", top="concrete"),
        "yard_backdrop": box((-512.0, 0.0, -8.0), (512.0, 256.0, 8.0), "brick", top="concrete"),
        "yard_lamp_wall": box((-400.0, 0.0, -8.0), (400.0, 256.0, 8.0), "brick", top="concrete"),
        "yard_lamp_post": box((-4.0, 0.0, -4.0), (4.0, 180.0, 4.0), "metal_plates"),
        "yard_barrel": box((-20.0, 0.0, -20.0), (20.0, 48.0, 20.0), "metal_plates"),
        "yard_fountain": box((-24.0, 0.0, -24.0), (24.0, 16.0, 24.0), "concrete"),
        "yard_hut_floor": box((-HUT_HALF, 0.0, -HUT_HALF), (HUT_HALF, HUT_GROUND_TOP, HUT_HALF), "concrete",
                              top="floor_tiles"),
        "yard_hut_upper": box((-HUT_HALF, HUT_CEILING, -HUT_HALF), (HUT_HALF, HUT_UPPER_TOP, HUT_STAIRWELL_Z),
                              "concrete", top="wood_planks", bottom="plaster"),
        "yard_hut_walls": hut_walls(HUT_GROUND_TOP, HUT_CEILING, True),
        "yard_hut_upper_walls": hut_walls(HUT_UPPER_TOP, HUT_UPPER_WALLS_TOP, False),
        "yard_hut_stairs": hut_stairs(),
        "yard_hut_crate": box((-32.0, 0.0, -32.0), (32.0, 64.0, 32.0), "metal_plates"),
        "yard_lawn": meshes.textured_floor("lawn", -LAWN_HALF[0], -LAWN_HALF[1], LAWN_HALF[0], LAWN_HALF[1]),
        "yard_bank": bank("lawn", BANK_RUN, BANK_DEPTH, BANK_DEGREES),
        "yard_dirt": meshes.textured_floor("dirt", -192.0, -192.0, 192.0, 192.0),
        "grass_box": box((-0.5, -0.5, -0.5), (0.5, 0.5, 0.5), "concrete"),
    }
    parts.update(pane_parts())
    files = {os.path.join("models", name + ".x"): meshes.material_mesh_text(name, faces)
             for name, faces in parts.items()}
    files[os.path.join("prefabs", "obiekty", "karaluch.x")] = meshes.material_mesh_text(
        "karaluch", cockroach().flat_faces())
    files[os.path.join("worlds", "yard.w")] = yard()
    files[os.path.join("worlds", "yard.bzr")] = ""
    files[os.path.join("worlds", "yard_rain.w")] = yard(rain=True)
    files[os.path.join("worlds", "yard_rain.bzr")] = ""
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", newline="\n") as f:
            f.write(text)
        print("wrote", os.path.join("data", name))


if __name__ == "__main__":
    main()
