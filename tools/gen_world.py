#!/usr/bin/env python3
"""Writes the extra meshes of the demo world worlds\\test.w as text .x files.

    models/box_broken.x                    the wreck a destroyed crate leaves: a
                                           flattened 64-unit box (y from 0 to 16)
    models/blockers/visibility_blocker.x   the marker of a visibility blocker: one
                                           256 x 256 upright quad (two triangles)
                                           facing -z, standing on y = 0
    models/sign_glow.x                     a glowing sign (sign.tga, `additive`):
                                           a 96 x 48 upright quad facing -z
    models/oil_stain.x                     an oil stain (oil_stain.tga, `stain`):
                                           a 64 x 64 quad facing up, at y = 0
    models/light_shaft.x                   a light shaft from a window
                                           (light_shaft.tga, `ray_of_light`): a
                                           64 x 192 upright quad facing -z
    models/bright_panel.x                  a bright panel on the north wall
                                           (bright_panel.tga, near white): a
                                           64 x 64 upright quad facing -z
    models/dark_plane.x                    a dark patch of floor (dark_floor.tga):
                                           a 192 x 192 quad facing up, at y = 0
    models/screen_panel.x                  a wall screen (screen.tga, animated):
                                           a 96 x 64 upright quad facing -z

It also writes the camera ride of worlds\\test.bzr, the nodes from
"bezier_node camera_0" to the end of the file (the nodes before them are
written by hand): a closed loop through RIDE, each node's shape points those
of a Catmull-Rom spline through its neighbours, so the ride turns without a
kink and loops without a cut, with a node halfway along each segment. Each
node's interpolation rotation turns the look along the path towards the
node's look target, with the horizon level; the mover blends it from node to
node. A node may fire an object's action on arrival.

The walls, the floors and the crates use gen_meshes.py's meshes, whose .x
writer this script shares. The world file (data/worlds/test.w) is written by
hand.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_meshes as meshes  # noqa: E402  (the shared .x writer)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The camera ride: key points (x, y, z) where the rider passes, the point
# the camera looks at there, the speed from there on (units a second) and the
# object whose action it fires on arriving (a fifth entry, where given, is the
# look target of the node halfway to the next point). The ride turns
# clockwise (seen from above) all the way round, so the look turns with the
# path and never winds a whole turn behind it, which the blend between nodes
# would undo with a spin. ride_chime rings a few seconds in, when the first
# frames are long drawn; swing_chain pushes the chain after a wait, as the
# ride comes round to it.
RIDE = [
    # Eye height in the hall: the lamp and the lit alcove floor under it.
    ((235.0, 60.0, -430.0), (0.0, 40.0, 0.0), 70.0, "swing_chain"),
    # Past the humming machine, at its height.
    ((-120.0, 170.0, -400.0), (-295.0, 130.0, -268.0), 70.0, "ride_chime"),
    # Down at the stack of crates (knocked over here), then the chain.
    ((-100.0, 210.0, -130.0), (-280.0, 50.0, 40.0), 55.0, "knock"),
    ((-60.0, 200.0, 160.0), (-236.0, 130.0, 70.0), 55.0, None),
    # The sign and the wall screen on the north wall, in black and white.
    ((150.0, 150.0, 300.0), (150.0, 130.0, 503.0), 60.0, "bw_on"),
    ((400.0, 230.0, 300.0), (300.0, 90.0, 503.0), 70.0, "bw_off", (600.0, 240.0, 450.0)),
    # Over the east wall, blurring down towards the tree.
    ((620.0, 300.0, 380.0), (950.0, 80.0, 330.0), 90.0, "blur_on"),
    ((1000.0, 180.0, 520.0), (850.0, 80.0, 250.0), 80.0, "blur_off"),
    # The course's sky-light shadows, the lava, the pool at a glancing angle
    # from its south (the water shows what stands beyond it and the sky).
    ((1300.0, 220.0, 300.0), (1150.0, 0.0, 0.0), 110.0, None),
    ((1450.0, 150.0, -650.0), (1460.0, 0.0, -384.0), 100.0, None),
    ((850.0, 40.0, -580.0), (800.0, 0.0, -300.0), 60.0, None),
    # Climbing past the hall's corner, over the south wall as the explosive
    # crate blows, down into the hall and round to the start.
    ((450.0, 220.0, -740.0), (100.0, 180.0, -250.0), 90.0, None),
    ((60.0, 300.0, -600.0), (40.0, 40.0, -100.0), 80.0, "flash_crate"),
    ((-20.0, 170.0, -230.0), (150.0, 40.0, 100.0), 70.0, None),
    ((200.0, 110.0, -80.0), (250.0, 30.0, -350.0), 70.0, None),
    ((340.0, 75.0, -300.0), (100.0, 40.0, -200.0), 70.0, None),
]
RIDE_FIRST_NR = 20


def catmull_rom_segments(points):
    """The closed Catmull-Rom loop through the points as cubic Bezier
    segments (P0, C1, C2, P1), one from each point to the next."""
    n = len(points)
    segments = []
    for k in range(n):
        prev, p, nxt, after = points[k - 1], points[k], points[(k + 1) % n], points[(k + 2) % n]
        c1 = tuple(p[i] + (nxt[i] - prev[i]) / 6.0 for i in range(3))
        c2 = tuple(nxt[i] - (after[i] - p[i]) / 6.0 for i in range(3))
        segments.append((p, c1, c2, nxt))
    return segments


def lerp(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def halves(segment):
    """The segment split at its middle (de Casteljau): the same curve."""
    p0, c1, c2, p1 = segment
    a, b, c = lerp(p0, c1, 0.5), lerp(c1, c2, 0.5), lerp(c2, p1, 0.5)
    d, e = lerp(a, b, 0.5), lerp(b, c, 0.5)
    m = lerp(d, e, 0.5)
    return (p0, a, d, m), (m, e, c, p1)


def sub(a, b):
    return tuple(a[i] - b[i] for i in range(3))


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def unit(a):
    n = math.sqrt(dot(a, a))
    return tuple(c / n for c in a)


def look_axes(forward):
    """Right, up and forward of a look along the direction with world up, as
    the mover builds its path orientation (rows of a left-handed matrix)."""
    f = unit(forward)
    r = unit(cross((0.0, 1.0, 0.0), f))
    return r, cross(f, r), f


def mul_rows(rows, m):
    """Row vectors times a 3 x 3 matrix given by its rows."""
    return [tuple(sum(v[j] * m[j][i] for j in range(3)) for i in range(3)) for v in rows]


def yaw_pitch_roll_rows(yaw, pitch, roll):
    """The rotation roll (about z), then pitch (about x), then yaw (about y),
    row-vector form: the turn the mover puts before the path's own."""
    cr, sr, cp, sp, cy, sy = (math.cos(roll), math.sin(roll), math.cos(pitch), math.sin(pitch),
                              math.cos(yaw), math.sin(yaw))
    rz = [(cr, sr, 0.0), (-sr, cr, 0.0), (0.0, 0.0, 1.0)]
    rx = [(1.0, 0.0, 0.0), (0.0, cp, sp), (0.0, -sp, cp)]
    ry = [(cy, 0.0, -sy), (0.0, 1.0, 0.0), (sy, 0.0, cy)]
    return mul_rows(mul_rows(rz, rx), ry)


