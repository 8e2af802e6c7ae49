#!/usr/bin/env python3
"""Writes the intro's world, a small bay of the island at dawn, with every
object the intro's three scenes (game/story/Intro.cpp) look up by name:

    worlds\\intro.w          the bay: a sand shore (z < 200) running into the
                             sea ("water", the reflection's plane) to the
                             north, grass inland to the south, rocks along the
                             water line, a plank jetty out to a pontoon, and
                             the camp south-east of the beach (CAMP)
    worlds\\intro.bzr        the Bezier paths of "target0", "t03", "t04",
                             "t08", "heli1" and "heli2", started by the scenes
    models\\intro_*.x        the static meshes: floors, rocks, jetty, camp
                             crates, the helicopters' bodies, the targets'
                             red markers
    models\\intro\\<rig>\\    four skinned rigs, each with sockets.txt and its
                             animations: "cam_guide" (the first scene's
                             camera on its socket "cam_scene_1", "scene_1"),
                             "ponton" ("scena_3", bobbing), "wyrzutnia" (the
                             rocket launcher: "stoi_opuszczona",
                             "ustawia_sie" raising its rails) and "wirnik" (a
                             rotor: "kreci")

The people are the test character (tools/gen_character.py writes their
intro clips: scena_1, scena_3, stoi_ak47, idzie_ak47, sprint_srodek_ak47,
stoi_mp5, idzie_mp5, grzebie_przy_rakiecie, patrzy_w_dal). The dolly
markers ("Cam0_0" .. "cam52_1") are hidden; each look-at target ("target0"
.. "target52") carries a small red box. Every place below is chosen so that
a dolly, running at its scene's speed for its stage's time, frames its
target.

Static surfaces use the material library, the rigs the props' finishes
(textures\\bronie\\gun_*.tga); the sky, its light and the fog are the
arena's header at a low, warm sun. The files go to the repository's data/,
or to the data directory given as the first argument.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_character as ch  # noqa: E402  (socket and animation writers)
import gen_meshes as meshes  # noqa: E402  (the .x writer)
import gen_weapons as rig  # noqa: E402  (the skinned writer)
import solids  # noqa: E402  (boxes)
from gen_arena import World  # noqa: E402  (the world file writer)

DATA = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data")

# Dawn: the sun 12 degrees over the sea's horizon, warm; a cool ambient and
# a pink haze.
HEADER = """world_general_properties
\tfog 11047048 9000 2500 1
\tfog_in_game 1
\tglobal_ambient_light 3160144
\tbackground_color 11047048
\tfarz 12000
\tsky_light_use 1
\tsky_light_direction 12 20
\tsky_light_color 16758640
\tsky_light_power 1.3
\tsky_mesh models\\sky.x
\tvertex_ambient_brightness 1.0
\tvertex_ambient_contrast 0.9
\tvertex_ambient_color 0.85 0.85 1
\tsounds_world_bank none
"""

HIDDEN = "flags 128"
MARKER = "prefabs\\special\\marker.x"
CHARACTER = "models\\manekin\\manekin.x"
RIGS = "models\\intro\\"

EXTENT = 5000.0  # half the bay's width (x) and its reach north and south
SHORE = 200.0  # the water line (z)
INLAND = -1000.0  # where the sand gives way to grass
WATER_Y = 3.0

# Scene 1: the hero on the beach, looking out to sea; the camera guide
# cranes round behind him over 39 s, keeping the hero and the sea beyond
# him in view.
HERO_1 = (0, 0, -300)
CAM_1 = ((-260.0, 110.0, -780.0), (170.0, 210.0, -560.0))
CAM_1_LOOK = (0.0, 140.0, 400.0)

# Scene 3: a jetty out to the pontoon, the hero on it; two slow dollies.
PONTOON = (0, 0, 750)
PONTOON_DECK = 18.0
JETTY = ((-50.0, 8.0, SHORE - 300.0), (50.0, 16.0, 640.0))

# Scene 2: the camp, south-east of the beach on the grass.
CAMP = (1500, 0, -1500)
LAUNCHER = (1850, 0, -1750)
PARKED_HELIS = ((2500, 0, -1150), (2600, 0, -1900))
ROTOR_HEIGHT = 128.0

# Standing people: name, position, yaw (degrees, 0 facing north).
PEOPLE = (
    ("t01", (1420, 0, -1420), 200), ("t02", (1560, 0, -1380), 160), ("t05", (1760, 0, -1640), 220),
    ("t06", (1300, 0, -1600), 90), ("t07", (1400, 0, -1900), 0), ("p101", (1940, 0, -1640), 200),
    ("p102", (1650, 0, -1650), 300), ("p103", (1720, 0, -1560), 250), ("p104", (1200, 0, -1450), 45),
)
# Walkers on their paths (the first node is where they stand until started).
WALKERS = (("t03", 90), ("t04", 90), ("t08", 90))

# Bezier paths: object, speed (units a second), nodes; each segment a
# straight-ish curve (controls a third and two thirds along, bent sideways).
PATHS = (
    ("target0", 330.0, ((1500.0, 150.0, 2000.0), (1500.0, 150.0, -900.0)), 0.0),
    ("t03", 64.0, ((1250.0, 0.0, -1300.0), (700.0, 0.0, -1300.0)), 0.0),
    ("t04", 260.0, ((1300.0, 0.0, -1380.0), (-400.0, 0.0, -1380.0)), 0.0),
    ("t08", 64.0, ((1250.0, 0.0, -2000.0), (1750.0, 0.0, -2000.0)), 0.0),
    # The helicopters wait at their starts until scene 2's fourth stage:
    # west of the bay, over the land, where neither the first scene's
    # camera nor the third's looks (both face the sea, to the north).
    ("heli1", 350.0, ((-3800.0, 700.0, -300.0), (1300.0, 450.0, -1100.0)), 0.0),
    ("heli2", 350.0, ((-4000.0, 620.0, -700.0), (1000.0, 420.0, -1300.0)), 0.0),
)

# Dollies: start, end, and the target each looks at (None: the target is an
# object placed elsewhere). Speeds and times are the scenes': Cam0 400 u/s for
# 8 s, cam1 24 for 6, cam2 120 for 14, cam3 400 for 14.5, cam4 2 for 8.5, cam5
# 22 for 4, cam51 32 for 4.5, cam52 30 for 10, Cam6 4 for 12, Cam7 12 for 10.
DOLLIES = (
    ("Cam0", (1400.0, 380.0, 3200.0), (1400.0, 280.0, 0.0), None),
    ("cam1", (1150.0, 140.0, -1050.0), (1050.0, 140.0, -1050.0), ("target1", (1150.0, 10.0, -1340.0))),
    ("cam2", (1000.0, 260.0, -1350.0), (1000.0, 260.0, -1450.0), None),
    ("cam3", (-4950.0, 850.0, -150.0), (-4550.0, 830.0, -210.0), ("target3", (1500.0, 300.0, -1500.0))),
    ("cam4", (1500.0, 220.0, -1450.0), (1500.0, 220.0, -1460.0), ("target4", (1850.0, 200.0, -1750.0))),
    ("cam5", (1250.0, 130.0, -2350.0), (1350.0, 130.0, -2350.0), ("target5", (1500.0, 10.0, -1950.0))),
    ("cam51", (1400.0, 175.0, -2250.0), (1400.0, 175.0, -2200.0), ("target51", (1400.0, 165.0, -1860.0))),
    ("cam52", (1450.0, 210.0, -2200.0), (1450.0, 240.0, -2150.0), ("target52", (1200.0, 150.0, 600.0))),
    ("Cam6", (260.0, 130.0, 420.0), (160.0, 130.0, 420.0), ("target6", (-20.0, 120.0, 1150.0))),
    ("Cam7", (-320.0, 220.0, 330.0), (-320.0, 220.0, 430.0), ("target7", (0.0, 110.0, 750.0))),
)

ROCKS = (  # centre on the ground, half size, yaw
    ((-600, 0, 180), (90, 60, 70), 20), ((-820, 0, 260), (140, 90, 110), 55), ((-420, 0, 320), (60, 35, 50), 10),
    ((420, 0, 240), (110, 70, 80), 35), ((700, 0, 160), (70, 45, 60), 70), ((950, 0, 300), (160, 110, 120), 15),
    ((-1500, 0, 200), (220, 160, 180), 40), ((2000, 0, 250), (200, 140, 160), 60), ((300, 0, -900), (80, 50, 70), 5),
)
CRATES = ((1350, 0, -1700), (1380, 48, -1700), (1600, 0, -1800), (1150, 0, -1800))


# ---- the rigs -------------------------------------------------------------------


def rig_files(folder, bones, solid, sockets, animations):
    """A rig's .x, sockets and animations, {data path: bytes}."""
    path = RIGS + folder
    files = {path + "\\%s.x" % folder: rig.skinned_text(bones, solid).encode("ascii")}
    if sockets:
        files[path + "\\sockets.txt"] = ch.lines_file(sockets)
    for name, seconds, pose, turn in animations:
        files[path + "\\animations\\%s.bin" % name] = rig.rig_animation(bones, seconds, pose, turn)
    files[path + "\\animations\\animations_desc.txt"] = ch.lines_file(
        ["%s 0 0 0 1" % name for name, _, _, _ in animations])
    return files


