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
(-500, 8, 200) go at level frame 100. Each level is left at its end, by its
rules (tools/gen_level_scripts.py): level_01 over the bridge into level_02,
level_02 by the fuel depot into level_10, level_10 into the outro.

level_01's yard holds more (yard_01 below): a walled compound in its
north-east corner behind a sliding gate and the two wings of an inner one,
with a warning lamp, a switch, a bridge over a channel and a guard hut with
a radio; the gate's guard, a test character, with a lantern beside him; the
level's guard by the pier and the contact by the start; a low crawl passage
in the south-west; the lookout zones and a camera cut. level_02's harbour basin
lies west of its quay, its dock crate on the quay.

Every surface comes from the material library (materials.py), the sky and
the light from the arena's header. The files go to the repository's data/,
or to the data directory given as the first argument.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_meshes as meshes  # noqa: E402  (the shared .x writer)
import gen_textures as tex  # noqa: E402  (the TGA writer)
import gen_weapons  # noqa: E402  (the static model writer, its finishes)
import solids  # noqa: E402  (lathes, tubes and boxes)
from gen_arena import World, PATH_GENERATION  # noqa: E402  (the world file writer)

DATA = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "data")

HALF = 1024.0  # half the yard's side
START = (0, 37, -400)
LAMP_POST = (0, 0, 300)
LAMP = (0, 180, 290)
GENERATOR = (300, 100, 0)
SELF_DELETE = ((-300, 8, 0), (-500, 8, 200))

# name, ground, walls, a feature (mesh name, material, box).
LEVELS = (
    ("level_01", "sand", "brick", ("pier", "wood_planks", ((-600.0, 0.0, 300.0), (-300.0, 24.0, 900.0)))),
    ("level_02", "concrete", "brick", ("shed", "metal_plates", ((400.0, 0.0, 300.0), (800.0, 256.0, 700.0)))),
    ("level_10", "concrete", "concrete", ("pad", "metal_plates", ((-256.0, 0.0, 400.0), (256.0, 8.0, 912.0)))),
)


# ---- level_01's yard --------------------------------------------------------------------------
# Hidden objects: not drawn, nothing collides with them, shots pass.
HIDDEN = "flags 128"
MARKER = "prefabs\\special\\marker.x"

# The compound in the north-east corner: a wall along z = 600 from x = 200
# to the east wall, with the gate's gap over x 400..600, and one along x = 200
# from there to the north wall. The gate slides east behind the wall when
# opened; the switch that opens it (shot) sits on the wall west of the gap.
COMPOUND_SOUTH = 600.0
COMPOUND_WEST = 200.0
GATE_GAP = (400.0, 600.0)
GATE = (500, 0, 616)
GATE_SWITCH = (360, 82, 588)
# Straight south of the switch, at the standing eye's height (82): a shot
# from this place looking north hits it.
SWITCH_VIEW = (360, 0, 300)
# The trigger box across the way to the gate, 200 south of it, and the lamp
# on its post east of the gap, 240 high (the glow just over its top and in
# front of it, where the post does not hide it): the zone sets "Gate_Alarm",
# and the lamp's own action, gated on "gate_alarm", lights it.
GATE_ZONE = (500, 0, 400)
# A red square before the gate's middle (the gate scene's camera looks at
# it), the gate's guard beside the gap and the lamp the scene's end lights.
GATE_MARKER = (540, 170, 608)
GATE_GUARD = (440, 0, 560)
# Behind the sliding gate, the inner gate's two wings stand closed across the
# gap on their hinges (tools/gen_guides.py's "w_l" and "w_r"): the gate scene
# carries them open. The lantern the scene's walker picks up stands by the
# guard.
GATE_WINGS = ((400, 0, 632), (600, 0, 632))
WING = (100.0, 200.0, 3.0)  # length from the hinge, height, half thickness
LANTERN = (470, 0, 540)
AFTER_GATE_LAMP = (500, 250, 590)
WARNING_LAMP = (640, 250, 572)
# Where a walk to the gate starts ("Teleport gate_view"): 500 south of the
# zone, looking north at the gate and the lamp.
GATE_VIEW = (500, 0, -100)
# Inside: a channel of water under a plank bridge (named "water": the
# reflection's plane is the object of that name), the exit marker north of
# the bridge, the guard hut (open to the south) with the radio.
CHANNEL = (612, 2, 710)
BRIDGE = (500, 0, 710)
EXIT_MARKER = (500, 8, 880)
HUT = (820, 0, 900)
RADIO = (860, 40, 950)
HUT_DOOR = (820, 0, 810)  # a box across the hut's open side turns the radio on
# The guard keeps the pier's landward end, facing south. He notices the
# player within 600: farther than that from the start, the gate's view and
# the walk to the gate's zone, the passage and the lookout way.
GUARD = (-150, 0, 800)
# 450 south of him, inside his notice: where a fight with him starts.
GUARD_VIEW = (-150, 0, 350)
# The contact waits west of the start, out of the start's view and farther
# than 300 from it; coming nearer runs "talk_zone" (the script's "meet").
CONTACT = (-330, 0, -60)
TALK_ZONE = (-300, 0, -100)
# The crawl passage: 64 wide inside, its roof 56 high, running north from
# z = -540 to its end wall at z = -300. The box across its mouth crouches the
# player; on the end wall a white stripe is level with the crouched eye (the
# crouched body's middle, 20 over the ground, and the eye 20 above it).
PASSAGE_X = -800.0
PASSAGE_Z = (-540.0, -300.0)
PASSAGE_ROOF = 56.0
CROUCH_ZONE = (-800, 0, -580)
CROUCHED_EYE = 40.0
PASSAGE_VIEW = (-800, 0, -660)
# East of the start two boxes across the way east: the first turns the
# panoramic view on and has the guard call out (he stays in the view of a
# player looking north there), the second, 200 farther, turns the view off
# again. South-east a box cuts the camera to a view of the compound for two
# seconds.
LOOKOUT_ON = (400, 0, -400)
LOOKOUT_OFF = (600, 0, -400)
CAMERA_CUT = (800, 0, -700)
CAMERA_SPOT = (300, 300, 200)


def trigger(w, name, pos, mesh, *lines):
    """A hidden box that runs its action once, when the player's step crosses it."""
    w.mesh("models\\%s.x" % mesh, name, pos, HIDDEN, "action_general_opt 1 1", "action_general_2 1 1", *lines)


def view_point(w, name, pos):
    """A place to be put by name ("Teleport <name>"), looking north."""
    w._object("light", name, pos, ["range 0", "flags 0"])