def look_turn(path_dir, look_dir):
    """Yaw, pitch and roll (radians) that turn a look along the path into a
    look along look_dir whose right axis stays level."""
    path = look_axes(path_dir)
    local = tuple(dot(unit(look_dir), axis) for axis in path)
    yaw = math.atan2(local[0], local[2])
    pitch = -math.asin(max(-1.0, min(1.0, local[1])))
    untilted = mul_rows(yaw_pitch_roll_rows(yaw, pitch, 0.0), path)
    right, up = untilted[0], untilted[1]
    roll = math.atan2(-right[1], up[1])
    return yaw, pitch, roll


def look_of(path_dir, turn):
    """Where the mover looks: the turn applied before the path's look."""
    return mul_rows(yaw_pitch_roll_rows(*turn), look_axes(path_dir))


def bezier(segment, u):
    p0, c1, c2, p1 = segment
    v = 1.0 - u
    return tuple(p0[i] * v * v * v + c1[i] * 3 * v * v * u + c2[i] * 3 * v * u * u + p1[i] * u * u * u
                 for i in range(3))


def ride_plan(ride):
    """The ride's nodes: each key point, and a node halfway along each
    segment whose look target lies halfway between its neighbours' unless
    the key point names one (the mover blends the look node to node, so
    halfway nodes keep it near the targets). Each node: segment, look
    target, speed, action."""
    segments = catmull_rom_segments([key[0] for key in ride])
    nodes = []
    for k, (_, target, speed, action, *halfway) in enumerate(ride):
        nxt = ride[(k + 1) % len(ride)]
        first, second = halves(segments[k])
        nodes.append((first, target, speed, action))
        middle = halfway[0] if halfway else lerp(target, nxt[1], 0.5)
        nodes.append((second, middle, (speed + nxt[2]) / 2.0, None))
    return nodes