def lerp(a, b, s):
    return tuple(x + (y - x) * s for x, y in zip(a, b))


def cam_guide():
    """The first scene's camera: a bone that cranes along CAM_1, turned
    about the vertical to look at CAM_1_LOOK (the socket's forward is +z)."""
    bones = [("guide", None, (0.0, 0.0, 0.0)), ("cam_scene_1", "guide", CAM_1[0])]
    s = solids.Solid(4.0)
    x, y, z = CAM_1[0]
    s.box("cam_scene_1", "gun_black", (x - 0.5, y - 0.5, z - 0.5), (x + 0.5, y + 0.5, z + 0.5))
    seconds = ch.INTRO_HERO_SECONDS

    def place(t):
        f = min(max(t / seconds, 0.0), 1.0)
        return lerp(CAM_1[0], CAM_1[1], f * f * (3.0 - 2.0 * f))

    def pose(t):
        return {"cam_scene_1": place(t)}

    def turn(t):
        p = place(t)
        yaw = math.degrees(math.atan2(CAM_1_LOOK[0] - p[0], CAM_1_LOOK[2] - p[2]))
        return {"cam_scene_1": ch.quat_axis((0.0, 1.0, 0.0), yaw)}
    return rig_files("cam_guide", bones, s, ["cam_scene_1 cam_scene_1 0 0 0 0 0 0"],
                     [("scene_1", seconds, pose, turn)])