def respawner(w, name, description, phase, pos, yaw, following=None):
    lines = [HIDDEN, "rotation_angles 0 %d 0" % yaw, "action_general_opt 1 0",
             "action_respawn_character_name %s" % description, "action_respawn_character_phase0 %s" % phase,
             "action_respawn_character_phase1 %s" % phase, "action_respawn_params 0 0"]
    if following:
        lines += ["action_give_action_to___mesh %s" % following, "action_give_action_to___delay 0"]
    w.mesh(MARKER, name, pos, *lines)


def yard_01(w):
    w.mesh("models\\level_01_compound.x", "level_01_compound", (0, 0, 0))
    # The gate's opening starts the gate scene (the level script's "switch"
    # rule) with the panoramic screen on; the scene's end runs "after_gate",
    # which turns it off and lights the lamp over the gap.
    w.mesh("models\\level_01_gate.x", "gate", GATE, "action_general_opt 1 0", "action_moving 1 0 0 100 200",
           "action_player_move_and_view_turn_on_panoramic_screen 1", "action_console_print level_01 gate opens")
    w.mesh("models\\level_01_gate_marker.x", "gate_marker", GATE_MARKER)
    w.skinmesh("models\\manekin\\manekin.x", "guard_gate", GATE_GUARD, "flags 1")
    w._object("light", "after_gate", AFTER_GATE_LAMP,
              ["range 0", "flags 0", "action_general_opt 1 0", "action_general_2 0 1",
               "action_player_move_and_view_turn_off_panoramic_screen 1", "action_default_set_fx yard_lamp_glow",
               "action_console_print level_01 after gate"])
    w.mesh("models\\level_01_switch.x", "gate_switch", GATE_SWITCH)
    trigger(w, "gate_alarm_zone", GATE_ZONE, "level_trigger_ew", "action_default_set Gate_Alarm",
            "action_give_action_to___mesh gate_warning_lamp", "action_give_action_to___delay 0",
            "action_console_print level_01 gate alarm")
    w.mesh("models\\level_warning_post.x", "gate_warning_post", (WARNING_LAMP[0], 0, WARNING_LAMP[2] + 8))
    # The zone sets "Gate_Alarm"; the lamp's run is gated on the name as the
    # level script spells it.
    w._object("light", "gate_warning_lamp", WARNING_LAMP,
              ["range 0", "flags 0", "action_general_opt 1 0", "action_general_2 0 1", "action_ifset gate_alarm",
               "action_default_set_fx yard_lamp_glow", "action_console_print level_01 warning lamp lit"])
    view_point(w, "gate_view", GATE_VIEW)
    view_point(w, "switch_view", SWITCH_VIEW)
    w.mesh("models\\level_01_channel.x", "water", CHANNEL)
    w.mesh("models\\level_01_bridge.x", "bridge", BRIDGE)
    w.mesh(MARKER, "exit_marker", EXIT_MARKER, HIDDEN)
    w.mesh("models\\level_01_hut.x", "guard_hut", HUT)
    # The radio's voice shows its line as a subtitle when it plays.
    w.mesh("models\\level_01_radio.x", "radio", RADIO, "action_general_opt 1 0", "action_voice_other radio_01",
           "action_console_print level_01 radio")
    trigger(w, "hut_zone", HUT_DOOR, "level_trigger_ew", "action_give_action_to___mesh radio",
            "action_give_action_to___delay 0")
    respawner(w, "guard1", "level_guard", "stoi", GUARD, 180, "kontakt")
    respawner(w, "kontakt", "level_contact", "czeka", CONTACT, 90)
    view_point(w, "guard_view", GUARD_VIEW)
    # The guard's call alone, run by name ("Action guard_call"), as the
    # lookout zone has him call without the panoramic view.
    w.mesh(MARKER, "guard_call", GUARD, HIDDEN, "action_general_opt 1 0", "action_set_phase_for guard1",
           "action_phase_name wola")
    w.mesh(MARKER, "talk_zone", TALK_ZONE, HIDDEN, "action_general_opt 1 0", "action_set_phase_for kontakt",
           "action_phase_name mowi", "action_console_print level_01 contact speaks")
    w.mesh("models\\level_01_passage.x", "crawl_passage", (PASSAGE_X, 0, 0))
    w.mesh("models\\level_01_stripe.x", "crawl_passage_stripe", (PASSAGE_X, 0, 0))
    trigger(w, "crouch_zone", CROUCH_ZONE, "level_trigger_ew", "action_default_set Crouch",
            "action_console_print level_01 crouch")
    view_point(w, "passage_view", PASSAGE_VIEW)
    trigger(w, "lookout_on", LOOKOUT_ON, "level_trigger_ns", "action_player_move_and_view_turn_on_panoramic_screen 1",
            "action_set_phase_for guard1", "action_phase_name wola", "action_console_print level_01 lookout on")
    trigger(w, "lookout_off", LOOKOUT_OFF, "level_trigger_ns",
            "action_player_move_and_view_turn_off_panoramic_screen 1", "action_console_print level_01 lookout off")
    view_point(w, "camera_spot", CAMERA_SPOT)
    trigger(w, "camera_cut", CAMERA_CUT, "level_trigger_ns", "action_move_camera_to_object_name camera_spot",
            "action_move_camera_to_object_time 2", "action_console_print level_01 camera cut")


