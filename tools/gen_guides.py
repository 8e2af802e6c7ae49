#!/usr/bin/env python3
"""Writes the camera guides of the demo's cut-scenes: skinned rigs whose
bones carry the sockets a scene puts its camera and actors on.

    models/cut/gate_guide/gate_guide.x     text .x: Scene_Root > guide > cam,
                                           a0, a1, a2, w_l, w_r, each with a
                                           small box weighted wholly to it
    models/cut/gate_guide/gate_guide.tga   its flat texture (never seen: a
                                           guide is created invisible)
    models/cut/gate_guide/sockets.txt      a socket of the same name on each
                                           of those bones
    models/cut/gate_guide/animations/      gate_cam.bin and animations_desc.txt

The guide stands at the world's origin, so its bones' translations are
level_01's coordinates. In "gate_cam" (6 s) the camera cranes up and
forward before the gate, looking north (+z) all the while, as "a0" walks
north through the gate's gap; "a1" stands beside the gate and "a2" inside
the compound, east of the way. "w_l" and "w_r" stand on the inner gate's
hinges, either side of the gap (tools/gen_levels.py's gate wings): over
the first WINGS_OPEN seconds they turn a quarter about the vertical, so
that the wings they carry swing open northwards.

The helipad's rope ladder (tools/gen_levels.py ties it under "heli"):

    models/drabinka/drabinka.x            text .x: Scene_Root > lina > buja1 ..
                                          buja4, two ropes and the rungs of
                                          each section weighted to its bone
    models/drabinka/gun_tan.tga, gun_wood.tga   the rope's and the rungs'
                                          finishes from the material library
    models/drabinka/sockets.txt           "chwytak", the grip at the ladder's
                                          foot, on the last section
    models/drabinka/animations/           buja.bin (its sway, looped) and
                                          animations_desc.txt

The helipad's outro guide (scripts\\cutscenes\\level_10.txt):

    models/cut/outro_guide/outro_guide.x  Scene_Root > guide > cam, a0, in
                                          level_10's coordinates
    models/cut/outro_guide/outro_guide.tga, sockets.txt, animations/outro_cam.bin

In "outro_cam" (OUTRO_SECONDS) the camera rises slowly south of the empty
pad, looking north over it, as "a0" (the hero) walks north onto the pad.

Run from anywhere; an optional argument names the data directory to write
into (the repository's data/ by default).
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_character as ch  # noqa: E402  (socket and animation writers)
import gen_meshes as xw  # noqa: E402  (file writer)
import gen_textures as tex  # noqa: E402  (the TGA writer)
import gen_weapons as rig  # noqa: E402  (the skinned writer)
import materials  # noqa: E402  (the finishes)
import solids  # noqa: E402  (boxes)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDER = "models\\cut\\gate_guide"
SECONDS = 6.0

# Start and end of each moving bone, in level_01's coordinates.
CAM = ((500.0, 150.0, 250.0), (500.0, 330.0, 420.0))
A0 = ((500.0, 0.0, 450.0), (500.0, 0.0, 780.0))
A1 = (440.0, 0.0, 560.0)
A2 = (580.0, 0.0, 660.0)
# The inner gate's hinges (tools/gen_levels.py's GATE_WINGS) and the turn
# that opens each wing: the left one's free end (+x) and the right one's
# (-x) both swing to +z.
W_L = (400.0, 0.0, 632.0)
W_R = (600.0, 0.0, 632.0)
WINGS_OPEN = 2.5
WING_TURN = {"w_l": -90.0, "w_r": 90.0}


def lerp(a, b, s):
    return tuple(x + (y - x) * s for x, y in zip(a, b))


def bones():
    return [("guide", None, (0.0, 0.0, 0.0)), ("cam", "guide", CAM[0]), ("a0", "guide", A0[0]),
            ("a1", "guide", A1), ("a2", "guide", A2), ("w_l", "guide", W_L), ("w_r", "guide", W_R)]


def parts():
    """A 4-unit box on each bone, so that every bone is weighted."""
    s = solids.Solid(4.0)
    for name, _, _ in bones():
        x, y, z = rig.rig_position(bones(), name)
        s.box(name, "gate_guide", (x - 2.0, y - 2.0, z - 2.0), (x + 2.0, y + 2.0, z + 2.0))
    return s


def pose(t):
    s = min(max(t / SECONDS, 0.0), 1.0)
    return {"cam": lerp(CAM[0], CAM[1], s), "a0": lerp(A0[0], A0[1], s)}


def turn(t):
    s = min(max(t / WINGS_OPEN, 0.0), 1.0)
    return {bone: ch.quat_axis((0.0, 1.0, 0.0), degrees * s) for bone, degrees in WING_TURN.items()}


def build():
    size = 4
    return {
        FOLDER + "\\gate_guide.x": rig.skinned_text(bones(), parts()).encode("ascii"),
        FOLDER + "\\gate_guide.tga": tex.tga_bytes(size, [(128, 128, 128, 255)] * (size * size)),
        FOLDER + "\\sockets.txt": ch.lines_file(["%s %s 0 0 0 0 0 0" % (n, n) for n, _, _ in bones()[1:]]),
        FOLDER + "\\animations\\gate_cam.bin": rig.rig_animation(bones(), SECONDS, pose, turn),
        FOLDER + "\\animations\\animations_desc.txt": ch.lines_file(["gate_cam 0 0 0 1"]),
    }


# The ladder: four sections of LADDER_SECTION hanging from the helicopter's
# socket, each swinging a little more than the one above in "buja".
LADDER = "models\\drabinka"
LADDER_SECTION = 150.0
LADDER_SWAY = 4.0  # seconds a swing
LADDER_BONES = [("lina", None, (0.0, 0.0, 0.0))] + [
    ("buja%d" % k, "lina" if k == 1 else "buja%d" % (k - 1), (0.0, 0.0 if k == 1 else -LADDER_SECTION, 0.0))
    for k in range(1, 5)]


def ladder_parts():
    s = solids.Solid(32.0)
    for name, _, _ in LADDER_BONES[1:]:
        x, y, z = rig.rig_position(LADDER_BONES, name)
        for side in (-22.0, 22.0):
            s.box(name, "gun_tan", (x + side - 1.5, y - LADDER_SECTION, z - 1.5), (x + side + 1.5, y, z + 1.5))
        for k in range(1, 5):
            rung = y - k * LADDER_SECTION / 4
            s.box(name, "gun_wood", (x - 22.0, rung - 1.5, z - 2.0), (x + 22.0, rung + 1.5, z + 2.0))
    return s


def ladder_turn(t):
    swing = math.sin(2.0 * math.pi * t / LADDER_SWAY)
    return {"buja%d" % k: ch.quat_axis((1.0, 0.0, 0.0), swing * (1.5 + k)) for k in range(1, 5)}


def ladder_files():
    files = {
        LADDER + "\\drabinka.x": rig.skinned_text(LADDER_BONES, ladder_parts()).encode("ascii"),
        LADDER + "\\sockets.txt": ch.lines_file(["chwytak buja4 0 %s 0 0 0 0" % ch.number(-LADDER_SECTION + 8.0)]),
        LADDER + "\\animations\\buja.bin": rig.rig_animation(LADDER_BONES, LADDER_SWAY, lambda t: {}, ladder_turn),
        LADDER + "\\animations\\animations_desc.txt": ch.lines_file(["buja 0 0 0 1"]),
    }
    for finish in ("gun_tan", "gun_wood"):
        colour, _ = materials.finish_maps(finish)
        files["%s\\%s.tga" % (LADDER, finish)] = tex.tga_bytes(materials.PROP_SIZE, colour)
    return files


# The outro, over level_10's pad (tools/gen_levels.py's PAD at (4440, 525,
# -806)): the camera south of it, the hero walking to its middle.
OUTRO = "models\\cut\\outro_guide"
OUTRO_SECONDS = 9.0
OUTRO_CAM = ((4440.0, 640.0, -1500.0), (4440.0, 760.0, -1380.0))
OUTRO_A0 = ((4440.0, 525.0, -1180.0), (4440.0, 525.0, -900.0))


def outro_bones():
    return [("guide", None, (0.0, 0.0, 0.0)), ("cam", "guide", OUTRO_CAM[0]), ("a0", "guide", OUTRO_A0[0])]


def outro_files():
    s = solids.Solid(4.0)
    for name, _, _ in outro_bones():
        x, y, z = rig.rig_position(outro_bones(), name)
        s.box(name, "outro_guide", (x - 2.0, y - 2.0, z - 2.0), (x + 2.0, y + 2.0, z + 2.0))

    def pose_at(t):
        f = min(max(t / OUTRO_SECONDS, 0.0), 1.0)
        return {"cam": lerp(OUTRO_CAM[0], OUTRO_CAM[1], f), "a0": lerp(OUTRO_A0[0], OUTRO_A0[1], f)}
    size = 4
    return {
        OUTRO + "\\outro_guide.x": rig.skinned_text(outro_bones(), s).encode("ascii"),
        OUTRO + "\\outro_guide.tga": tex.tga_bytes(size, [(128, 128, 128, 255)] * (size * size)),
        OUTRO + "\\sockets.txt": ch.lines_file(["%s %s 0 0 0 0 0 0" % (n, n) for n, _, _ in outro_bones()[1:]]),
        OUTRO + "\\animations\\outro_cam.bin": rig.rig_animation(outro_bones(), OUTRO_SECONDS, pose_at),
        OUTRO + "\\animations\\animations_desc.txt": ch.lines_file(["outro_cam 0 0 0 1"]),
    }


def main():
    data_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data")
    xw.write_files(build(), data_dir)
    xw.write_files(ladder_files(), data_dir)
    xw.write_files(outro_files(), data_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