def pontoon():
    """A rubber pontoon with a plank deck, riding the swell."""
    bones = [("ponton_root", None, (0.0, 0.0, 0.0)), ("ponton", "ponton_root", (0.0, 0.0, 0.0))]
    s = solids.Solid(64.0)
    s.box("ponton", "gun_black", (-110.0, -10.0, -180.0), (-70.0, 14.0, 180.0))
    s.box("ponton", "gun_black", (70.0, -10.0, -180.0), (110.0, 14.0, 180.0))
    s.box("ponton", "gun_wood", (-90.0, 8.0, -170.0), (90.0, PONTOON_DECK, 170.0))

    def pose(t):
        return {"ponton": (0.0, 2.0 * math.sin(2 * math.pi * t / 5.0), 0.0)}

    def turn(t):
        return {"ponton": ch.quat_axis((0.0, 0.0, 1.0), 1.5 * math.sin(2 * math.pi * t / 5.0 + 1.0))}
    return rig_files("ponton", bones, s, [], [("scena_3", 5.0, pose, turn)])


LAUNCHER_PIVOT = (0.0, 120.0, -140.0)
LAUNCHER_RAISE = -35.0  # degrees about x: the rails' front end comes up
LAUNCHER_SECONDS = 6.0


def launcher():
    """A rocket launcher on a truck bed: the rails lie flat ("stoi_opuszczona")
    and rise over six seconds ("ustawia_sie")."""
    bones = [("podwozie", None, (0.0, 0.0, 0.0)), ("prowadnice", "podwozie", LAUNCHER_PIVOT)]
    s = solids.Solid(64.0)
    s.box("podwozie", "gun_olive", (-90.0, 30.0, -200.0), (90.0, 110.0, 200.0))
    s.box("podwozie", "gun_olive", (-90.0, 30.0, 200.0), (90.0, 170.0, 320.0))
    s.box("podwozie", "gun_black", (-100.0, 0.0, -170.0), (100.0, 40.0, -90.0))
    s.box("podwozie", "gun_black", (-100.0, 0.0, 190.0), (100.0, 40.0, 270.0))
    px, py, pz = LAUNCHER_PIVOT
    for i in range(3):
        for j in range(2):
            x0 = px - 60.0 + i * 42.0
            y0 = py + j * 36.0
            s.box("prowadnice", "gun_steel", (x0, y0, pz - 20.0), (x0 + 36.0, y0 + 32.0, pz + 300.0))
            s.box("prowadnice", "gun_red", (x0 + 8.0, y0 + 8.0, pz + 300.0), (x0 + 28.0, y0 + 24.0, pz + 316.0))

    def lowered(t):
        return {}

    def raising(t):
        f = min(max(t / LAUNCHER_SECONDS, 0.0), 1.0)
        return {"prowadnice": ch.quat_axis((1.0, 0.0, 0.0), LAUNCHER_RAISE * f * f * (3.0 - 2.0 * f))}
    return rig_files("wyrzutnia", bones, s, [],
                     [("stoi_opuszczona", 1.0, lowered, lowered),
                      ("ustawia_sie", LAUNCHER_SECONDS, lowered, raising)])


