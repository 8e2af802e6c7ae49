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
kink and loops without a cut. A node may fire an object's action on arrival.

The walls, the floors and the crates use gen_meshes.py's meshes, whose .x
writer this script shares. The world file (data/worlds/test.w) is written by
hand.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_meshes as meshes  # noqa: E402  (the shared .x writer)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The camera ride: where the rider passes (x, y, z), and the object whose
# action it fires on arriving there. It starts outside over the south wall
# (whose action pushes the hanging chain, after a wait, as the ride comes near
# it) and comes down to eye height into the hall, past the lamp, the chain
# swinging, the alcove and the crates (the stack knocked over as each loop
# comes back into the hall), the wall screen, sign and light shaft (black and
# white on, the screen kept in colour), climbs over the east wall, blurs down
# to the pool, passes the lava (far enough from the start for the far sky
# shadow map to move), the fog crates and the tree, and comes back over the
# wall as the explosive crate blows (its flash lights the hall).
RIDE = [
    ((-200.0, 400.0, -820.0), "swing_chain"),
    ((-300.0, 110.0, 300.0), None),
    ((-60.0, 120.0, 420.0), "bw_on"),
    ((300.0, 140.0, 350.0), "bw_off"),
    ((470.0, 300.0, 60.0), "blur_on"),
    ((760.0, 170.0, -130.0), None),
    ((1150.0, 130.0, -440.0), "blur_off"),
    ((1560.0, 150.0, -120.0), None),
    ((1150.0, 150.0, 330.0), None),
    ((680.0, 330.0, 80.0), "flash_crate"),
    ((250.0, 350.0, -250.0), "knock"),
]
RIDE_SPEED = 80.0  # units a second
RIDE_FIRST_NR = 20


def ride_nodes(points, first_nr, speed):
    """Closed-loop Bezier nodes through the points (name camera_K, number
    first_nr + K)."""
    n = len(points)
    lines = []
    for k, (p, action) in enumerate(points):
        prev, nxt, after = points[k - 1][0], points[(k + 1) % n][0], points[(k + 2) % n][0]
        c1 = tuple(p[i] + (nxt[i] - prev[i]) / 6.0 for i in range(3))
        c2 = tuple(nxt[i] - (after[i] - p[i]) / 6.0 for i in range(3))
        lines += ["bezier_node camera_%d" % k, "nr %d" % (first_nr + k),
                  "pos %s" % " ".join(meshes.fmt(round(c, 3)) for c in p),
                  "ksztalt1 %s" % " ".join(meshes.fmt(round(c, 3)) for c in c1),
                  "ksztalt2 %s" % " ".join(meshes.fmt(round(c, 3)) for c in c2),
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
        f.write((kept + "\n".join(ride_nodes(RIDE, RIDE_FIRST_NR, RIDE_SPEED)) + "\n").encode("ascii"))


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