def yard_01_meshes():
    box = meshes.textured_box
    x0, x1 = GATE_GAP
    wall = (-8.0, 256.0)
    compound = (box((COMPOUND_WEST, 0.0, COMPOUND_SOUTH + wall[0]), (x0, wall[1], COMPOUND_SOUTH - wall[0]), "brick",
                    top="concrete")
                + box((x1, 0.0, COMPOUND_SOUTH + wall[0]), (HALF, wall[1], COMPOUND_SOUTH - wall[0]), "brick",
                      top="concrete")
                + box((COMPOUND_WEST + wall[0], 0.0, COMPOUND_SOUTH), (COMPOUND_WEST - wall[0], wall[1], HALF),
                      "brick", top="concrete"))
    # The hut: three plaster walls and a plank roof, open to the south.
    hut = (box((-100.0, 0.0, -80.0), (-92.0, 128.0, 80.0), "plaster")
           + box((92.0, 0.0, -80.0), (100.0, 128.0, 80.0), "plaster")
           + box((-100.0, 0.0, 72.0), (100.0, 128.0, 80.0), "plaster")
           + box((-108.0, 128.0, -88.0), (108.0, 136.0, 88.0), "wood_planks"))
    # The passage, in place along x = 0 (the object stands at PASSAGE_X).
    z0, z1 = PASSAGE_Z
    passage = (box((-48.0, 0.0, z0), (-32.0, PASSAGE_ROOF, z1), "brick", top="concrete")
               + box((32.0, 0.0, z0), (48.0, PASSAGE_ROOF, z1), "brick", top="concrete")
               + box((-48.0, PASSAGE_ROOF, z0), (48.0, PASSAGE_ROOF + 8.0, z1 + 16.0), "concrete")
               + box((-48.0, 0.0, z1), (48.0, PASSAGE_ROOF, z1 + 16.0), "brick"))
    stripe_z = z1 - 0.5
    stripe = [((0, 0, -1), [(-16.0, CROUCHED_EYE + 3.0, stripe_z), (16.0, CROUCHED_EYE + 3.0, stripe_z),
                            (16.0, CROUCHED_EYE - 3.0, stripe_z), (-16.0, CROUCHED_EYE - 3.0, stripe_z)])]
    return {
        "models\\level_01_compound.x": meshes.material_mesh_text("level_01_compound", compound),
        "models\\level_01_gate.x": meshes.material_mesh_text(
            "level_01_gate", box((-100.0, 0.0, -4.0), (100.0, 224.0, 4.0), "metal_plates")),
        "models\\level_01_gate_wing_l.x": meshes.material_mesh_text(
            "level_01_gate_wing_l", box((0.0, 0.0, -WING[2]), (WING[0], WING[1], WING[2]), "metal_plates")),
        "models\\level_01_gate_wing_r.x": meshes.material_mesh_text(
            "level_01_gate_wing_r", box((-WING[0], 0.0, -WING[2]), (0.0, WING[1], WING[2]), "metal_plates")),
        "models\\level_01_lantern.x": meshes.material_mesh_text(
            "level_01_lantern", box((-4.0, -12.0, -4.0), (4.0, 4.0, 4.0), "metal_plates")),
        "models\\level_01_gate_marker.x": meshes.mesh_text(
            "level_01_gate_marker", [((0, 0, -1), [(-20.0, 20.0, 0.0), (20.0, 20.0, 0.0), (20.0, -20.0, 0.0),
                                                   (-20.0, -20.0, 0.0)])], "textures\\level_01_marker.tga"),
        "models\\level_01_switch.x": meshes.material_mesh_text(
            "level_01_switch", box((-12.0, -12.0, -4.0), (12.0, 12.0, 4.0), "metal_plates")),
        "models\\level_warning_post.x": meshes.material_mesh_text(
            "level_warning_post", box((-4.0, 0.0, -4.0), (4.0, 240.0, 4.0), "metal_plates")),
        "models\\level_trigger_ew.x": meshes.material_mesh_text(
            "level_trigger_ew", box((-120.0, 0.0, -8.0), (120.0, 128.0, 8.0), "concrete")),
        "models\\level_trigger_ns.x": meshes.material_mesh_text(
            "level_trigger_ns", box((-8.0, 0.0, -160.0), (8.0, 128.0, 160.0), "concrete")),
        "models\\level_01_channel.x": meshes.mesh_text(
            "level_01_channel", [((0, 1, 0), [(-412.0, 0.0, 40.0), (412.0, 0.0, 40.0), (412.0, 0.0, -40.0),
                                               (-412.0, 0.0, -40.0)])], "textures\\water.tga", repeat=2.0),
        "models\\level_01_bridge.x": meshes.material_mesh_text(
            "level_01_bridge", box((-48.0, 0.0, -64.0), (48.0, 12.0, 64.0), "wood_planks")),
        "models\\level_01_hut.x": meshes.material_mesh_text("level_01_hut", hut),
        "models\\level_01_radio.x": meshes.material_mesh_text(
            "level_01_radio", box((-12.0, -8.0, -6.0), (12.0, 8.0, 6.0), "metal_plates")),
        "models\\level_01_passage.x": meshes.material_mesh_text("level_01_passage", passage),
        "models\\level_01_stripe.x": meshes.mesh_text("level_01_stripe", stripe, "textures\\bialy.tga"),
    }


# ---- level_02's harbour ---------------------------------------------------------------------------
# The basin west of the quay ("water", the reflection's plane); the level
# script turns its sky specular off. The crate the script counts shots at
# stands on the quay, left of the view from the start.
HARBOUR = (-500, 2, 500)
DOCK_CRATE = (-150, 0, -100)
# South of the basin, looking north over it ("Teleport harbour_view").
HARBOUR_VIEW = (-500, 0, -100)
# North of the square "water" (the reflection's plane, z 116 .. 884) the
# basin runs on 768 wide along the quay to z 2804, in square tiles at the
# same texture scale.
BASIN_TILE = 384.0
BASIN_NORTH = 2804.0
BASIN_SOUTH_END = HARBOUR[2] + 384.0


def harbour_basin_north():
    """The northern basin's tiles about its object's place, the square's middle."""
    tiles = []
    z = BASIN_SOUTH_END - HARBOUR[2]
    while z < BASIN_NORTH - HARBOUR[2] - 1.0:
        for x in (-BASIN_TILE, 0.0):
            x1, z1 = x + BASIN_TILE, z + BASIN_TILE
            tiles.append(((0, 1, 0), [(x, 0.0, z1), (x1, 0.0, z1), (x1, 0.0, z), (x, 0.0, z)]))
        z += BASIN_TILE
    return tiles


def harbour_02(w):
    w.mesh("models\\level_02_harbour.x", "water", HARBOUR)
    w.mesh("models\\level_02_crate.x", "dock_crate", DOCK_CRATE)
    view_point(w, "harbour_view", HARBOUR_VIEW)


def harbour_02_meshes():
    return {
        "models\\level_02_harbour.x": meshes.mesh_text(
            "level_02_harbour", meshes.plane(768.0), "textures\\water.tga", repeat=3.0),
        "models\\level_02_basin_north.x": meshes.mesh_text(
            "level_02_basin_north", harbour_basin_north(), "textures\\water.tga", repeat=BASIN_TILE / 256.0),
        "models\\level_02_crate.x": meshes.material_mesh_text(
            "level_02_crate", meshes.textured_box((-24.0, 0.0, -24.0), (24.0, 48.0, 24.0), "wood_planks")),
    }


YARDS = {"level_01": (yard_01, yard_01_meshes), "level_02": (harbour_02, harbour_02_meshes)}