def rotor():
    """A helicopter's main rotor, four blades turning twice a second."""
    bones = [("wirnik_root", None, (0.0, 0.0, 0.0)), ("wirnik", "wirnik_root", (0.0, 0.0, 0.0))]
    s = solids.Solid(64.0)
    s.box("wirnik", "gun_black", (-380.0, 0.0, -9.0), (380.0, 4.0, 9.0))
    s.box("wirnik", "gun_black", (-9.0, 0.0, -380.0), (9.0, 4.0, 380.0))
    s.box("wirnik", "gun_steel", (-16.0, -12.0, -16.0), (16.0, 8.0, 16.0))
    seconds = 0.5

    def turn(t):
        return {"wirnik": ch.quat_axis((0.0, 1.0, 0.0), 360.0 * t / seconds)}
    return rig_files("wirnik", bones, s, [], [("kreci", seconds, lambda t: {}, turn)])


# ---- the static meshes -----------------------------------------------------------


def rock_faces(half):
    hx, hy, hz = half
    lo, hi = (-hx, 0.0, -hz), (hx, hy * 2.0, hz)
    return meshes.textured_box(lo, hi, "concrete", top="dirt")


def heli_faces(blades):
    box = meshes.textured_box
    faces = (box((-60.0, 20.0, -160.0), (60.0, 120.0, 150.0), "metal_plates")
             + box((-16.0, 70.0, -460.0), (16.0, 100.0, -160.0), "metal_plates")
             + box((-4.0, 70.0, -470.0), (4.0, 170.0, -430.0), "metal_plates")
             + box((-70.0, 0.0, -120.0), (-60.0, 8.0, 130.0), "metal_plates")
             + box((60.0, 0.0, -120.0), (70.0, 8.0, 130.0), "metal_plates")
             + box((-8.0, 120.0, -8.0), (8.0, ROTOR_HEIGHT, 8.0), "metal_plates"))
    if blades:  # in flight the blades are a blur: a thin disc of plates
        faces += box((-360.0, ROTOR_HEIGHT, -20.0), (360.0, ROTOR_HEIGHT + 2.0, 20.0), "metal_plates")
    return faces


def static_meshes():
    box = meshes.textured_box
    parts = {
        "intro_sand": meshes.textured_floor("sand", -EXTENT, INLAND, EXTENT, EXTENT),
        "intro_grass": meshes.textured_floor("grass", -EXTENT, -EXTENT, EXTENT, INLAND),
        "intro_jetty": box(JETTY[0], JETTY[1], "wood_planks")
        + box((-56.0, 0.0, 300.0), (-44.0, 8.0, 312.0), "wood_planks")
        + box((44.0, 0.0, 300.0), (56.0, 8.0, 312.0), "wood_planks"),
        "intro_crate": box((-24.0, 0.0, -24.0), (24.0, 48.0, 24.0), "wood_planks"),
        "intro_tent": box((-120.0, 0.0, -90.0), (120.0, 140.0, 90.0), "metal_plates", top="metal_plates"),
        "intro_heli": heli_faces(False),
        "intro_heli_flying": heli_faces(True),
    }
    for i, (_, half, _) in enumerate(ROCKS):
        parts["intro_rock_%d" % i] = rock_faces(half)
    files = {"models\\%s.x" % name: meshes.material_mesh_text(name, faces) for name, faces in parts.items()}
    water = [((0, 1, 0), [(-EXTENT, 0.0, EXTENT), (EXTENT, 0.0, EXTENT), (EXTENT, 0.0, SHORE),
                          (-EXTENT, 0.0, SHORE)])]
    files["models\\intro_water.x"] = meshes.mesh_text("intro_water", water, "textures\\water.tga", repeat=24.0)
    files["models\\intro_target.x"] = meshes.mesh_text("intro_target", meshes.box(12.0, 12.0),
                                                       "textures\\level_01_marker.tga")
    return files


# ---- the world --------------------------------------------------------------------


def bezier_objects(name):
    for obj, _, _, _ in PATHS:
        if obj == name:
            return ["bezier_moving_____start_node_name intro_%s_0" % name, "bezier_moving_____params0 0 1 0 0 0 0 0"]
    return []


def path_start(name):
    return [nodes[0] for obj, _, nodes, _ in PATHS if obj == name][0]


