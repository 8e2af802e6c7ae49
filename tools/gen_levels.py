#!/usr/bin/env python3
"""Writes the demo game's three skeleton levels and their meshes, on the .x
writer of gen_meshes.py and the world writer of gen_arena.py:

    worlds\\level_01.w   a walled yard by the shore (sand, a pier of planks)
    worlds\\level_02.w   the harbour (concrete quay, metal sheds)
    worlds\\level_10.w   the helipad (a concrete pad on a plate deck)

Each is a 2048 x 2048 ground (y = 0) walled in, under the sky light. The
player starts at "game_start_point", (0, 37, -400), looking along +z. In
front of him the lamp post at (0, 0, 300); the level's own start,
"level_start", is a light just south of the lamp's head, (0, 180, 290), that
runs once (action_general_2's second word) and sets the lamp's glow on it.
The path generator "generator_sciezek_1" (path_generation 1) stands at
(300, 100, 0); two editor markers named "self_delete" (-300, 8, 0) and
(-500, 8, 200) go at level frame 100. Behind the start lies the exit zone,
"level_exit" at (0, 37, -850): walking 130 units back from the start brings
the player within its reach, and the level ends into the next one:

    level_01 -> level_02 -> level_10 -> level_01

Every surface comes from the material library (materials.py), the sky and
the light from the arena's header. The files go to the repository's data/,
or to the data directory given as the first argument.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_meshes as meshes  # noqa: E402  (the shared .x writer)
from gen_arena import World, PATH_GENERATION  # noqa: E402  (the world file writer)

DATA = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data")

HALF = 1024.0  # half the yard's side
START = (0, 37, -400)
LAMP_POST = (0, 0, 300)
LAMP = (0, 180, 290)
GENERATOR = (300, 100, 0)
SELF_DELETE = ((-300, 8, 0), (-500, 8, 200))
EXIT = (0, 37, -850)

# name, ground, walls, a feature (mesh name, material, box), next level.
LEVELS = (
    ("level_01", "sand", "brick", ("pier", "wood_planks", ((-600.0, 0.0, 300.0), (-300.0, 24.0, 900.0))),
     "level_02"),
    ("level_02", "concrete", "brick", ("shed", "metal_plates", ((400.0, 0.0, 300.0), (800.0, 256.0, 700.0))),
     "level_10"),
    ("level_10", "concrete", "concrete", ("pad", "metal_plates", ((-256.0, 0.0, 400.0), (256.0, 8.0, 912.0))),
     "level_01"),
)


def level(name, feature, following):
    w = World()
    w.mesh("models\\%s_ground.x" % name, name + "_ground", (0, 0, 0))
    for wall, pos, shape in (("north", (0, 0, HALF), "ns"), ("south", (0, 0, -HALF), "ns"),
                             ("east", (HALF, 0, 0), "ew"), ("west", (-HALF, 0, 0), "ew")):
        w.mesh("models\\%s_wall_%s.x" % (name, shape), "%s_wall_%s" % (name, wall), pos)
    w._object("light", "game_start_point", START, ["range 0", "flags 0", "rotation_angles 0 0 0"])
    w.mesh("models\\%s_%s.x" % (name, feature), "%s_%s" % (name, feature), (0, 0, 0))
    w.mesh("models\\level_lamp_post.x", name + "_lamp_post", LAMP_POST)
    w.mesh("prefabs\\special\\marker.x", "generator_sciezek_1", GENERATOR, "flags 128", PATH_GENERATION)
    for pos in SELF_DELETE:
        w.mesh("prefabs\\special\\marker.x", "self_delete", pos, "flags 128")
    # Run by name at the level's start, once: the lamp's glow comes on.
    w.zone("level_start", LAMP, 0, "action_general_opt 1 0", "action_general_2 0 1",
           "action_default_set_fx yard_lamp_glow", "action_console_print %s lamp lit" % name)
    w.zone("level_exit", EXIT, 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_start_world worlds\\%s.w" % following)
    story_level_01(w, name)
    return w.text()


# Level 1's story: a zone at the start sets the first task and the use hint
# and passes on to a marker that adds the list hint and brings two guards to
# stand by a fire ahead, 700 apart on either side of the view (the ambient
# chatter's pair, scripts\postacie\level_01.txt); a zone before the fire
# sets the second task, one 330 behind the start, on the way to the exit,
# the third. A zone fires within 320 of the player whatever its range. The
# idle guards near him would count for the action music: the start forbids it.
STORY_FIRE_GUARDS = (("level_01_guard_west", (-350, 0, 100)), ("level_01_guard_east", (350, 0, 100)))


def story_level_01(w, name):
    if name != "level_01":
        return
    from gen_arena import respawner
    hidden = "flags 128"
    west, east = STORY_FIRE_GUARDS
    w.zone("level_01_story_start", START, 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_add_new_objective L1O1", "action_add_new_hint IH15", "action_default_set zabron_muzyke",
           "action_give_action_to___mesh level_01_story_hints", "action_give_action_to___delay 0")
    w.mesh("prefabs\\special\\marker.x", "level_01_story_hints", (0, 8, -380), hidden, "action_general_opt 1 0",
           "action_add_new_hint IH17", "action_give_action_to___mesh %s" % west[0], "action_give_action_to___delay 0")
    respawner(w, west[0], "fire_guard", "stoi", west[1], [], east[0])
    respawner(w, east[0], "fire_guard", "stoi", east[1], [], None)
    w.zone("level_01_story_fire", (0, 32, 100), 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_add_new_objective L1O2")
    w.zone("level_01_story_exit", (0, 32, -730), 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_add_new_objective L1O3")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else DATA
    box = meshes.textured_box
    parts = {"level_lamp_post": box((-4.0, 0.0, -4.0), (4.0, 180.0, 4.0), "metal_plates")}
    files = {}
    for name, ground, walls, (feature, material, (lo, hi)), following in LEVELS:
        parts[name + "_ground"] = meshes.textured_floor(ground, -HALF, -HALF, HALF, HALF)
        parts[name + "_wall_ns"] = box((-HALF, 0.0, -8.0), (HALF, 256.0, 8.0), walls, top="concrete")
        parts[name + "_wall_ew"] = box((-8.0, 0.0, -HALF), (8.0, 256.0, HALF), walls, top="concrete")
        parts["%s_%s" % (name, feature)] = box(lo, hi, material)
        files["worlds\\%s.w" % name] = level(name, feature, following).encode()
        files["worlds\\%s.bzr" % name] = b""
    for part, faces in parts.items():
        files["models\\%s.x" % part] = meshes.material_mesh_text(part, faces).encode()
    meshes.write_files(files, root)


if __name__ == "__main__":
    main()