def node_turns(nodes):
    """Each node's interpolation rotation in degrees, each angle within half a
    turn of the node before it, so the mover's blend takes the short way."""
    turns = []
    for segment, target, _, _ in nodes:
        p0, c1 = segment[0], segment[1]
        turn = [math.degrees(a) for a in look_turn(sub(c1, p0), sub(target, p0))]
        if turns:
            turn = [a - 360.0 * round((a - b) / 360.0) for a, b in zip(turn, turns[-1])]
        turns.append(turn)
    return turns


def ride_nodes(ride, first_nr):
    """Closed-loop Bezier nodes of the ride (name camera_K, number
    first_nr + K)."""
    nodes = ride_plan(ride)
    turns = node_turns(nodes)
    n = len(nodes)
    lines = []
    for k, ((p, c1, c2, _), _, speed, action) in enumerate(nodes):
        lines += ["bezier_node camera_%d" % k, "nr %d" % (first_nr + k),
                  "pos %s" % " ".join(meshes.fmt(round(c, 3)) for c in p),
                  "ksztalt1 %s" % " ".join(meshes.fmt(round(c, 3)) for c in c1),
                  "ksztalt2 %s" % " ".join(meshes.fmt(round(c, 3)) for c in c2),
                  "interpolation_rotation %s" % " ".join(meshes.fmt(round(a, 3)) for a in turns[k]),
                  "values %s 0 0 0 0" % meshes.fmt(speed)]
        if action:
            lines.append("give_action_to_mesh " + action)
        lines.append("next_in_path_nr %d" % (first_nr + (k + 1) % n))
    return lines


def write_ride(path):
    with open(path, "rb") as f:
        text = f.read().decode("ascii")
    start = text.find("bezier_node camera_0")
    kept = text[:start] if start >= 0 else text
    with open(path, "wb") as f:
        f.write((kept + "\n".join(ride_nodes(RIDE, RIDE_FIRST_NR)) + "\n").encode("ascii"))


def upright_quad(size):
    h = size / 2.0
    # Clockwise seen from -z, the side it faces.
    return [((0, 0, -1), [(-h, size, 0.0), (h, size, 0.0), (h, 0.0, 0.0), (-h, 0.0, 0.0)])]


def upright_rect(width, height):
    h = width / 2.0
    # Clockwise seen from -z, the side it faces.
    return [((0, 0, -1), [(-h, height, 0.0), (h, height, 0.0), (h, 0.0, 0.0), (-h, 0.0, 0.0)])]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data")
    out = os.path.join(root, "models")
    files = {
        "box_broken.x": meshes.mesh_text("box_broken", meshes.box(64.0, 16.0), "textures\\crate_broken.tga"),
        os.path.join("blockers", "visibility_blocker.x"): meshes.mesh_text(
            "visibility_blocker", upright_quad(256.0), "textures\\blocker.tga"),
        "sign_glow.x": meshes.mesh_text("sign_glow", upright_rect(96.0, 48.0), "textures\\sign.tga"),
        "oil_stain.x": meshes.mesh_text("oil_stain", meshes.plane(64.0), "textures\\oil_stain.tga"),
        "light_shaft.x": meshes.mesh_text("light_shaft", upright_rect(64.0, 192.0), "textures\\light_shaft.tga"),
        "bright_panel.x": meshes.mesh_text("bright_panel", upright_rect(64.0, 64.0), "textures\\bright_panel.tga"),
        "dark_plane.x": meshes.mesh_text("dark_plane", meshes.plane(192.0), "textures\\dark_floor.tga"),
        "screen_panel.x": meshes.mesh_text("screen_panel", upright_rect(96.0, 64.0), "textures\\screen.tga"),
    }
    for name, text in files.items():
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", newline="\n") as f:
            f.write(text)
        print("wrote", os.path.join("data", "models", name))
    ride = os.path.join(root, "worlds", "test.bzr")
    if not os.path.exists(ride):  # a fresh directory: start from the hand-written nodes
        import shutil
        os.makedirs(os.path.dirname(ride), exist_ok=True)
        shutil.copy(os.path.join(ROOT, "data", "worlds", "test.bzr"), ride)
    write_ride(ride)
    print("wrote", os.path.join("data", "worlds", "test.bzr"))


if __name__ == "__main__":
    main()