def level(name, feature):
    w = World()
    w.mesh("models\\%s_ground.x" % name, name + "_ground", (0, 0, 0))
    for wall, pos, shape in (("north", (0, 0, NORTH_WALL.get(name, HALF)), "ns"), ("south", (0, 0, -HALF), "ns"),
                             ("east", (HALF, 0, 0), "ew"), ("west", (-HALF, 0, 0), "ew")):
        w.mesh("models\\%s_wall_%s.x" % (name, shape), "%s_wall_%s" % (name, wall), pos)
    w._object("light", "game_start_point", STARTS.get(name, START), ["range 0", "flags 0", "rotation_angles 0 0 0"])
    w.mesh("models\\%s_%s.x" % (name, feature), "%s_%s" % (name, feature), (0, 0, 0))
    w.mesh("models\\level_lamp_post.x", name + "_lamp_post", LAMP_POST)
    w.mesh("prefabs\\special\\marker.x", "generator_sciezek_1", GENERATOR, "flags 128", PATH_GENERATION)
    for pos in SELF_DELETE:
        w.mesh("prefabs\\special\\marker.x", "self_delete", pos, "flags 128")
    # Run by name at the level's start, once: the lamp's glow comes on;
    # level_01's also brings its two characters and the hero's first words.
    cast = ["action_give_action_to___mesh guard1", "action_give_action_to___delay 0",
            "action_start_hero_dialogue h_landing"] if name == "level_01" else []
    w.zone("level_start", LAMP, 0, "action_general_opt 1 0", "action_general_2 0 1",
           "action_default_set_fx yard_lamp_glow", "action_console_print %s lamp lit" % name, *cast)
    if name in YARDS:
        YARDS[name][0](w)
    story_level_01(w, name)
    save_checkpoints(w, name)
    hud_level_01(w, name)
    binocular_lookout_01(w, name)
    gate_scene_props_01(w, name)
    contact_done_01(w, name)
    harbour_submarine_02(w, name)
    helipad_10(w, name)
    return w.text()


def gate_scene_props_01(w, name):
    """What the gate scene carries: the inner gate's wings and the lantern
    (last, so that the objects before them keep their numbers)."""
    if name != "level_01":
        return
    w.mesh("models\\level_01_gate_wing_l.x", "gate_wing_l", GATE_WINGS[0])
    w.mesh("models\\level_01_gate_wing_r.x", "gate_wing_r", GATE_WINGS[1])
    w.mesh("models\\level_01_lantern.x", "lantern", LANTERN)


# Level 1's story: a zone at the start sets the first task and the use hint
# and passes on to a marker that adds the list hint and brings two guards to
# stand idle by a fire east of the start, 300 apart, farther than 800 from
# the level's guard and contact (the ambient chatter's pair,
# scripts\postacie\level_01.txt); "fire_view" looks north between them.
# Coming near the contact starts his talk with the hero's double
# (scripts\dialogues\level_01.txt, tools/gen_story.py), whose end runs
# "contact_done": the second task. Coming near the gate sets the third. A zone fires within 320 of the player whatever its range. Run by
# name ("Action level_01_quiet"), a marker holds the action music off, for
# runs that listen to the voices alone.
STORY_FIRE_GUARDS = (("level_01_guard_west", (600, 0, -100)), ("level_01_guard_east", (900, 0, -100)))
STORY_FIRE_VIEW = (750, 0, -450)


