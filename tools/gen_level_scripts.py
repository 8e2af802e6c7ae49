#!/usr/bin/env python3
"""Writes the demo's level scripts into the data directory:

  scripts\\ai\\level_01.txt    the gate: the contact met, the switch shot
                              (the gate opens, the bridge comes), the guard
                              alarmed twenty seconds later, his death
                              counted and praised; past the bridge the
                              next world
  scripts\\ai\\level_02.txt    the docks: the title and music; a crate to
                              shoot; no sky in the harbour water's highlights
  scripts\\ai\\level_10.txt    the tower: the title and music; the last
                              world, its end rolls the credits

Each file declares the variables its rules use, opens its world's block
("level") with the block's settings and holds the rules. The display names
are the text labels ">L1Name", ">L2Name" and ">L10Name" of
scripts\\text_keys.txt. Lines starting with "//" are no keyword, so the reader
skips them.

Callable from another generator (write(data_dir)) or alone, with an optional
argument naming the data directory (the repository's data/ by default).
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Each level's loading picture, named after its world (tools/gen_images.py).
LOADING = "misc\\loading\\%s.bmp"


def world_block(world, label, music, light):
    return [
        "level worlds\\%s" % world,
        "level_d %s" % label,
        "loading_screen %s" % (LOADING % os.path.splitext(world)[0]),
        "level_music %s" % music,
        "Light_Power_Multiplier %s" % light,
    ]


# The exit marker stands on the ground 106 north of the bridge's far end
# (tools/gen_levels.py), the standing eye 74 over it: a reach of 112 takes
# the player 84 past the bridge; from 256 the gate's gap was in reach.
LEAVE_REACH_01 = 112


def level_01():
    return [
        "// worlds\\level_01.w, the gate (tools/gen_level_scripts.py)",
        "bool Gate_Alarm",
        "bool gate_open",
        "counter since_gate",
        "counter since_start",
        "int kills",
    ] + world_block("level_01.w", ">L1Name", "music\\dark1_loop.ogg", "1.0") + [
        "// The bridge over the channel is there only once the gate opens.",
        "action_once start",
        "deactivate bridge",
        "// The contact speaks when the player comes near. Brought at the level's",
        "// start, he has no distance to the player before his first update (no",
        "// test then): a second's wait keeps him from speaking at once.",
        "action_once meet",
        "if_counter_greater 1 since_start",
        "if_gracz_blizej_niz 300 kontakt",
        "object_action talk_zone",
        "// A shot at the switch opens the gate and brings the bridge.",
        "action_once switch",
        "if_hit gate_switch",
        "object_action gate",
        "set gate_open",
        "set since_gate",
        "activate bridge",
        "cutscene gate_scene",
        "// Twenty seconds after the gate opened the guard is alarmed.",
        "action_once alarm",
        "if gate_open",
        "if_counter_greater 20 since_gate",
        "set_faza alarm guard1",
        "// The guard's death is counted, and praised.",
        "action_once count",
        "if_dead guard1",
        "inc kills",
        "action_once praise",
        "if_int_greater 0 kills",
        "print >L1Praise",
        "// Through the open gate, over the bridge: the harbour. The reach ends",
        "// short of the bridge's far end, so that the way leads over it.",
        "action_once leave",
        "if gate_open",
        "if_mesh_blizej_niz %d exit_marker" % LEAVE_REACH_01,
        "start_level worlds\\level_02.w",
    ]


def level_02():
    return [
        "// worlds\\level_02.w, the docks (tools/gen_level_scripts.py)",
        "bool crate_hit",
        "bool docks_done",
        "int crates_hit",
    ] + HARBOUR_02_VARIABLES + world_block("level_02.w", ">L2Name", "music\\loop\\loopAction03.ogg", "0.9") + [
        "// The harbour's water shows no sky in its highlights.",
        "no_water_specular",
        "// The title over the quay, and the action loop.",
        "action_once title",
        "subtitle0 >L2Name",
        "music music\\loop\\loopAction03.ogg",
        "// Each shot at the crate is counted; the third opens the way.",
        "action crate_shot",
        "if_hit dock_crate",
        "inc crates_hit",
        "action_once crate_broken",
        "if_int_greater 2 crates_hit",
        "set crate_hit",
        "kill_object dock_crate",
        "action_once docks_done",
        "if docks_done",
        "start_level worlds\\level_10.w",
    ] + harbour_02()


# The harbour's submarine and its fuel depot (tools/gen_levels.py places
# them): the deck cannon may fire once the camera passes the first crane and
# no longer inside the warehouse; both tanks down, the way out at the depot
# leads on.
HARBOUR_02_VARIABLES = ["bool submarine_strzela", "bool tank1_down", "bool tank2_down"]


def harbour_02():
    return [
        "// Past the first crane the submarine's cannon opens fire.",
        "action_once cannon_on",
        "if_mesh_blizej_niz 200 level_02_crane1",
        "set submarine_strzela",
        "// Inside the warehouse it holds its fire.",
        "action cannon_off",
        "if_mesh_blizej_niz 140 level_02_warehouse_inside",
        "unset submarine_strzela",
        "// Both tanks down: the last task, and the way out by the depot leads on.",
        "action_once tanks_done",
        "if tank1_down",
        "if tank2_down",
        "object_action level_02_tanks_done",
        "action_once harbour_exit",
        "if tank1_down",
        "if tank2_down",
        "if_mesh_blizej_niz 200 level_02_harbour_exit",
        "start_level worlds\\level_10.w",
    ]


def level_10():
    return [
        "// worlds\\level_10.w, the tower (tools/gen_level_scripts.py)",
        "bool tower_reached",
        "bool finale_done",
        "counter tower_time",
    ] + world_block("level_10.w", ">L10Name", "music\\dark1_loop.ogg", "0.8") + [
        "rain",
        "// The title over the pad, and the dark loop.",
        "action_once title",
        "subtitle0 >L10Name",
        "music music\\dark1_loop.ogg",
        "action_once tower_top",
        "if tower_reached",
        "set tower_time",
        "music *",
        "action_once tower_end",
        "if tower_reached",
        "if_counter_greater 5 tower_time",
        "set credits",
    ] + helipad_10()


# The helipad's finale (game/story/HeliFinale.cpp) ends in its closing
# actions; "camtarget_final" sets "finale_done", which starts the outro
# (scripts\\cutscenes\\level_10.txt, whose end sets "credits").
def helipad_10():
    return [
        "// The finale done: the outro.",
        "action_once outro",
        "if finale_done",
        "cutscene outro_scene",
    ]


def build():
    return {
        "scripts\\ai\\level_01.txt": level_01(),
        "scripts\\ai\\level_02.txt": level_02(),
        "scripts\\ai\\level_10.txt": level_10(),
    }


def write(data_dir):
    for name, lines in build().items():
        path = os.path.join(data_dir, *name.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(("\n".join(lines) + "\n").encode("ascii"))


def main():
    write(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
