#!/usr/bin/env python3
"""Writes the player's arena, worlds\\arena.w with its Bezier paths arena.bzr,
and its meshes, on the .x writer of gen_meshes.py; and the second world
worlds\\arena_b.w that the arena's exit zone starts.

The arena is a walled 3072 x 3072 floor (y = 0). The player starts at
"game_start_point", (0, 37, -600), looking along +z. Around him:

    ahead, at z = 300          the first pillar (arena_pillar_a)
    to the right, x = +600     the second pillar (arena_pillar_b) and to the
    to the left, x = -600      left the third (arena_pillar_c), both at
                               z = -420: straight to his sides after a
                               second's walk
    x from -900, z = 600       the movement course of gen_physics.py: stairs of
                               16 and 20, ramps of 40 and 50 degrees, the
                               corner, the ledge
    (900, 0, -900)             a low beam, its underside 56 above the floor:
                               a crouching body passes, a standing one not
    x 600 .. 1100, z = 700     a platform riding a Bezier path back and forth
    (0, 0, 1200)               a door, opened by the switch beside it
    (-1200, 0, -900)           a ledge 192 high (arena_ledge_block) with a
                               ladder up its south face (arena_ladder, facing
                               +z, its top 48 above the ledge) and a pillar on
                               it (arena_ledge_pillar)
    (1200, 0, -1100)           a block 356 high (arena_drop_block): walking off
                               its top is a fall of 356
    x 200 .. 840, z = -300     floor patches of concrete, metal, wood, sand and
                               glass (arena_patch_*), 2 high, west to east
    (1420, 0, 50), (1420, 0, 200)  the course's hurting and killing floors
    (700, 32, 200)             a zone asking for a checkpoint
                               (arena_checkpoint_zone)
    (-700, 0, 100)             an explosive barrel, blown up by a zone beside
                               it (arena_barrel_zone at (-700, 32, -100))
    (1200, 32, 600)            a zone setting "HandlePlayerDeath"; the object
                               "PlayerDeathHandler" prints its line
    (300, 0, 950)              the test character (models\\manekin), facing
                               the start
    (-1200, 0, -1128)          arena_ladder_foot, a marker 100 before the ladder
    x -200 .. 200, z = 200     the cast (scripts\\postacie\\arena.txt), brought
                               by four respawners, facing the start, west to
                               east: a guard, a civilian humming a loop, a
                               bot, a runner; the level start brings all but
                               the bot
    (0, 32, 100)               the fight's zone (arena_fight_zone): walking
                               to the cast within its reach brings the armed
                               bots, the cast's, the blast barrel's and the
                               cover area's
    (-900, 0, -600)            the cast's sentry, turning to face the player,
                               with four places around it 220 away
                               (arena_sentry_south, _east, _north, _west)
    x 900 .. 1300, z = -96     a metal strip (arena_metal_strip), 2 high, a
                               runner of the cast running to and fro on it
    on the platform            a rider of the cast; one more on the far
                               platform (40000, 0, 0)
    (1000, 0, 1200)            a bot of the cast with a barrel 60 behind it
                               (arena_blast_barrel) whose weak blast kills
                               it, set off by "Action arena_blast_fuse"
    x = 0, z -380 .. -260      the cast's three trigger boxes across the way
                               north from the start: the guard takes aim, the
                               civilian is put at (-70, 0, 0), the runner
                               goes
    x -640 .. -320, z = -200   the shooting range, its front facing the start
                               (range_objects below): plates, a concrete
                               wall, a water pool, a crate; a turret on a
                               mast at (-560, 288, -560), over a plate that
                               sets it off
    (0, 0, -400) and around    pickups (gen_weapons.py's models): a shotgun, a
                               Glock whose pickup runs arena_pickup_chime, a
                               grenade, an MP (rounds for the carried one), a
                               second grenade
    (1528, 96, -450)           a metal target on the east wall that reacts to
                               rockets: it opens a gate at (1520, 0, -700);
                               arena_rocket_stand, (1000, 0, -450), looks at
                               it; the grenade launcher lies at (400, 0, -500)
    (-600, 0, 1300)            a window pane in its frame (the yard's
                               models), facing the start: a round or a
                               blast breaks it into shards
    (976, 0, 125)              a brick wall 128 high, 256 long north to
                               south (arena_covered_wall), a place for the
                               cast's guard behind it (arena_blast_covered)
    (1300, 0, 1480)            the lookout's post (lookout below): a guard
                               with the MP and its laser, brought when the
                               player crosses its trigger box at
                               (1340, 0, 1030)
    zones (trigger lights)     a countdown of 3 s, a Bezier drive of the player,
                               a radius restriction of 200, a teleport to
                               a marker at (1200, 160, 0) facing -x, the
                               exit to worlds\\arena_b.w at (-1300, 32, 1300)

The path graph's ground (path_objects), laid out on the grid of nodes its
generator floods (96 apart from (480, -480)); edges stand 70 past a node so
that a body climbing or stepping down passes clear of them:

    (480, 100, -480)           generator_sciezek_a: path_generation 1 96 32
                               1536 2000 over the whole arena
    x 454 .. 650, z -698 .. -550   a block 32 high, climbed; east of it a
    x 650 .. 1000                  terrace 64 high, climbed from the block,
                                   cut by a slit 30 wide at x = 768 (a hole:
                                   the body stands over it, the floor is too
                                   far below); its north side a drop of 64
    x 454 .. 602, z -986 .. -838   a block 40 high: no path onto it
    (384, 1, -624)             a floor patch marked enemy blocker (flags
                               0x800): no node on it
    (240, 0, -800), (96, 0, -900)  low walls 64 high with a stick marker each
                               on their open side (the second turned along z)
    (40000, 0, 0)              a platform far off with its own generator
                               (generator_sciezek_b)
    (750, 0, 900), (0, 0, -1350)  the cover area: two low walls, each with
                               a stick marker on its side toward the middle
                               (96 and 40 wide) and a bot respawned behind
    (0, 37, -560)              level_start, whose action runs at the level
                               start: it forbids the action music and passes
                               on to the cast's respawners

    models/arena_pillar_a.x .. _c.x   64 x 256 x 64 pillars, each its own
                                      material: wood planks, plaster, metal
                                      plates
    models/arena_floor.x              the 3072 x 3072 floor (floor tiles)
    models/arena_wall_ns.x, _ew.x     a north-south and an east-west wall,
                                      3072 long, 256 high, 16 thick (brick)
    models/arena_platform.x           the riding platform, 128 x 16 x 128
    models/arena_door.x               the door, 128 x 160 x 8 (wood planks)
    models/arena_switch.x             the switch, a 16-unit cube
    models/arena_ladder.x             a ladder, 48 x 240 x 24, its origin in the
                                      middle of its back
    models/arena_ledge_block.x        a 256 x 192 x 256 block (concrete)
    models/arena_drop_block.x         a 128 x 356 x 128 block (concrete)
    models/arena_patch_*.x            128 x 2 x 128 floor patches
    models/arena_cast_trigger.x       a 128 x 128 x 16 box: the cast's
                                      trigger boxes (not drawn)
    models/arena_metal_strip.x        the runner's strip, 400 x 2 x 48
    models/arena_range_*.x            the range's wall, plates, pool, crate,
                                      turret

Every surface comes from the material library (materials.py: its textures,
at its steady texel density; the course is gen_physics.py's, in concrete),
the sky and the light from the demo world's sky dome and its sky light.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_meshes as meshes  # noqa: E402  (the shared .x writer)
import gen_physics as physics  # noqa: E402  (a mesh of a texture not in the library)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")

# The pillars' materials: three surfaces of the library far apart in hue
# (warm brown wood, pale plaster, grey metal).
PILLARS = {
    "a": ("wood_planks", (0.0, 0.0, 300.0)),
    "b": ("plaster", (600.0, 0.0, -420.0)),
    "c": ("metal_plates", (-600.0, 0.0, -420.0)),
}
HALF = 1536.0  # half the arena's side
LEDGE = (-1200, 0, -900)
# The zone that starts worlds\\arena_b.w, in the north-west corner, away
# from every walk the tests make.
ARENA_EXIT = (-1300, 32, 1300)
# The floor patches, west to east: their library material (or texture) and
# their surface for footsteps.
PATCHES = [("concrete", 0), ("metal_plates", 1), ("wood_planks", 2), ("dirt", 3), ("glass", 7)]

HEADER = """world_general_properties
\tfog 3158064 9000 3000 1
\tfog_in_game 1
\tglobal_ambient_light 4210752
\tbackground_color 3158064
\tfarz 12000
\tsky_light_use 1
\tsky_light_direction 45 45
\tsky_light_color 16774880
\tsky_light_power 1.2
\tsky_mesh models\\sky.x
\tvertex_ambient_brightness 1.1
\tvertex_ambient_contrast 0.9
\tvertex_ambient_color 1 0.95 0.9
\tsounds_world_bank none
"""


class World:
    def __init__(self):
        self.parts = [HEADER]
        self.pesel = 2000

    def _object(self, head, name, pos, lines):
        self.pesel += 1
        p = self.pesel
        text = ["", head, "\tpesel %d %d %d" % (p, p - 2000, p - 2000), "\tname %s" % name]
        text += ["\txpos %g" % pos[0], "\typos %g" % pos[1], "\tzpos %g" % pos[2]]
        text += ["\t" + line for line in lines]
        self.parts.append("\n".join(text) + "\n")

    def mesh(self, file, name, pos, *lines):
        self._object("mesh " + file, name, pos, list(lines) + ([] if any(
            line.startswith("flags ") for line in lines) else ["flags 13"]))

    def skinmesh(self, file, name, pos, *lines):
        self._object("skinmesh " + file, name, pos, list(lines))

    def zone(self, name, pos, radius, *lines):
        """A trigger light: its action runs when the player comes within the radius."""
        self._object("light", name, pos, ["range %g" % radius, "flags 0"] + list(lines))

    def text(self):
        return "editor_undo_pesel 0 0 40\n" + "".join(self.parts)


# Saved games: a zone that asks for a checkpoint when the player enters it,
# 720 west of the killing floor, so that a run can save there, die on the
# floor and load the checkpoint back. A zone fires within 320 of the player
# whatever its range: this one lies farther than that from every other zone
# (the walking bots' zone, which brings two armed walkers, lies 403 east).
CHECKPOINT_ZONE = (700, 32, 200)


def checkpoint_objects(w):
    w.zone("arena_checkpoint_zone", CHECKPOINT_ZONE, 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_checkpoint_checkpoint 1", "action_console_print Arena checkpoint")


def arena():
    w = World()
    w.mesh("models\\arena_floor.x", "arena_floor", (0, 0, 0), "flags 13")
    for name, pos, wall in (("arena_wall_north", (0, 0, HALF), "ns"), ("arena_wall_south", (0, 0, -HALF), "ns"),
                            ("arena_wall_east", (HALF, 0, 0), "ew"), ("arena_wall_west", (-HALF, 0, 0), "ew")):
        w.mesh("models\\arena_wall_%s.x" % wall, name, pos)
    # The start: a marker light of no range, facing +z.
    w._object("light", "game_start_point", (0, 37, -600), ["range 0", "flags 0", "rotation_angles 0 0 0"])

    for key, (_, pos) in PILLARS.items():
        w.mesh("models\\arena_pillar_%s.x" % key, "arena_pillar_%s" % key, pos)

    for i, (piece, x) in enumerate((("course_stairs16", -900), ("course_stairs20", -770), ("course_ramp40", -640),
                                    ("course_ramp50", -510))):
        w.mesh("models\\%s.x" % piece, "arena_" + piece[len("course_"):], (x, 0, 600))
    w.mesh("models\\course_corner.x", "arena_corner", (-300, 0, 900))
    w.mesh("models\\course_ledge.x", "arena_ledge", (-1100, 0, 300))
    w.mesh("models\\course_ledge.x", "arena_beam", (900, 56, -900))

    w.mesh("models\\arena_platform.x", "arena_platform", (600, 0, 700),
           "bezier_moving_____start_node_name arena_platform_0", "bezier_moving_____params0 0 1 0 0 1 0 1")

    w.mesh("models\\arena_door.x", "arena_door", (0, 0, 1200), "action_general_opt 1 0",
           "action_door 1 1 90 45 0", "action_console_print Arena door swings")
    w.mesh("models\\arena_switch.x", "arena_switch", (120, 48, 1180),
           "action_general_opt 1 1", "action_console_print Arena switch used",
           "action_give_action_to___mesh arena_door", "action_give_action_to___delay 0")

    w.zone("arena_countdown_zone", (-900, 32, -900), 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_countdown_turn_on 1", "action_countdown_time_in_seconds 3",
           "action_countdown_action_on_finish arena_countdown_end", "action_console_print Arena countdown started")
    w.zone("arena_countdown_end", (-900, 32, -1200), 0, "action_general_opt 1 0",
           "action_console_print Arena countdown over")
    w.zone("arena_drive_zone", (-300, 32, -1200), 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_player_move_and_view_turn_on_bezier_walk 1",
           "action_player_move_and_view_bezier_to_walk_on arena_walk_0",
           "action_console_print Arena drive started")
    w.zone("arena_restriction_zone", (300, 32, -1200), 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_player_move_and_view_turn_on_movement_radius 1",
           "action_player_move_and_view_movement_radius 200", "action_console_print Arena restriction")
    w.zone("arena_teleport_zone", (900, 32, -1200), 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_give_action_to___mesh arena_teleport_target", "action_give_action_to___delay 0",
           "action_console_print Arena teleport zone")
    # The teleport's marker: a cube hung in the air (visible, not colliding;
    # a light takes no rotation), turned to face -x.
    w.mesh("models\\arena_switch.x", "arena_teleport_target", (1200, 160, 0), "flags 1", "rotation_angles 0 -90 0",
           "action_general_opt 1 0", "action_teleport_player_here 1", "action_console_print Arena teleport")
    # The ladder up the ledge: its origin on the ledge's south face (z =
    # -1028) halfway up, 24 deep in front of the face. Walking into its box
    # takes hold of it: a trigger, and nothing to collide with.
    w.mesh("models\\arena_ledge_block.x", "arena_ledge_block", LEDGE)
    w.mesh("models\\arena_ladder.x", "arena_ladder", (LEDGE[0], 120, LEDGE[2] - 128),
           "flags 1", "action_general_opt 1 1", "action_general_2 1 0", "action_ladder 1")
    w.mesh("models\\arena_pillar_a.x", "arena_ledge_pillar", (LEDGE[0], 192, LEDGE[2] + 64))
    w.mesh("models\\arena_drop_block.x", "arena_drop_block", (1200, 0, -1100))
    for i, (material, _) in enumerate(PATCHES):
        w.mesh("models\\arena_patch_%s.x" % material, "arena_patch_%s" % material, (264 + 128 * i, 0, -300))
    w.mesh("models\\course_slab.x", "arena_hurt", (1420, 0, 50), "flag2 67108864")
    w.mesh("models\\course_slab.x", "arena_kill", (1420, 0, 200), "flag2 4194304")
    # The barrel: the demo crate's explosion, set off by its zone (a zone
    # fires within 320 whatever its range: this one stays that far from the
    # start).
    w.mesh("models\\box.x", "arena_barrel", (-700, 0, 100), "death_params_1 1 0 0 0 0 1 1 1 1 0 20",
           "death_params_FX_On_Death explosion_small", "death_params_ExplosionPowerCoef 1.0",
           "death_params_2 0 1 0 0 0", "death_params_shake_screen 1")
    w.zone("arena_barrel_zone", (-700, 32, -100), 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_kill_object arena_barrel", "action_kill_delay 0", "action_console_print Arena barrel")
    # A level that takes the player's death over: the zone sets the variable,
    # the handler's action runs instead of his death.
    w.zone("arena_death_zone", (1200, 32, 600), 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_default_set HandlePlayerDeath", "action_console_print Arena death handled from here")
    w.zone("PlayerDeathHandler", (1200, 32, 500), 0, "action_general_opt 1 0",
           "action_console_print Arena death handler")
    w.skinmesh("models\\manekin\\manekin.x", "arena_manekin", (300, 0, 950), "rotation_angles 0 180 0",
               "flags 1")
    # The foot of the ladder, 100 in front of it: a place to be put by name
    # from the console ("Teleport arena_ladder_foot").
    w._object("light", "arena_ladder_foot", (LEDGE[0], 0, LEDGE[2] - 228), ["range 0", "flags 0"])
    path_objects(w)
    pickups(w)
    cast(w)
    range_objects(w)
    walk_objects(w)
    estimate_objects(w)
    # The way to the second world: the weapons carried here come along.
    w.zone("arena_exit_zone", ARENA_EXIT, 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_start_world worlds\\arena_b.w", "action_console_print Arena exit")
    heavy_weapons(w)
    blast_objects(w)
    lookout(w)
    checkpoint_objects(w)
    cover_objects(w)
    quiet_objects(w)
    walk_late_objects(w)
    lookout_out(w)
    window_pane(w)
    fight_zone(w)
    aimed_patrol(w)
    blast_near(w)
    covered_wall(w)
    return w.text()


# A window pane in its frame (the yard's models), its glass facing the
# start, in the north of the arena beyond the path graph's ground.
WINDOW_PANE = (-600, 0, 1300)


def window_pane(w):
    """A round or a blast that reaches the pane breaks it into shards that
    bounce off the floor (crash words: two passes, (kept), collision, two
    seconds, (kept), 1.8 thick, speed 1, (kept)); as in the yard, the dying
    pane passes its action on to arena_pane_gone, which deletes the pane's
    sector, so that its shards take its place."""
    w.mesh("models\\yard_pane_frame.x", "arena_pane_frame", WINDOW_PANE)
    w.mesh("models\\yard_pane.x", "arena_pane", WINDOW_PANE, "flags 1", "sector_idx 41",
           "death_params_1 1 1 0 0 0 0 1 1 1 0 10", "death_params_pane_crash_on 1",
           "death_params_pane_crash_params 2 1 0 2 1 1.8 1 0.2", "death_params_ActivateObjectName arena_pane_gone")
    w.zone("arena_pane_gone", (WINDOW_PANE[0], 216, WINDOW_PANE[2]), 0, "action_general_opt 1 0",
           "action_render_params_delete_sector 41")


def arena_b():
    """The second world: the arena's floor and walls, one pillar ahead of the
    start."""
    w = World()
    w.mesh("models\\arena_floor.x", "arena_b_floor", (0, 0, 0), "flags 13")
    for name, pos, wall in (("arena_b_wall_north", (0, 0, HALF), "ns"), ("arena_b_wall_south", (0, 0, -HALF), "ns"),
                            ("arena_b_wall_east", (HALF, 0, 0), "ew"), ("arena_b_wall_west", (-HALF, 0, 0), "ew")):
        w.mesh("models\\arena_wall_%s.x" % wall, name, pos)
    w._object("light", "game_start_point", (0, 37, -600), ["range 0", "flags 0", "rotation_angles 0 0 0"])
    w.mesh("models\\arena_pillar_b.x", "arena_b_pillar", (0, 0, 0))
    return w.text()


# ---- The path graph's ground -------------------------------------------------------------

# Generators: invisible, neither colliding nor stopping shots (their own floor
# ray passes them); each floods one path.
PATH_GENERATION = "path_generation 1 96 32 1536 2000"
FAR_PLATFORM = (40000, 0, 0)


def path_objects(w):
    w.mesh("prefabs\\special\\marker.x", "generator_sciezek_a", (480, 100, -480), "flags 128", PATH_GENERATION)
    w.mesh("models\\arena_path_step32.x", "arena_path_step32", (0, 0, 0))
    w.mesh("models\\arena_path_terrace.x", "arena_path_terrace", (0, 0, 0))
    w.mesh("models\\arena_path_step40.x", "arena_path_step40", (0, 0, 0))
    # Flags 0x800 and the usual 13: characters keep off it.
    w.mesh("models\\arena_path_blocker.x", "arena_path_blocker", (384, 0, -624), "flags 2061")
    w.mesh("models\\arena_path_low_wall.x", "arena_path_low_wall_a", (240, 0, -800))
    w.mesh("models\\arena_path_low_wall.x", "arena_path_low_wall_b", (96, 0, -900), "rotation_angles 0 90 0")
    # The stick markers: posts 4 wide scaled to the walls' length, their feet
    # just above the floor, on the walls' open sides (flags 0x2000 and
    # visible: drawn only while DrawStickMarkers is on).
    w.mesh("prefabs\\special\\hero_stick.x", "arena_path_stick_a", (240, 33, -770), "flags 8193",
           "scaling_axis 24 1 1")
    w.mesh("prefabs\\special\\hero_stick.x", "arena_path_stick_b", (130, 33, -900), "flags 8193",
           "rotation_angles 0 90 0", "scaling_axis 24 1 1")
    w.mesh("models\\arena_far_platform.x", "arena_far_platform", FAR_PLATFORM)
    w.mesh("prefabs\\special\\marker.x", "generator_sciezek_b", (FAR_PLATFORM[0], 100, FAR_PLATFORM[2]),
           "flags 128", PATH_GENERATION)
    # The level's own start, once: it says that it ran and brings the cast
    # (a loaded game, whose level start runs again, keeps its cast).
    w.zone("level_start", (0, 37, -560), 0, "action_general_opt 1 0", "action_general_2 0 1",
           "action_console_print Arena level start",
           *CAST_START)


def path_meshes():
    box = meshes.textured_box
    return {
        "arena_path_step32": box((454.0, 0.0, -698.0), (650.0, 32.0, -550.0), "concrete"),
        "arena_path_terrace": box((650.0, 0.0, -698.0), (753.0, 64.0, -550.0), "concrete")
        + box((783.0, 0.0, -698.0), (1000.0, 64.0, -550.0), "concrete"),
        "arena_path_step40": box((454.0, 0.0, -986.0), (602.0, 40.0, -838.0), "concrete"),
        "arena_path_blocker": box((-64.0, 0.0, -64.0), (64.0, 2.0, 64.0), "metal_plates"),
        "arena_path_low_wall": box((-48.0, 0.0, -8.0), (48.0, 64.0, 8.0), "brick", top="concrete"),
        "arena_far_platform": box((-240.0, -16.0, -240.0), (240.0, 0.0, 240.0), "concrete"),
    }


# ---- The cast --------------------------------------------------------------------------

# Four respawners in a row before the first pillar, turned to face the start
# (invisible markers: a light takes no turn). Each brings one character of
# its description, named after itself, once; the level start fires the first
# and each passes the action on to the next, but for the armed bots: they
# come only when the player walks into the fight (FIGHT_ZONE), so that a new
# player learns the controls first. The start phases hold still.
CAST = [
    ("arena_cast_guard", "arena_guard", "czeka", (-200, 0, 200)),
    ("arena_cast_civilian", "arena_civilian", "nuci", (-100, 0, 200)),
    ("arena_cast_bot", "arena_bot", "bot_czeka", (100, 0, 200)),
    ("arena_cast_runner", "arena_runner", "czeka", (200, 0, 200)),
]
# The level start also forbids the action music (the script variable the
# music director reads): the cast stands near for good, and the arena's
# sounds are listened to.
CAST_START = ["action_default_set zabron_muzyke", "action_give_action_to___mesh %s" % CAST[0][0],
              "action_give_action_to___delay 0"]
# Where the civilian's trigger puts the civilian: nearer, west of the way
# north (a run up the way passes it).
CAST_CIVILIAN_SPOT = (-70, 0, 0)
# The trigger boxes across the way north from the start, 60 apart (a third
# of a second's walk): what each runs when the player crosses it.
CAST_TRIGGERS = [
    ("arena_cast_guard_trigger", -380,
     ["action_set_phase_for arena_cast_guard", "action_phase_name mierzy",
      "action_console_print Arena guard takes aim"]),
    ("arena_cast_civilian_trigger", -320,
     ["action_give_action_to___mesh arena_cast_civilian_spot", "action_give_action_to___delay 0",
      "action_console_print Arena civilian moved"]),
    ("arena_cast_runner_trigger", -260,
     ["action_set_phase_for arena_cast_runner", "action_phase_name odchodzi",
      "action_console_print Arena runner goes"]),
]
# Not drawn, nothing collides with them, shots pass (flags 0x80).
CAST_HIDDEN = "flags 128"


def respawner(w, name, description, phase, pos, extra, next_name):
    lines = [CAST_HIDDEN, "rotation_angles 0 180 0", "action_general_opt 1 0",
             "action_respawn_character_name %s" % description,
             "action_respawn_character_phase0 %s" % phase, "action_respawn_character_phase1 %s" % phase,
             "action_respawn_params 0 0"] + extra
    if next_name:
        lines += ["action_give_action_to___mesh %s" % next_name, "action_give_action_to___delay 0"]
    w.mesh("prefabs\\special\\marker.x", name, pos, *lines)


def cast(w):
    chain = CAST + CAST_MORE + BLAST_CAST
    peaceful = [c[0] for c in chain if c[0] not in ARMED_BOTS]
    # The fight's last passes on to the cover area's bots.
    fight = [c[0] for c in chain if c[0] in ARMED_BOTS] + [COVER_BOTS[0][0]]
    for name, description, phase, pos in chain:
        own = fight if name in fight else peaceful
        next_name = own[own.index(name) + 1] if own.index(name) + 1 < len(own) else None
        respawner(w, name, description, phase, pos, [], next_name)
    cast_more(w)
    w.mesh("prefabs\\special\\marker.x", "arena_cast_civilian_spot", CAST_CIVILIAN_SPOT, CAST_HIDDEN,
           "action_general_opt 1 0", "action_teleport_character_here arena_cast_civilian")
    # A box fires when the player's step crosses it, each once.
    for name, z, lines in CAST_TRIGGERS:
        w.mesh("models\\arena_cast_trigger.x", name, (0, 0, z), CAST_HIDDEN, "action_general_opt 1 1",
               "action_general_2 1 1", *lines)


def cast_meshes():
    return {"arena_cast_trigger": meshes.textured_box((-64.0, 0.0, -8.0), (64.0, 128.0, 8.0), "concrete"),
            "arena_metal_strip": meshes.textured_box((-METAL_STRIP_HALF, 0.0, -24.0), (METAL_STRIP_HALF, 2.0, 24.0),
                                                     "metal_plates")}


# ---- The cast's bodies at work ------------------------------------------------------------

# Four more of the cast, respawned after the first four along the same chain:
#   a sentry south-west of the range that keeps turning to face the player,
#   with four places around it to be put at by name ("Teleport
#   arena_sentry_south" ...: 220 from it, nothing else of the cast within
#   ten degrees of the look toward it);
#   a rider on the moving platform;
#   a character on the far platform, beyond the distance at which characters
#   are suspended;
#   a runner that runs to and fro along a metal strip east of the floor
#   patches, within earshot of the start.
SENTRY = (-900, 0, -600)
SENTRY_RING = 220
METAL_STRIP = (1100, 0, -96)
METAL_STRIP_HALF = 200.0
# Every bot of the arena that shoots the player on sight.
ARMED_BOTS = ["arena_cast_bot", "arena_blast_bot", "arena_cover_bot_a", "arena_cover_bot_b"]
CAST_MORE = [
    ("arena_cast_sentry", "arena_guard", "pilnuje", SENTRY),
    ("arena_cast_rider", "arena_civilian", "jedzie", (600, 0, 700)),
    ("arena_cast_far", "arena_runner", "stoi", FAR_PLATFORM),
    ("arena_cast_metal_runner", "arena_runner", "biegnie_tam",
     (METAL_STRIP[0] - METAL_STRIP_HALF + 40, 0, METAL_STRIP[2])),
]


def cast_more(w):
    for side, (dx, dz) in (("south", (0, -1)), ("east", (1, 0)), ("north", (0, 1)), ("west", (-1, 0))):
        w._object("light", "arena_sentry_" + side,
                  (SENTRY[0] + dx * SENTRY_RING, 0, SENTRY[2] + dz * SENTRY_RING), ["range 0", "flags 0"])
    w.mesh("models\\arena_metal_strip.x", "arena_metal_strip", METAL_STRIP)
    # A place to listen to the runner from, 300 south of the strip's middle.
    w._object("light", "arena_metal_strip_listen", (METAL_STRIP[0], 0, METAL_STRIP[2] - 300), ["range 0", "flags 0"])
    # The runner's two goals, 40 in from the strip's ends (invisible markers).
    for side, sign in (("west", -1), ("east", 1)):
        w.mesh("prefabs\\special\\marker.x", "arena_metal_strip_" + side,
               (METAL_STRIP[0] + sign * (METAL_STRIP_HALF - 40), 0, METAL_STRIP[2]), CAST_HIDDEN)
    # The bots shoot the player wherever they see him, the strip's listening
    # place too, and those in cover throw grenades: a run about something
    # else sends them away first, each by its own hidden marker ("Action
    # arena_cast_bot_out" ...), to a corner of the far platform, beyond the
    # distance at which characters are suspended: they stand there still,
    # without a death, a body or a cry.
    for i, bot in enumerate(ARMED_BOTS):
        corner = (FAR_PLATFORM[0] + (-160, 160)[i % 2], 0, FAR_PLATFORM[2] + (-160, 160)[i // 2])
        w.mesh("prefabs\\special\\marker.x", bot + "_out", corner, CAST_HIDDEN, "action_general_opt 1 0",
               "action_teleport_character_here " + bot)


# ---- The cover area --------------------------------------------------------------------------

# Two low walls (the path's low wall, 96 wide, 64 high), each with a stick
# marker on the face toward the arena's middle, turned to face it: north of
# the first pillar's row the first, its marker as wide as the wall, facing
# south; south of the start the second, its marker 40 wide (narrower than
# 48: its bot stands at its middle), facing north. A bot of each kind
# (scripts\\postacie\\arena.txt) is respawned in "bot_stoi" 150 behind its
# wall, after the rest of the cast, allowed to throw grenades: it takes its
# marker's end nearer the camera, 96 behind the marker. The walls lie far
# enough apart that each bot finds only its own marker.
COVER_WALLS = [("arena_cover_low_a", (750, 0, 900), 24, -1), ("arena_cover_low_b", (0, 0, -1350), 10, 1)]
COVER_STICK_FRONT = 30
COVER_BOTS = [
    ("arena_cover_bot_a", "arena_cover_bot", "bot_stoi", (750, 0, 1050), "action_respawn_can_throw_grenades 1"),
    ("arena_cover_bot_b", "arena_cover_bot_gora", "bot_stoi", (0, 0, -1500),
     "action_respawn_can_throw_grenades 1"),
]


# A place to be put at by name from the console ("Teleport arena_cover_view"):
# 546 south of the first bot's end, looking at it along the view's start
# (+z), just beyond 480 (a nearer player, unseen while it hides, sends it
# out of cover).
COVER_VIEW = (726, 0, 420)


def cover_objects(w):
    w._object("light", "arena_cover_view", COVER_VIEW, ["range 0", "flags 0"])
    for name, (x, y, z), scale, facing in COVER_WALLS:
        w.mesh("models\\arena_path_low_wall.x", name, (x, y, z))
        w.mesh("prefabs\\special\\hero_stick.x", name.replace("_low_", "_stick_"),
               (x, 33, z + facing * COVER_STICK_FRONT), "flags 8193",
               "rotation_angles 0 %d 0" % (180 if facing < 0 else 0), "scaling_axis %d 1 1" % scale)
    for i, (name, description, phase, pos, *extra) in enumerate(COVER_BOTS):
        next_name = COVER_BOTS[i + 1][0] if i + 1 < len(COVER_BOTS) else None
        respawner(w, name, description, phase, pos, extra, next_name)


# Item models placed as plain meshes: the item manager turns them into
# items at world start (tools/gen_weapons.py writes the models and the
# descriptions). The shotgun, which the start kit does not give, lies on the
# way from the start to the first pillar.
PICKUPS = [
    ("arena_pickup_shotgun", "shotgun", (0, 0, -400)),
    ("arena_pickup_glock", "glock", (-250, 0, -500)),
    ("arena_pickup_grenade", "m67_low", (250, 0, -500)),
    # Only what a pickup gives: an ammunition box or a painkiller lying here
    # would do nothing.
    ("arena_pickup_ammo", "mp", (-400, 0, -250)),
    ("arena_pickup_grenade_b", "m67_low", (400, 0, -250)),
]


def pickups(w):
    for name, model, pos in PICKUPS:
        lines = ["flags 13"]
        if name == "arena_pickup_glock":
            # Picking it up runs the chime's action.
            lines += ["action_general_opt 1 0", "action_target_name arena_pickup_chime"]
        w.mesh("prefabs\\pickup\\%s.x" % model, name, pos, *lines)
    w.zone("arena_pickup_chime", (-250, 32, -560), 0, "action_general_opt 1 0",
           "action_console_print Arena pickup taken")


# ---- Rockets and grenades ----------------------------------------------------------------

# Near the east wall, out of the way of the walks from the start: a metal
# target on the wall that reacts to rockets by opening a gate (a door like
# the arena's, shut flat against the wall so that the path graph keeps clear
# of it) to its south, and a place to stand 528 before the target,
# looking +x. The launcher's rocket at the bare wall beside the target
# explodes there. The grenade launcher lies with the other pickups.
ROCKET_TARGET = (1528.0, 96.0, -450.0)
ROCKET_GATE = (1520.0, 0.0, -700.0)
ROCKET_STAND = (1000.0, 0.0, -450.0)
GLAUNCHER_PICKUP = (400.0, 0.0, -500.0)
# A place 100 south of the cast's civilian, looking +z at it: near enough
# for the knife, far enough for its torso to be in view.
KNIFE_STAND = (-100.0, 0.0, 100.0)


def heavy_weapons(w):
    w.mesh("models\\arena_rocket_target.x", "arena_rocket_target", ROCKET_TARGET, "action_general_opt 1 0",
           "action_action_if_aimed_and_shot_with_rocket 1", "action_give_action_to___mesh arena_rocket_gate",
           "action_give_action_to___delay 0", "action_console_print Arena rocket target hit")
    w.mesh("models\\arena_door.x", "arena_rocket_gate", ROCKET_GATE, "rotation_angles 0 90 0",
           "action_general_opt 1 0",
           "action_door 1 1 90 45 0", "action_console_print Arena gate opens")
    w._object("light", "arena_rocket_stand", ROCKET_STAND, ["range 0", "flags 0", "rotation_angles 0 90 0"])
    w.mesh("prefabs\\pickup\\glauncher.x", "arena_pickup_glauncher", GLAUNCHER_PICKUP, "flags 13")
    w._object("light", "arena_knife_stand", KNIFE_STAND, ["range 0", "flags 0"])


def heavy_weapon_meshes():
    # The target's face toward -x, flush with the wall behind it.
    return {"arena_rocket_target": meshes.textured_box((-8.0, -32.0, -32.0), (0.0, 32.0, 32.0), "metal_plates")}


# ---- The shooting range -------------------------------------------------------------------

# The range stands north-west of the start, its front facing south (-z) at
# z = -200, where the sky light falls: a turn of some 50 degrees to the left
# at the start puts the concrete wall straight ahead, about 620 away (near
# enough for ricochets to be heard); out of the view along +z from the start
# and from the walk toward the first pillar. The plates stand either side of
# the wall, every surface of its own material and so its own impact effect.
# It keeps west of x = -640, clear of the line from the barrel to the
# barrel walk's eye. Between the start and the wall a water pool lies in a
# low curb; east of it a crate with a body that bullets push.
RANGE_FRONT = -200.0
RANGE_WALL_X = -480.0
# Upright plates 48 wide, 96 high (over the eye), 8 thick: their material and
# the middle of each along x, east to west.
RANGE_PLATES = [("window_glass", -344.0), ("sand", -400.0), ("metal_plates", -560.0), ("wood_planks", -616.0)]
RANGE_POOL = (-300.0, 2.0, -380.0)
RANGE_POOL_HALF = 64.0
RANGE_CRATE = (-300.0, 24.0, -280.0)
# The turret: a head on a mast 288 high standing in the middle of a floor
# plate 128 wide; its bullets start at the head's middle (its origin) and aim
# at the eye. Stepping onto the plate (into the turret's box) sets it off
# once: three shots of the pistol, which come down steeply onto whoever
# stands there and meet the body under the eye.
RANGE_TURRET = (-560.0, 288.0, -560.0)
# A place to be put by name ("Teleport arena_range_stand"): 220 before the
# wall's middle, clear of the pool and of the pillar to its west.
RANGE_STAND = (-480.0, 0.0, -420.0)


def range_objects(w):
    w.mesh("models\\arena_range_wall.x", "arena_range_wall", (RANGE_WALL_X, 0, RANGE_FRONT))
    for material, x in RANGE_PLATES:
        w.mesh("models\\arena_range_%s.x" % material, "arena_range_%s" % material, (x, 0, RANGE_FRONT))
    w.mesh("models\\arena_range_pool.x", "arena_range_pool", RANGE_POOL)
    w.mesh("models\\arena_range_curb.x", "arena_range_curb", (RANGE_POOL[0], 0, RANGE_POOL[2]))
    w.mesh("models\\arena_range_crate.x", "arena_range_crate", RANGE_CRATE, "flags 13",
           "rigid_body_physics_general 1 12 1", "rigid_body_physics_friction_coef 0.8",
           "rigid_body_physics_react_after_bullet_hit 1")
    w.mesh("models\\arena_range_turret.x", "arena_range_turret", RANGE_TURRET, "action_general_opt 1 1",
           "action_general_2 1 1", "action_shoot_general 1 3 0", "action_shoot_target hero",
           "action_shoot_weapon Glock", "action_console_print Arena turret fires")
    w._object("light", "arena_range_stand", RANGE_STAND, ["range 0", "flags 0"])


def range_meshes():
    """The range's meshes, each around its object's position (the plates and
    the wall stand on the floor, their front face through the origin)."""
    box = meshes.textured_box
    h = RANGE_POOL_HALF
    parts = {
        "arena_range_wall": box((-48.0, 0.0, 0.0), (48.0, 160.0, 16.0), "concrete"),
        "arena_range_curb": [face for lo, hi in (
            ((-h - 8, 0.0, -h - 8), (h + 8, 6.0, -h)), ((-h - 8, 0.0, h), (h + 8, 6.0, h + 8)),
            ((-h - 8, 0.0, -h), (-h, 6.0, h)), ((h, 0.0, -h), (h + 8, 6.0, h)))
            for face in box(lo, hi, "concrete")],
        # Centred on its origin: the body's box is built around it.
        "arena_range_crate": box((-24.0, -24.0, -24.0), (24.0, 24.0, 24.0), "wood_planks"),
        "arena_range_turret": box((-16.0, -12.0, -16.0), (16.0, 12.0, 16.0), "metal_plates")
        + box((-6.0, 2.0 - RANGE_TURRET[1], -6.0), (6.0, -12.0, 6.0), "metal_plates")
        + box((-64.0, -RANGE_TURRET[1], -64.0), (64.0, 2.0 - RANGE_TURRET[1], 64.0), "metal_plates"),
    }
    parts.update({"arena_range_" + m: box((-24.0, 0.0, 0.0), (24.0, 96.0, 8.0), m) for m, _ in RANGE_PLATES})
    return parts


# ---- Walking --------------------------------------------------------------------------------

# The runner's own curve (its "po_krzywej" phase walks it from its respawner
# east) and the curve a run order sends it along, then on to its goal. The
# two curves and the goal lie within the path graph of generator_sciezek_a.
WALK_CURVES = [
    ("arena_curve", 20, (200, 0, 200), (320, 0, 200), (420, 0, 380), 100, 21),
    ("arena_curve_end", 21, (520, 0, 380), (520, 0, 380), (520, 0, 380), 100, -1),
    ("arena_run_curve", 22, (500, 0, 0), (620, 0, 0), (740, 0, 120), 100, 23),
    ("arena_run_curve_end", 23, (860, 0, 120), (860, 0, 120), (860, 0, 120), 100, -1),
]
WALK_RUN_GOAL = (1000, 0, 200)
# Zones away from the tests' walks: one sends the runner (the cast's
# runner) along arena_run_curve to its goal, ending in its phase "stoi"; the
# other starts the civilian's wander over the graph and brings the two
# walking bots.
WALK_RUN_ZONE = (1100, 32, -150)
WALK_WANDER_ZONE = (1100, 32, 150)
# The two bots' respawners face each other across the way east of the
# second pillar.
WALK_BOTS = [("arena_walk_bot_a", (760, 0, -120), 90), ("arena_walk_bot_b", (1000, 0, -120), -90)]


def walk_objects(w):
    w.mesh("prefabs\\special\\marker.x", "arena_run_goal", WALK_RUN_GOAL, CAST_HIDDEN)
    w.zone("arena_run_zone", WALK_RUN_ZONE, 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_character_name_runs_to arena_cast_runner", "action_character_runs_to_target arena_run_goal",
           "action_character_uses_bezier arena_run_curve", "action_character_set_phase_on_target stoi",
           "action_character_runs_to_animation_name biegnie_2", "action_console_print Arena runner sent")
    w.zone("arena_wander_zone", WALK_WANDER_ZONE, 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_set_phase_for arena_cast_civilian", "action_phase_name chodzi",
           "action_give_action_to___mesh %s" % WALK_BOTS[0][0], "action_give_action_to___delay 0",
           "action_console_print Arena wander starts")
    for i, (name, pos, yaw) in enumerate(WALK_BOTS):
        lines = [CAST_HIDDEN, "rotation_angles 0 %d 0" % yaw, "action_general_opt 1 0",
                 "action_respawn_character_name arena_walker", "action_respawn_character_phase0 bot_chodzi",
                 "action_respawn_character_phase1 bot_chodzi", "action_respawn_params 0 0"]
        if i + 1 < len(WALK_BOTS):
            lines += ["action_give_action_to___mesh %s" % WALK_BOTS[i + 1][0], "action_give_action_to___delay 0"]
        w.mesh("prefabs\\special\\marker.x", name, pos, *lines)


# Walking objects written last, so that the objects before keep their numbers.
def walk_late_objects(w):
    # The walkers are armed bots too: once the wander zone has brought them
    # they shoot the player wherever they see him. A run about something else
    # sends them away as it does the cast's bots (tests/integration/
    # ArmedBots.h), each by its hidden marker "<name>_out", to the far
    # platform's middle row, west and east of its character.
    for i, (name, _, _) in enumerate(WALK_BOTS):
        spot = (FAR_PLATFORM[0] + (-160, 160)[i], 0, FAR_PLATFORM[2])
        w.mesh("prefabs\\special\\marker.x", name + "_out", spot, CAST_HIDDEN, "action_general_opt 1 0",
               "action_teleport_character_here " + name)
    # A place to watch the civilian's wander from, 236 over the floor and 80
    # south of its spot (the eye 300 up): looked at from above, its route on
    # the floor is not hidden behind its body as it walks away.
    w.mesh("prefabs\\special\\marker.x", "arena_walk_view", (-70, 236, -80), CAST_HIDDEN)
# ---- The characters' estimates ------------------------------------------------------------

# What the cast's route estimates (scripts\\postacie\\arena.txt) lead to: the
# guard's two patrol marks (invisible markers); a corner of walls chest high
# (112: above a point 96 over the floor) west of the way north, whose nodes
# behind it hide from the player (cover); a corridor three nodes wide
# between two such walls in the south-east (its middle row runs straight:
# shooting points); a stick marker beside the bot's respawner, facing the
# start (flags 0x2000 and visible: drawn only while DrawStickMarkers is on).
ESTIMATE_MARKS = [("wp_a", (-250, 0, 450)), ("wp_b", (-250, 0, 0))]
ESTIMATE_WALLS = [
    ("arena_cover_wall", "arena_cover_wall_a", (-1004, 0, -350), "rotation_angles 0 0 0"),
    ("arena_cover_wall", "arena_cover_wall_b", (-1100, 0, -254), "rotation_angles 0 90 0"),
    ("arena_corridor_wall", "arena_corridor_wall_n", (1224, 0, -1200), "rotation_angles 0 0 0"),
    ("arena_corridor_wall", "arena_corridor_wall_s", (1224, 0, -1488), "rotation_angles 0 0 0"),
]
ESTIMATE_STICK = (100, 33, 320)
# Hidden objects whose actions put the cast into their estimating phases
# (the console's "Action <name>" fires one): the guard patrols from its
# first mark, the bot goes for the player.
ESTIMATE_ORDERS = [("arena_guard_patrol", "arena_cast_guard", "patrol_a", (-300, 0, 200)),
                   ("arena_bot_chase", "arena_cast_bot", "estimate", (300, 0, 200))]
# Where the player watches the guard's patrol from, more than the contact
# range (640) from both marks, looking west at them after a quarter turn;
# and where he hides from the bot's chase: 40 behind the corner's wall
# along the way from the bot's place, which hides him from it all the way.
ESTIMATE_SPOTS = [("arena_patrol_view", (550, 0, 225)), ("arena_chase_hide", (-1040, 0, -390))]


# A hidden object (the console's "Action arena_guard_aimed_patrol") sends
# the guard to its second mark aiming as it walks (its phase plays the aim
# on the upper body, the walk on the lower). Placed last: the objects
# before it keep their numbers.
def aimed_patrol(w):
    w.mesh("prefabs\\special\\marker.x", "arena_guard_aimed_patrol", (-300, 0, 240), CAST_HIDDEN,
           "action_general_opt 1 0", "action_set_phase_for arena_cast_guard", "action_phase_name patrol_celuje")


# A hidden object (the console's "Action arena_blast_near") puts the cast's
# runner 276 west of "arena_cover_view", within the mortar's reach (500) of a
# cover bot's grenade thrown at a player standing there, where the rest of
# the cast stands beyond it. Placed last: the objects before it keep their
# numbers.
BLAST_NEAR = (450, 0, 420)


def blast_near(w):
    w.mesh("prefabs\\special\\marker.x", "arena_blast_near", BLAST_NEAR, CAST_HIDDEN, "action_general_opt 1 0",
           "action_teleport_character_here arena_cast_runner")


# A wall of brick 128 high (a character's test line ends 96 over its feet:
# it passes over a low wall) and 256 long, north to south, east of where a
# cover bot's grenades thrown at a player at "arena_cover_view" come down
# (about (726, 0, 125)), 880 from the bot; beyond it, 50 east of its face,
# a hidden object (the console's "Action arena_blast_covered") puts the
# cast's guard, within the grenades' reach (500) and covered from them.
# Placed last: the objects before it keep their numbers.
COVERED_WALL = (976, 0, 125)
COVERED_SPOT = (1034, 0, 125)


def covered_wall(w):
    w.mesh("models\\arena_covered_wall.x", "arena_covered_wall", COVERED_WALL)
    w.mesh("prefabs\\special\\marker.x", "arena_blast_covered", COVERED_SPOT, CAST_HIDDEN,
           "action_general_opt 1 0", "action_teleport_character_here arena_cast_guard")


def covered_wall_meshes():
    return {"arena_covered_wall": meshes.textured_box((-8.0, 0.0, -128.0), (8.0, 128.0, 128.0), "brick",
                                                      top="concrete")}


def estimate_objects(w):
    for name, pos in ESTIMATE_MARKS:
        w.mesh("prefabs\\special\\marker.x", name, pos, CAST_HIDDEN)
    for model, name, pos, turn in ESTIMATE_WALLS:
        w.mesh("models\\%s.x" % model, name, pos, turn)
    w.mesh("prefabs\\special\\hero_stick.x", "arena_bot_stick", ESTIMATE_STICK, "flags 8193",
           "rotation_angles 0 180 0", "scaling_axis 24 1 1")
    for name, character, phase, pos in ESTIMATE_ORDERS:
        w.mesh("prefabs\\special\\marker.x", name, pos, CAST_HIDDEN, "action_general_opt 1 0",
               "action_set_phase_for %s" % character, "action_phase_name %s" % phase)
    for name, pos in ESTIMATE_SPOTS:
        w.mesh("prefabs\\special\\marker.x", name, pos, CAST_HIDDEN)


# ---- The lookout ----------------------------------------------------------------------------

# A guard at its post in the north-east corner, facing south by 10 degrees
# west, with the MP and its laser (scripts\\postacie\\arena.txt,
# "arena_lookout"). Its watching phase sees as far as every character (1000)
# and notices within 640 and 40 degrees of its facing, or on hearing a noise
# (his shot); then it turns to him and fires. Nobody is there until the player crosses the post's trigger box (a
# box fires only when his step crosses it, where a zone reaches 320
# around), which lies more than 320 from every zone: a walk north (the
# start's view) from the approach marker ("Teleport arena_lookout_approach")
# crosses it and comes up to the lookout from 25 degrees off its facing.
# A hidden object (the console's "Action arena_lookout_volley") puts it into
# its volley: a rocket from its right hand at the rocket target on the east
# wall, and three shots at the player by its timetable.
LOOKOUT = (1300, 0, 1480)
LOOKOUT_YAW = 190
LOOKOUT_APPROACH = (1340, 0, 1000)
LOOKOUT_TRIGGER = (1340, 0, 1030)


def lookout(w):
    w.mesh("prefabs\\special\\marker.x", "arena_lookout_post", LOOKOUT, CAST_HIDDEN,
           "rotation_angles 0 %d 0" % LOOKOUT_YAW, "action_general_opt 1 0",
           "action_respawn_character_name arena_lookout", "action_respawn_character_phase0 wartuje",
           "action_respawn_character_phase1 wartuje", "action_respawn_params 0 0")
    w._object("light", "arena_lookout_approach", LOOKOUT_APPROACH, ["range 0", "flags 0"])
    w.mesh("models\\arena_cast_trigger.x", "arena_lookout_trigger", LOOKOUT_TRIGGER, CAST_HIDDEN,
           "action_general_opt 1 1", "action_general_2 1 1", "action_give_action_to___mesh arena_lookout_post",
           "action_give_action_to___delay 0", "action_console_print Arena lookout at its post")
    # A place in the lookout's view, 340 straight south of its post.
    w._object("light", "arena_lookout_view", (LOOKOUT[0], 0, LOOKOUT[2] - 340), ["range 0", "flags 0"])
    # The cast's civilian sets off on its walk, saying its line (the
    # console's "Action arena_civilian_talk").
    w.mesh("prefabs\\special\\marker.x", "arena_civilian_talk", (-100, 0, 300), CAST_HIDDEN,
           "action_general_opt 1 0", "action_set_phase_for arena_cast_civilian", "action_phase_name chodzi")
    w.mesh("prefabs\\special\\marker.x", "arena_lookout_volley", (LOOKOUT[0], 0, LOOKOUT[2] - 100), CAST_HIDDEN,
           "action_general_opt 1 0", "action_set_phase_for arena_lookout_post", "action_phase_name salwa")



# ---- The lookout sent away -------------------------------------------------------------------

# A run that counts the lookout's shots ends them at a frame of its own: a
# hidden marker ("Action arena_lookout_post_out") sends it, as the armed
# bots' own markers send them, to the far platform's south edge, between
# their corners and beyond the distance at which characters are suspended.
# The fight: a zone a new player reaches only by walking up to the cast (it
# fires within 320 of him: 380 north of the start, past the cast's three
# trigger boxes), and no other zone lies within that reach of it. It brings
# the armed bots, each once, along their own respawners' chain.
FIGHT_ZONE = (0, 32, 100)


# Written after the rest, so that the objects before keep their numbers.
def fight_zone(w):
    w.zone("arena_fight_zone", FIGHT_ZONE, 64, "action_general_opt 1 1", "action_general_2 1 1",
           "action_give_action_to___mesh %s" % ARMED_BOTS[0], "action_give_action_to___delay 0",
           "action_console_print Arena fight starts")


def lookout_out(w):
    w.mesh("prefabs\\special\\marker.x", "arena_lookout_post_out", (FAR_PLATFORM[0], 0, FAR_PLATFORM[2] - 160),
           CAST_HIDDEN, "action_general_opt 1 0", "action_teleport_character_here arena_lookout_post")


def estimate_meshes():
    box = meshes.textured_box
    return {
        "arena_cover_wall": box((-96.0, 0.0, -8.0), (96.0, 112.0, 8.0), "brick", top="concrete"),
        "arena_corridor_wall": box((-224.0, 0.0, -8.0), (224.0, 112.0, 8.0), "brick", top="concrete"),
    }


# ---- The blast barrel beside a bot --------------------------------------------------------

# In the north-east corner, far from the rest of the cast and from the tests'
# walks: a bot of the cast (brought last along the respawners' chain,
# facing the start) and 60 behind it a barrel whose blast (explosion_weak,
# gen_fx.py: reach 400 for characters) kills it; nothing else of the cast
# comes within that reach (the platform's rider passes 500 off). The
# barrel is set off by the hidden fuse's action (the console's "Action
# arena_blast_fuse").
BLAST_BOT = (1000, 0, 1200)
BLAST_BARREL = (1000, 0, 1260)
BLAST_CAST = [("arena_blast_bot", "arena_bot", "bot_czeka", BLAST_BOT)]


def blast_objects(w):
    w.mesh("models\\box.x", "arena_blast_barrel", BLAST_BARREL, "death_params_1 1 0 0 0 0 1 1 1 1 0 20",
           "death_params_FX_On_Death explosion_weak", "death_params_2 0 1 0 0 0")
    fuse = (BLAST_BARREL[0], 0, BLAST_BARREL[2] + 100)
    w.mesh("prefabs\\special\\marker.x", "arena_blast_fuse", fuse, CAST_HIDDEN, "action_general_opt 1 0",
           "action_kill_object arena_blast_barrel", "action_kill_delay 0", "action_console_print Arena blast barrel")


# ---- Quiet runs -----------------------------------------------------------------------------

# The cast's two runners are heard on the floor patches: a character's steps
# reach 1536 around it, the metal runner runs to and fro within 400 of the
# glass patch, and a walk east past the glass comes within a zone's reach
# (320) of arena_run_zone, which sends the cast's runner along its curve past
# the patches. A run that listens to the hero's own steps sends both away
# first, as the armed bots are sent: each by its own hidden marker ("Action
# arena_cast_runner_out" ...) to the far platform, west and east of the far
# one, beyond the distance at which characters are suspended.
QUIET_RUNNERS = ["arena_cast_runner", "arena_cast_metal_runner"]


def quiet_objects(w):
    for i, runner in enumerate(QUIET_RUNNERS):
        spot = (FAR_PLATFORM[0] + (-160, 160)[i], 0, FAR_PLATFORM[2])
        w.mesh("prefabs\\special\\marker.x", runner + "_out", spot, CAST_HIDDEN, "action_general_opt 1 0",
               "action_teleport_character_here " + runner)


def bezier_paths():
    nodes = WALK_CURVES + [
        # The platform's path, there and back.
        ("arena_platform_0", 0, (600, 0, 700), (800, 0, 700), (900, 0, 700), 120, 1),
        ("arena_platform_1", 1, (1100, 0, 700), (900, 0, 700), (800, 0, 700), 120, 0),
        # The player's drive: from the drive zone out to the west and back.
        ("arena_walk_0", 10, (-300, 0, -1100), (-500, 0, -1100), (-700, 0, -1100), 110, 11),
        ("arena_walk_1", 11, (-900, 0, -1100), (-700, 0, -1100), (-500, 0, -1100), 110, 10),
    ]
    lines = []
    for name, nr, pos, k1, k2, speed, nxt in nodes:
        lines += ["bezier_node " + name, "nr %d" % nr, "pos %g %g %g" % pos, "ksztalt1 %g %g %g" % k1,
                  "ksztalt2 %g %g %g" % k2, "values %d 0 0 0 0" % speed, "next_in_path_nr %d" % nxt]
    return "\r\n".join(lines) + "\r\n"


def main():
    box = meshes.textured_box
    parts = {"arena_pillar_" + key: box((-32.0, 0.0, -32.0), (32.0, 256.0, 32.0), material)
             for key, (material, _) in PILLARS.items()}
    parts.update({
        "arena_floor": meshes.textured_floor("floor_tiles", -HALF, -HALF, HALF, HALF),
        "arena_wall_ns": box((-HALF, 0.0, -8.0), (HALF, 256.0, 8.0), "brick", top="concrete"),
        "arena_wall_ew": box((-8.0, 0.0, -HALF), (8.0, 256.0, HALF), "brick", top="concrete"),
        # The sizes the demo crate (64 units) had scaled to.
        "arena_platform": box((-64.0, 0.0, -64.0), (64.0, 16.0, 64.0), "metal_plates"),
        "arena_door": box((-64.0, 0.0, -4.0), (64.0, 160.0, 4.0), "wood_planks"),
        "arena_switch": box((-8.0, 0.0, -8.0), (8.0, 16.0, 8.0), "metal_plates"),
        "arena_ladder": box((-24.0, -120.0, -24.0), (24.0, 120.0, 0.0), "wood_planks"),
        "arena_ledge_block": box((-128.0, 0.0, -128.0), (128.0, 192.0, 128.0), "concrete"),
        "arena_drop_block": box((-64.0, 0.0, -64.0), (64.0, 356.0, 64.0), "concrete"),
    })
    parts.update({"arena_patch_" + m: box((-64.0, 0.0, -64.0), (64.0, 2.0, 64.0), m)
                  for m, _ in PATCHES if m != "glass"})
    parts.update(path_meshes())
    parts.update(cast_meshes())
    parts.update(range_meshes())
    parts.update(estimate_meshes())
    parts.update(heavy_weapon_meshes())
    parts.update(covered_wall_meshes())
    files = {os.path.join("models", name + ".x"): meshes.material_mesh_text(name, faces)
             for name, faces in parts.items()}
    # Glass is no library material: its pane texture (glass in textures.txt).
    files[os.path.join("models", "arena_patch_glass.x")] = physics.mesh_text(
        "arena_patch_glass", [("textures\\glass.tga", physics.box_solid((-64.0, 0.0, -64.0), (64.0, 2.0, 64.0)))])
    files[os.path.join("models", "arena_range_pool.x")] = meshes.mesh_text(
        "arena_range_pool", meshes.plane(2.0 * RANGE_POOL_HALF), "textures\\water.tga", repeat=1.0)
    files[os.path.join("worlds", "arena.w")] = arena()
    files[os.path.join("worlds", "arena_b.w")] = arena_b()
    # The data directory, or the one given (the generator-output test's).
    root = sys.argv[1] if len(sys.argv) > 1 else DATA
    for sub in ("models", "worlds"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    for name, text in files.items():
        with open(os.path.join(root, name), "w", newline="\n") as f:
            f.write(text)
        print("wrote", os.path.join(root, name))
    with open(os.path.join(root, "worlds", "arena.bzr"), "w", newline="") as f:
        f.write(bezier_paths())
    print("wrote", os.path.join(root, "worlds", "arena.bzr"))

if __name__ == "__main__":
    main()