def story_level_01(w, name):
    if name != "level_01":
        return
    west, east = STORY_FIRE_GUARDS
    w.zone("level_01_story_start", START, 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_add_new_objective L1O1", "action_add_new_hint IH15",
           "action_give_action_to___mesh level_01_story_hints", "action_give_action_to___delay 0")
    w.mesh(MARKER, "level_01_story_hints", (0, 8, -380), HIDDEN, "action_general_opt 1 0",
           "action_add_new_hint IH17", "action_give_action_to___mesh %s" % west[0], "action_give_action_to___delay 0")
    respawner(w, west[0], "fire_guard", "stoi", west[1], 90, east[0])
    respawner(w, east[0], "fire_guard", "stoi", east[1], 270)
    view_point(w, "fire_view", STORY_FIRE_VIEW)
    w.mesh(MARKER, "level_01_quiet", STORY_FIRE_VIEW, HIDDEN, "action_general_opt 1 0",
           "action_default_set zabron_muzyke")
    w.zone("level_01_story_contact", TALK_ZONE, 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_start_dialogue0 contact_talk", "action_start_dialogue_actor0 kontakt",
           "action_start_dialogue_actor1 fake_hero")
    w.zone("level_01_story_gate", GATE, 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_add_new_objective L1O3")

# Saved games: zones that ask for a checkpoint when the player enters them,
# at level_01's gate (outside it, south) and by its exit marker north of the
# bridge, and on level_02's quay beside the crate.
SAVE_CHECKPOINTS = {
    "level_01": (("level_01_gate_checkpoint", (500, 32, 520)), ("level_01_exit_checkpoint", (500, 32, 860))),
    "level_02": (("level_02_quay_checkpoint", (-150, 32, 0)),),
}


def save_checkpoints(w, name):
    for zone, pos in SAVE_CHECKPOINTS.get(name, ()):
        w.zone(zone, pos, 64, "action_general_opt 1 1", "action_general_2 1 1", "action_checkpoint_checkpoint 1",
               "action_console_print %s checkpoint" % zone)


# Level 1's HUD marks, each run by name: "Action level_01_waypoint_gate" sets
# the HUD's waypoint on the gate (highlighted as it is set), and "Action
# level_01_countdown" starts a 15-second countdown whose end prints a line.
def hud_level_01(w, name):
    if name != "level_01":
        return
    w.mesh(MARKER, "level_01_waypoint_gate", GATE_VIEW, HIDDEN, "action_general_opt 1 0",
           "action_direction_pointer_to gate", "action_console_print level_01 waypoint on the gate")
    w.mesh(MARKER, "level_01_countdown", GATE_VIEW, HIDDEN, "action_general_opt 1 0",
           "action_countdown_turn_on 1", "action_countdown_time_in_seconds 15",
           "action_countdown_action_on_finish level_01_countdown_over",
           "action_console_print level_01 countdown started")
    w.mesh(MARKER, "level_01_countdown_over", GATE_VIEW, HIDDEN, "action_general_opt 1 0",
           "action_console_print level_01 countdown over")


# ---- level_01's lookout -----------------------------------------------------------------------
# In the yard's south-east corner the lookout ("Teleport binocular_lookout")
# looks north-west along the diagonal, over the pier's low planks, to a
# plate across the far corner whose face stands 2814 units away: the
# binoculars read it as 100 (range units of 28). On a post beside the
# lookout, off the diagonal, lie the binoculars: using them sets "lornetka".
# A view of the contact puts him under the crosshair.
LOOKOUT = (992, 0, -992)
LOOKOUT_RANGE = 2814.0
DIAGONAL = (-0.7071067811865476, 0.0, 0.7071067811865476)  # the view, north-west
LOOKOUT_PLATE = tuple(LOOKOUT[i] + LOOKOUT_RANGE * DIAGONAL[i] for i in range(3))
BINOCULARS = (1000, 64, -936)
# 200 south of the contact, looking north at him ("Teleport contact_view").
CONTACT_VIEW = (CONTACT[0], 0, CONTACT[2] - 200)


# The end of the contact's talk, run by the dialogue's end action. Last in
# the world, so that the objects before it keep their numbers.
def contact_done_01(w, name):
    if name != "level_01":
        return
    w.mesh(MARKER, "contact_done", TALK_ZONE, HIDDEN, "action_general_opt 1 0", "action_add_new_objective L1O2",
           "action_console_print level_01 contact done")


def binocular_lookout_01(w, name):
    if name != "level_01":
        return
    view_point(w, "binocular_lookout", LOOKOUT)
    view_point(w, "contact_view", CONTACT_VIEW)
    w.mesh("models\\level_01_lookout_plate.x", "lookout_plate", LOOKOUT_PLATE)
    w.mesh("models\\level_01_binocular_post.x", "binocular_post", (BINOCULARS[0], 0, BINOCULARS[2]))
    w.mesh("models\\level_01_binoculars.x", "binoculars", BINOCULARS, "action_general_opt 1 0",
           "action_default_set lornetka", "action_console_print level_01 binoculars")


def binocular_lookout_meshes():
    # The plate faces the lookout: its right runs north-east, across the view.
    right = (DIAGONAL[2], 0.0, -DIAGONAL[0])
    half, top = 60.0, 320.0

    def corner(side, y):
        return (side * half * right[0], y, side * half * right[2])
    front = [corner(-1, top), corner(1, top), corner(1, 0.0), corner(-1, 0.0)]
    facing = tuple(-c for c in DIAGONAL)
    plate = [(facing, front), (DIAGONAL, front[::-1])]
    box = meshes.textured_box
    return {
        "models\\level_01_lookout_plate.x": meshes.mesh_text("level_01_lookout_plate", plate,
                                                             "textures\\bialy.tga"),
        "models\\level_01_binocular_post.x": meshes.material_mesh_text(
            "level_01_binocular_post", box((-4.0, 0.0, -4.0), (4.0, 56.0, 4.0), "wood_planks")),
        "models\\level_01_binoculars.x": meshes.material_mesh_text(
            "level_01_binoculars", box((-10.0, 0.0, -6.0), (10.0, 8.0, 6.0), "metal_plates")),
    }


# ---- level_02's submarine, quay and fuel depot ----------------------------------------------------
# The player walks the quay east of the basin north from the start, about
# 3000 units past two cranes and crates where two bots keep cover, to the
# warehouse at its end (open to the south, a guard inside), the fuel depot
# with its two tanks. In the basin the surfaced submarine "l8_Submarine"
# shadows him a little ahead: six player markers along the quay, each with
# its submarine marker in the basin (all hidden).
# The hull carries the wave sockets along its quay side and the deck socket
# the cannon "l8_dzialko" is tied to; the cannon's muzzle is its socket
# "blik". A flat magenta patch, tied to the hull's tower, is what pictures
# probe for. The level script (tools/gen_level_scripts.py) lets the cannon
# fire past the first crane and holds it inside the warehouse; the tanks'
# deaths set "tank1_down" and "tank2_down"; with both down the last task
# comes, and the way out east of the depot leads to level_10. Last in the world, so that the objects before
# keep their numbers.
QUAY_X = -40.0
SUBMARINE_X = -220.0
# The harbour reaches past the skeleton's north wall: its ground and side
# walls run on to HARBOUR_NORTH, where the north wall stands, so that the
# quay is about 3000 long from the start to the warehouse's back wall.
HARBOUR_NORTH = 2880.0
NORTH_WALL = {"level_02": HARBOUR_NORTH}
# (player marker z, submarine marker z): each partner 370 or more ahead of
# its marker, so that a player looking north along the quay sees the hull;
# its 300 length stays over the basin (z 116 .. 2804).
SUBMARINE_PAIRS = ((-400, 270), (90, 490), (580, 980), (1070, 1470), (1560, 1960), (2050, 2420))
SUBMARINE_START = (SUBMARINE_X, 0, 270)
HULL = ((-20.0, -10.0, -150.0), (20.0, 30.0, 150.0))
TOWER = ((-12.0, 30.0, -40.0), (12.0, 84.0, 20.0))
DECK_SOCKET = (0.0, 30.0, 80.0)
PATCH_SOCKET = (12.0, 58.0, -10.0)
WAVE_SOCKETS = ((22.0, 0.0, -140.0), (22.0, 0.0, 140.0))
MUZZLE = (0.0, 8.0, 44.0)
PROBE_COLOUR = (255, 0, 255, 255)
# The first crane just north of the second marker (the script's reach of 200
# takes in a camera there), the second between the fourth and fifth; both
# clear of the lines from the markers to the hull.
CRANES = (("level_02_crane1", (-90, 0, 150)), ("level_02_crane2", (-90, 0, 1300)))
COVER_CRATES = ((40, 0, 400), (-10, 0, 1500))
# The warehouse at the quay's north end, the fuel depot: 480 wide, 360 deep,
# open to the south, the two tanks along its back. From the place before
# each tank (looking north, the way the start looks) a shot hits it; both
# places are within the script's 140 of the marker inside, where the cannon
# holds its fire. The way out to level_10 is the gate east of the hall.
WAREHOUSE = (180, 0, 2420)
WAREHOUSE_HALF = (240.0, 180.0)
WAREHOUSE_INSIDE = (100, 64, 2400)
WAREHOUSE_CHECKPOINT = (100, 32, 2300)
TANKS = (("l2_tank1", (40, 0, 2520), "tank1_down"), ("l2_tank2", (160, 0, 2520), "tank2_down"))
TANK_VIEW_DISTANCE = 180
DEPOT_ZONE = (100, 32, 2180)
AMBUSH_ZONE = (QUAY_X, 32, 250)
HARBOUR_EXIT = (500, 8, 2500)


def socket_line(name, at):
    """A socket file's line: the files give z up."""
    return "socket %s %g %g %g" % (name, at[0], at[2], at[1])


def harbour_submarine_02(w, name):
    if name != "level_02":
        return
    w.mesh("models\\level_02_submarine.x", "l8_Submarine", SUBMARINE_START)
    w.mesh("models\\level_02_cannon.x", "l8_dzialko", SUBMARINE_START, "link_by_socket 1 l8_Submarine deck")
    w.mesh("models\\level_02_probe.x", "l8_Submarine_patch", SUBMARINE_START,
           "link_by_socket 1 l8_Submarine patch")
    for i, (player_z, submarine_z) in enumerate(SUBMARINE_PAIRS):
        w.mesh(MARKER, "l8_MarkerGracza%d" % i, (QUAY_X, 8, player_z), HIDDEN)
        w.mesh(MARKER, "l8_MarkerSubmarine%d" % i, (SUBMARINE_X, 0, submarine_z), HIDDEN)
    for crane, pos in CRANES:
        w.mesh("models\\level_02_crane.x", crane, pos)
    for i, pos in enumerate(COVER_CRATES):
        w.mesh("models\\level_02_cover.x", "level_02_cover%d" % i, pos)
    w.mesh("models\\level_02_warehouse.x", "level_02_warehouse", WAREHOUSE)
    w.mesh(MARKER, "level_02_warehouse_inside", WAREHOUSE_INSIDE, HIDDEN)
    for tank, pos, _ in TANKS:
        view_point(w, tank + "_view", (pos[0], 0, pos[2] - TANK_VIEW_DISTANCE))
    w.zone("level_02_warehouse_checkpoint", WAREHOUSE_CHECKPOINT, 64, "action_general_opt 1 1",
           "action_general_2 1 1", "action_checkpoint_checkpoint 1",
           "action_console_print level_02_warehouse_checkpoint checkpoint")
    for tank, pos, down in TANKS:
        w.mesh("models\\level_02_tank.x", tank, pos, "death_params_1 1 1 0 0 0 1 1 1 1 0 20",
               "death_params_FX_On_Death explosion_small", "death_params_ExplosionPowerCoef 1.0",
               "death_params_2 0 1 0 0 0", "death_params_ActivateObjectName %s_down" % tank)
        w.mesh(MARKER, tank + "_down", pos, HIDDEN, "action_general_opt 1 0", "action_default_set " + down,
               "action_console_print level_02 %s" % down)
    w.mesh(MARKER, "level_02_harbour_exit", HARBOUR_EXIT, HIDDEN)
    # Both tanks down (the level script runs it): the last task, the way out.
    w.mesh(MARKER, "level_02_tanks_done", HARBOUR_EXIT, HIDDEN, "action_general_opt 1 0",
           "action_add_new_objective L2O3", "action_console_print level_02 tanks done")
    # The harbour's basin, ground and side walls north of the skeleton's square.
    w.mesh("models\\level_02_basin_north.x", "level_02_basin_north", HARBOUR)
    w.mesh("models\\level_02_ground_north.x", "level_02_ground_north", (0, 0, 0))
    w.mesh("models\\level_02_wall_north_ew.x", "level_02_wall_east_north", (HALF, 0, 0))
    w.mesh("models\\level_02_wall_north_ew.x", "level_02_wall_west_north", (-HALF, 0, 0))
    # The first task at the start, the second at the depot. Coming to the
    # first crane brings the bots in cover behind the crates and the
    # warehouse's guard (a zone reaches 320 whatever its range: nowhere near
    # the start or the views south of the basin).
    w.zone("level_02_story_start", START, 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_add_new_objective L2O1")
    w.zone("level_02_ambush", AMBUSH_ZONE, 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_give_action_to___mesh level_02_bot0", "action_give_action_to___delay 0",
           "action_console_print level_02 ambush")
    w.zone("level_02_depot", DEPOT_ZONE, 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_add_new_objective L2O2", "action_console_print level_02 depot")
    respawner(w, "level_02_bot0", "arena_cover_bot", "bot_stoi", (COVER_CRATES[0][0], 0, COVER_CRATES[0][2] + 40),
              180, "level_02_bot1")
    respawner(w, "level_02_bot1", "arena_cover_bot", "bot_stoi", (COVER_CRATES[1][0], 0, COVER_CRATES[1][2] + 40),
              180, "level_02_guard")
    respawner(w, "level_02_guard", "level_guard", "stoi", (WAREHOUSE[0] + 100, 0, WAREHOUSE[2] - 150), 180)


def harbour_submarine_files():
    box = meshes.textured_box
    hull = box(*HULL, "metal_plates") + box(*TOWER, "metal_plates")
    cannon = box((-8.0, 0.0, -8.0), (8.0, 12.0, 8.0), "metal_plates") + box((-2.0, 4.0, 8.0), (2.0, 10.0, 44.0),
                                                                             "metal_plates")
    # The patch faces the quay (+x), 40 long and 30 high, a hair off the tower.
    patch = [((1, 0, 0), [(0.5, 15.0, -20.0), (0.5, 15.0, 20.0), (0.5, -15.0, 20.0), (0.5, -15.0, -20.0)])]
    # A crane: its tower on the quay's edge and the jib out over the basin.
    crane = box((-12.0, 0.0, -12.0), (12.0, 320.0, 12.0), "metal_plates") + box((-260.0, 300.0, -6.0),
                                                                                 (24.0, 316.0, 6.0), "metal_plates")
    hx, hz = WAREHOUSE_HALF
    hall = (box((-hx, 0.0, -hz), (-hx + 8.0, 240.0, hz), "brick")
            + box((hx - 8.0, 0.0, -hz), (hx, 240.0, hz), "brick")
            + box((-hx, 0.0, hz - 8.0), (hx, 240.0, hz), "brick")
            + box((-hx - 8.0, 240.0, -hz - 8.0), (hx + 8.0, 248.0, hz + 8.0), "metal_plates"))
    sockets = {
        "scripts\\mesh_sockets\\level_02_submarine.txt": "\n".join(
            ["mesh_filename models\\level_02_submarine.x", socket_line("fala_lp", WAVE_SOCKETS[0]),
             socket_line("fala_lt", WAVE_SOCKETS[1]), socket_line("deck", DECK_SOCKET),
             socket_line("patch", PATCH_SOCKET)]) + "\n",
        "scripts\\mesh_sockets\\level_02_cannon.txt": "mesh_filename models\\level_02_cannon.x\n" + socket_line(
            "blik", MUZZLE) + "\n",
    }
    files = {
        "models\\level_02_submarine.x": meshes.material_mesh_text("level_02_submarine", hull),
        "models\\level_02_cannon.x": meshes.material_mesh_text("level_02_cannon", cannon),
        "models\\level_02_probe.x": meshes.mesh_text("level_02_probe", patch, "textures\\level_02_probe.tga"),
        "models\\level_02_crane.x": meshes.material_mesh_text("level_02_crane", crane),
        "models\\level_02_cover.x": meshes.material_mesh_text(
            "level_02_cover", box((-40.0, 0.0, -16.0), (40.0, 64.0, 16.0), "wood_planks")),
        "models\\level_02_warehouse.x": meshes.material_mesh_text("level_02_warehouse", hall),
        "models\\level_02_ground_north.x": meshes.material_mesh_text(
            "level_02_ground_north", meshes.textured_floor("concrete", -HALF, HALF, HALF, HARBOUR_NORTH)),
        "models\\level_02_wall_north_ew.x": meshes.material_mesh_text(
            "level_02_wall_north_ew", box((-8.0, 0.0, HALF), (8.0, 256.0, HARBOUR_NORTH), "brick", top="concrete")),
        "models\\level_02_tank.x": meshes.material_mesh_text(
            "level_02_tank", box((-40.0, 0.0, -40.0), (40.0, 140.0, 40.0), "metal_plates")),
    }
    files.update(sockets)
    return files


def harbour_probe_textures():
    return {"textures\\level_02_probe.tga": tex.tga_bytes(4, [PROBE_COLOUR] * 16),
            "textures\\level_02_probe_normal.tga": tex.tga_bytes(4, [(128, 128, 255, 255)] * 16)}


# ---- level_10's helipad ---------------------------------------------------------------------
# East of the yard a cliff rises to a plateau 525 high, walled round by a
# parapet; on it the concrete pad the general's escape heads for
# (the forced sprint's point, (4440, 525, -806)). The player starts 800 south
# of the pad, looking north at it, with low walls between to hide behind.
# Over the pad hovers "heli" at the finale's cruising height, its two guns
# "minigun" and "minigun_l" tied to its sockets and the rope ladder
# "drabinka" (tools/gen_guides.py) tied under it. The general
# ("generalspawn", scripts\postacie\level_10.txt) waits north-east of the
# pad; after his set-up he stands ten seconds and then runs under the
# helicopter, past the 20 seconds his jump waits for. The closing actions put
# the player on the cliff over the pad and set "finale_done"; the outro's end
# runs "outro_done", which sets "credits" and keeps the HUD off the roll
# with the panoramic view (the scene's letterbox ends with it). Last in the
# world, so that the objects before keep their numbers.
PAD = (4440.0, 525.0, -806.0)
PLATEAU = ((3440.0, 5440.0), (-2006.0, 394.0))  # x from .. to, z from .. to
PAD_HALF = 256.0
HELI_AT = (PAD[0], 1240.0, PAD[2])
HELIPAD_START = (PAD[0], PAD[1] + 37, PAD[2] - 800)
STARTS = {"level_10": HELIPAD_START}
GENERAL_AT = (PAD[0] + 260, PAD[1], PAD[2] + 160)
# The cover: two walls either side of the way to the pad and a low one
# before it (offsets from the pad, half extents x and z, height).
COVER_WALLS = (((-300.0, -430.0), (96.0, 12.0), 120.0), ((300.0, -430.0), (96.0, 12.0), 120.0),
               ((-120.0, -600.0), (64.0, 12.0), 72.0))
# The finale's checkpoint asks itself at the fight's start; this zone on the
# pad's south rim asks again when the player reaches the pad (a zone fires
# within 320 of the player: the start is farther).
PAD_CHECKPOINT = (PAD[0], PAD[1] + 32, PAD[2] - PAD_HALF - 40)
# The final view: on the cliff's edge west of the pad, looking east over it.
TP_HERO = (PAD[0] - 640, PAD[1] + 37, PAD[2])
HELI_SOCKETS = {"gun_r": (70.0, -52.0, 60.0), "gun_l": (-70.0, -52.0, 60.0), "ladder": (0.0, -64.0, -10.0)}
GUN_MUZZLE = (0.0, 0.0, 64.0)


def helipad_10(w, name):
    if name != "level_10":
        return
    w.mesh("models\\level_10_cliff.x", "level_10_cliff", (0, 0, 0))
    w.mesh("models\\level_10_helipad.x", "level_10_helipad", PAD)
    for i, ((dx, dz), _, _) in enumerate(COVER_WALLS):
        w.mesh("models\\level_10_cover%d.x" % i, "level_10_cover%d" % i, (PAD[0] + dx, PAD[1], PAD[2] + dz))
    w.mesh("prefabs\\special\\marker.x", "generator_sciezek_10", (PAD[0], PAD[1] + 100, PAD[2] - 300), "flags 128",
           PATH_GENERATION)
    w.mesh("models\\level_10_heli.x", "heli", HELI_AT)
    w.mesh("models\\level_10_minigun.x", "minigun", HELI_AT, "link_by_socket 1 heli gun_r")
    w.mesh("models\\level_10_minigun.x", "minigun_l", HELI_AT, "link_by_socket 1 heli gun_l")
    w.skinmesh("models\\drabinka\\drabinka.x", "drabinka", HELI_AT, "flags 1", "link_by_socket 1 heli ladder")
    # Under the helicopter, where the general's run ends.
    w.mesh(MARKER, "general_wp_pad", (PAD[0], PAD[1] + 8, PAD[2]), HIDDEN)
    respawner(w, "generalspawn", "general", "czeka", GENERAL_AT, 180)
    w.zone("level_10_fight", HELIPAD_START, 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_give_action_to___mesh generalspawn", "action_give_action_to___delay 0",
           "action_console_print level_10 fight")
    w.zone("level_10_pad_checkpoint", PAD_CHECKPOINT, 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_checkpoint_checkpoint 1", "action_console_print level_10_pad_checkpoint checkpoint")
    w._object("light", "tp_hero", TP_HERO, ["range 0", "flags 0", "rotation_angles 0 90 0", "action_general_opt 1 0",
                                              "action_teleport_player_here 1", "action_console_print level_10 tp_hero"])
    w._object("light", "tp_general", GENERAL_AT, ["range 0", "flags 0"])
    w._object("light", "camtarget_final", PAD, ["range 0", "flags 0", "action_general_opt 1 0",
                                                 "action_default_set finale_done",
                                                 "action_console_print level_10 finale done"])
    # Run by name ("Action level_10_quiet"), it holds the music off, for
    # runs that listen to the guns alone.
    w.mesh(MARKER, "level_10_quiet", HELIPAD_START, HIDDEN, "action_general_opt 1 0",
           "action_default_set zabron_muzyke")
    w._object("light", "outro_done", TP_HERO, ["range 0", "flags 0", "action_general_opt 1 0",
                                               "action_default_set credits",
                                               "action_player_move_and_view_turn_on_panoramic_screen 1",
                                               "action_console_print level_10 credits"])


def heli_solid():
    """The helicopter, nose along +z: a rounded cabin with a dark canopy, the
    tail boom and fin, the skids, the mast and a two-bladed rotor."""
    s = solids.Solid(64.0)
    s.lathe("heli", "gun_olive", (0.0, 0.0), [(0.0, -90.0), (40.0, -70.0), (56.0, -20.0), (56.0, 40.0),
                                               (44.0, 80.0)], 16, axis="z")
    s.lathe("heli", "gun_black", (0.0, 0.0), [(44.0, 80.0), (30.0, 120.0), (0.0, 134.0)], 16, axis="z")
    s.tube("heli", "gun_olive", (0.0, 16.0), -320.0, -80.0, 8.0, 22.0, 10, axis="z")
    s.box("heli", "gun_olive", (-3.0, 10.0, -330.0), (3.0, 90.0, -290.0))
    s.box("heli", "gun_black", (4.0, 16.0, -322.0), (6.0, 66.0, -318.0))
    for x in (-44.0, 44.0):
        s.box("heli", "gun_steel", (x - 3.0, -80.0, -70.0), (x + 3.0, -74.0, 90.0))
        for z in (-40.0, 50.0):
            s.box("heli", "gun_steel", (x - 2.0, -74.0, z - 2.0), (x + 2.0, -44.0, z + 2.0))
    s.tube("heli", "gun_steel", (0.0, 0.0), 50.0, 74.0, 6.0, 6.0, 8, axis="y")
    s.box("heli", "gun_black", (-300.0, 74.0, -6.0), (300.0, 78.0, 6.0))
    s.box("heli", "gun_black", (-6.0, 74.0, -300.0), (6.0, 78.0, 300.0))
    return s


def minigun_solid():
    """A rotary gun along +z: its housing and six barrels round the axis."""
    s = solids.Solid(32.0)
    s.box("gun", "gun_black", (-9.0, -9.0, -20.0), (9.0, 9.0, 16.0))
    for k in range(6):
        a = 2.0 * math.pi * k / 6
        s.tube("gun", "gun_steel", (4.0 * math.cos(a), 4.0 * math.sin(a)), 16.0, GUN_MUZZLE[2], 1.5, 1.5, 6, axis="z")
    return s


def helipad_files():
    box = meshes.textured_box
    (x0, x1), (z0, z1) = PLATEAU
    top = PAD[1]
    cliff = box((x0, 0.0, z0), (x1, top, z1), "dirt")
    parapet = []
    for lo, hi in (((x0, top, z0), (x1, top + 96.0, z0 + 16.0)), ((x0, top, z1 - 16.0), (x1, top + 96.0, z1)),
                   ((x0, top, z0), (x0 + 16.0, top + 96.0, z1)), ((x1 - 16.0, top, z0), (x1, top + 96.0, z1))):
        parapet += box(lo, hi, "concrete")
    files = {
        "models\\level_10_cliff.x": meshes.material_mesh_text("level_10_cliff", cliff + parapet),
        "models\\level_10_helipad.x": meshes.material_mesh_text(
            "level_10_helipad", box((-PAD_HALF, 0.0, -PAD_HALF), (PAD_HALF, 6.0, PAD_HALF), "concrete",
                                top="metal_plates")),
        "models\\level_10_heli.x": gen_weapons.static_model("level_10_heli", heli_solid()),
        "models\\level_10_minigun.x": gen_weapons.static_model("level_10_minigun", minigun_solid()),
        "scripts\\mesh_sockets\\level_10_heli.txt": "\n".join(
            ["mesh_filename models\\level_10_heli.x"] + [socket_line(n, at) for n, at in HELI_SOCKETS.items()]) + "\n",
        "scripts\\mesh_sockets\\level_10_minigun.txt": "mesh_filename models\\level_10_minigun.x\n" + socket_line(
            "blik", GUN_MUZZLE) + "\n",
    }
    for i, (_, (hx, hz), height) in enumerate(COVER_WALLS):
        files["models\\level_10_cover%d.x" % i] = meshes.material_mesh_text(
            "level_10_cover%d" % i, box((-hx, 0.0, -hz), (hx, height, hz), "brick", top="concrete"))
    return files


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else DATA
    box = meshes.textured_box
    parts = {"level_lamp_post": box((-4.0, 0.0, -4.0), (4.0, 180.0, 4.0), "metal_plates")}
    files = {}
    for name, ground, walls, (feature, material, (lo, hi)) in LEVELS:
        parts[name + "_ground"] = meshes.textured_floor(ground, -HALF, -HALF, HALF, HALF)
        parts[name + "_wall_ns"] = box((-HALF, 0.0, -8.0), (HALF, 256.0, 8.0), walls, top="concrete")
        parts[name + "_wall_ew"] = box((-8.0, 0.0, -HALF), (8.0, 256.0, HALF), walls, top="concrete")
        parts["%s_%s" % (name, feature)] = box(lo, hi, material)
        files["worlds\\%s.w" % name] = level(name, feature).encode()
        files["worlds\\%s.bzr" % name] = b""
    for part, faces in parts.items():
        files["models\\%s.x" % part] = meshes.material_mesh_text(part, faces).encode()
    # The gate marker's flat red and its flat normal map.
    files["textures\\level_01_marker.tga"] = tex.tga_bytes(4, [(255, 0, 0, 255)] * 16)
    files["textures\\level_01_marker_normal.tga"] = tex.tga_bytes(4, [(128, 128, 255, 255)] * 16)
    for _, yard_meshes in YARDS.values():
        files.update({f: text.encode() for f, text in yard_meshes().items()})
    files.update({f: text.encode() for f, text in binocular_lookout_meshes().items()})
    files.update({f: text.encode() for f, text in harbour_submarine_files().items()})
    files.update(harbour_probe_textures())
    files.update({f: text if isinstance(text, bytes) else text.encode() for f, text in helipad_files().items()})
    meshes.write_files(files, root)


if __name__ == "__main__":
    main()