def world():
    w = World()
    w.parts[0] = HEADER
    w.mesh("models\\intro_sand.x", "intro_sand", (0, 0, 0))
    w.mesh("models\\intro_grass.x", "intro_grass", (0, 0, 0))
    w.mesh("models\\intro_water.x", "water", (0, WATER_Y, 0))
    w._object("light", "game_start_point", (0, 37, -900), ["range 0", "flags 0", "rotation_angles 0 0 0"])
    for i, (pos, _, yaw) in enumerate(ROCKS):
        w.mesh("models\\intro_rock_%d.x" % i, "intro_rock_%d" % i, pos, "rotation_angles 0 %d 0" % yaw)
    w.mesh("models\\intro_jetty.x", "intro_jetty", (0, 0, 0))
    # Scene 1 and scene 3.
    w.skinmesh(CHARACTER, "hero_scene_1", HERO_1, "flags 1", "rotation_angles 0 0 0")
    w.skinmesh(RIGS + "cam_guide\\cam_guide.x", "cam_scene_1", (0, 0, 0), "flags 1")
    w.skinmesh(RIGS + "ponton\\ponton.x", "ponton_scene_3", PONTOON, "flags 1")
    w.skinmesh(CHARACTER, "hero_scene_3", (PONTOON[0], PONTOON_DECK, PONTOON[2]), "flags 1",
               "rotation_angles 0 180 0")
    # Scene 2: the camp.
    w.mesh("models\\intro_tent.x", "intro_tent", (CAMP[0] + 100, 0, CAMP[2] - 300), "rotation_angles 0 15 0")
    for i, pos in enumerate(CRATES):
        w.mesh("models\\intro_crate.x", "intro_crate_%d" % i, pos, "rotation_angles 0 %d 0" % (i * 25))
    w.skinmesh(RIGS + "wyrzutnia\\wyrzutnia.x", "wyrzutnia", LAUNCHER, "flags 1", "rotation_angles 0 -30 0")
    for i, pos in enumerate(PARKED_HELIS):
        w.mesh("models\\intro_heli.x", "intro_heli_parked_%d" % (i + 1), pos, "rotation_angles 0 %d 0" % (200 + 40 * i))
        w.skinmesh(RIGS + "wirnik\\wirnik.x", "rotory%d" % (i + 1), (pos[0], ROTOR_HEIGHT, pos[2]), "flags 1")
    for name, pos, yaw in PEOPLE:
        w.skinmesh(CHARACTER, name, pos, "flags 1", "rotation_angles 0 %d 0" % yaw)
    for name, yaw in WALKERS:
        w.skinmesh(CHARACTER, name, path_start(name), "flags 1", "rotation_angles 0 %d 0" % yaw,
                   *bezier_objects(name))
    for heli in ("heli1", "heli2"):
        w.mesh("models\\intro_heli_flying.x", heli, path_start(heli), *bezier_objects(heli))
    # The dollies and their targets.
    w.mesh("models\\intro_target.x", "target0", path_start("target0"), *bezier_objects("target0"))
    for name, start, end, target in DOLLIES:
        w.mesh(MARKER, name + "_0", start, HIDDEN)
        w.mesh(MARKER, name + "_1", end, HIDDEN)
        if target:
            w.mesh("models\\intro_target.x", target[0], target[1])
    return w.text()


def bezier_paths():
    lines = []
    nr = 100
    for obj, speed, nodes, bend in PATHS:
        for i, pos in enumerate(nodes):
            nxt = nodes[i + 1] if i + 1 < len(nodes) else pos
            k1 = tuple(a + (b - a) / 3.0 for a, b in zip(pos, nxt))
            k2 = tuple(a + (b - a) * 2.0 / 3.0 for a, b in zip(pos, nxt))
            k1 = (k1[0] + bend, k1[1], k1[2])
            k2 = (k2[0] + bend, k2[1], k2[2])
            # The last node leads nowhere: the path ends there.
            following = nr + 1 if i + 1 < len(nodes) else 0
            lines += ["bezier_node intro_%s_%d" % (obj, i), "nr %d" % nr, "pos %g %g %g" % pos,
                      "ksztalt1 %g %g %g" % k1, "ksztalt2 %g %g %g" % k2, "values %g 0 0 0 0" % speed,
                      "next_in_path_nr %d" % following]
            nr += 1
        nr = (nr // 10 + 1) * 10
    return "\r\n".join(lines) + "\r\n"


def build():
    files = {f: text.encode() for f, text in static_meshes().items()}
    for made in (cam_guide(), pontoon(), launcher(), rotor()):
        files.update(made)
    files["worlds\\intro.w"] = world().encode()
    files["worlds\\intro.bzr"] = bezier_paths().encode()
    return files


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else DATA
    meshes.write_files(build(), root)


if __name__ == "__main__":
    main()
