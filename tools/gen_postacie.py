#!/usr/bin/env python3
"""Writes the demo's character scripts into the data directory:

  scripts\\postacie.txt            "grunt" and "guard", the kinds worlds\\test.w's
                                   respawners bring back
  scripts\\postacie\\arena.txt     the arena's cast on the test character: a guard,
                                   a bot, an unarmed civilian, a runner and a
                                   lookout; the cover area's two bots
  scripts\\postacie\\levels.txt    the demo levels' cast: level_01's guard
                                   ("guard1") and its contact ("kontakt")
  scripts\\character_hats.txt    the two hats that fit the test character
  prefabs\\hats\\*.x              the hats: a peaked cap and a steel helmet

Every character wears the test character (tools/gen_character.py) and uses
its animations; the armed ones carry weapons of scripts\\items.txt
(tools/gen_weapons.py). A line whose first word is no keyword is ignored by
the reader, which the files' first lines use to say where they come from.

An optional argument names the data directory to write into (the
repository's data/ by default).
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import gen_meshes as xw  # noqa: E402  (the .x writer and the box's corners)
import gen_weapons  # noqa: E402  (the static model writer)
import gun_shapes  # noqa: E402  (its texture span)
import solids  # noqa: E402  (lathes and prisms)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODEL = "models\\manekin\\manekin.x"
LOW_MODEL = "models\\manekin\\manekin_lowpoly.x"
# The cast's civilian's loop and the range it is heard within.
HUM = "sounds\\arena_hum.wav"
HUM_RANGE = 500


def block(lines):
    return "\n".join(lines) + "\n"


# A soldier of the test world: stands, shoots at contact, reacts to hits.
def soldier(name, weapon, hp):
    return [
        "postac %s" % name,
        "model %s" % MODEL,
        "model %s" % LOW_MODEL,
        "zbrojny",
        "weapon %s" % weapon,
        "HP %d" % hp,
        "odleglosc_kontaktu 1200",
        "kat_kontaktu 70",
        "anim_speed biegnie_2 1.2",
        "default_faza stoi",
        "global_health_detect_faza 30 ucieka",
        "faza stoi",
        "animacja stoi",
        "loop",
        "on_kontakt atak",
        "on_postrzal0 trafiony",
        "faza atak",
        "animacja celuje",
        "obrot_do_gracza",
        "strzal_hero 0.5",
        "strzal_hero 1.2",
        "czas_trwania 3",
        "on_koniec atak",
        "on_koniec_widzi atak",
        "faza trafiony",
        "animacja celuje",
        "czas_trwania 0.5",
        "on_koniec atak",
        "faza ucieka",
        "animacja biegnie_2",
        "fast",
        "estimate_od_gracza",
        "on_koniec stoi",
        "anim_on_death umiera",
        "",
    ]


def main_file():
    lines = ["characters: the test world's respawned kinds (tools/gen_postacie.py)", ""]
    lines += soldier("grunt", "Glock", 60)
    lines += soldier("guard", "MP", 100)
    return block(lines)


# The bot's estimates after taking cover (its cover and shooting points
# are tools/gen_arena.py's corner and corridor): a run sideways, then a
# dodge, then toward the player again.
def bot_estimate_phases():
    return [
        "faza bot_bok",
        "bot",
        "estimate_bok",
        "animacja biegnie_2",
        "on_koniec bot_unik",
        "faza bot_unik",
        "bot",
        "estimate_kluczy",
        "animacja biegnie_2",
        "on_koniec estimate",
    ]


def arena_file():
    lines = ["characters: the arena's cast on the test character (tools/gen_postacie.py)", ""]
    # A guard: stands, patrols between two markers, attacks on contact,
    # reacts to hits and flees when badly hurt.
    lines += [
        "postac arena_guard",
        "model %s" % MODEL,
        "zbrojny",
        "weapon Glock",
        "HP 100",
        # The idle breathes slower, the aim holds steadier than the model's
        # own pace.
        "anim_speed stoi 0.75",
        "anim_speed celuje 0.5",
        "default_faza stoi",
        "global_health_detect_faza 30 ucieka",
        "faza stoi",
        "animacja stoi",
        "czas_trwania 4",
        "on_koniec patrol_a",
        "on_kontakt atak",
        "on_postrzal0 trafiony",
        "faza patrol_a",
        "animacja idzie",
        "loop",
        "estimate_do_mesha wp_a",
        "on_koniec patrol_b",
        "on_kontakt atak",
        "on_postrzal0 trafiony",
        "faza patrol_b",
        "animacja idzie",
        "loop",
        "estimate_do_mesha wp_b",
        "on_koniec stoi",
        "on_kontakt atak",
        "on_postrzal0 trafiony",
        "faza atak",
        "animacja celuje",
        "obrot_do_gracza",
        "strzal_hero 0.4",
        "czas_trwania 2",
        "on_koniec_widzi atak",
        "on_koniec stoi",
        "faza trafiony",
        "animacja celuje",
        "czas_trwania 0.5",
        "on_koniec atak",
        "faza ucieka",
        "animacja biegnie_2",
        "fast",
        "estimate_od_gracza",
        "on_koniec stoi",
        # Aims while it walks: the model has no whole-body animation for
        # that, so its arms take the aim and its legs the walk.
        "faza patrol_celuje",
        "animacja idzie_celujac",
        "animacja_up celuje",
        "animacja_dn idzie",
        "loop",
        "estimate_do_mesha wp_b",
        "on_koniec stoi",
        # The arena's cast (tools/gen_arena.py): respawned waiting, it takes
        # aim when its trigger sets the phase.
        "faza czeka",
        "animacja stoi",
        "loop",
        "faza mierzy",
        "animacja celuje",
        "loop",
        # The arena's sentry: stands and keeps turning to face the player.
        # Hit, it crouches by the zone it took (the head and the belly alike)
        # or, past its own threshold, aims; it dies falling by its
        # animation, and its death opens the arena's door.
        "faza pilnuje",
        "animacja stoi",
        "loop",
        "obrot_do_gracza",
        "health_detect_faza 60 mierzy",
        "on_postrzal0 pilnuje_trafiony",
        "on_postrzal1 pilnuje_trafiony",
        "on_postrzal2 pilnuje_trafiony",
        "on_postrzal3 pilnuje_trafiony",
        "on_postrzal4 pilnuje_trafiony",
        "on_postrzal5 pilnuje_trafiony",
        "on_any_hit pilnuje_trafiony",
        "anim_on_death umiera",
        "on_death_activate arena_switch",
        "faza pilnuje_trafiony",
        "animacja celuje",
        "obrot_do_gracza",
        "czas_trwania 1",
        "on_koniec pilnuje",
        "anim_on_death umiera",
        "on_death_activate arena_switch",
        "",
    ]
    # A bot with the four phases the bot logic looks up by name.
    lines += [
        "postac arena_bot",
        "model %s" % MODEL,
        "zbrojny",
        # The pistol, fired in bursts at the weapon's own delay.
        "weapon Glock",
        "burst",
        "HP 80",
        # Its weapon goes with it when it dies.
        "nie_zostawiaj_gana",
        "default_faza estimate",
        "faza estimate",
        "bot",
        "faza_estimate",
        "estimate_do_gracza",
        "animacja biegnie_2",
        "on_koniec bot_stoi",
        "faza bot_stoi",
        "bot",
        "animacja stoi",
        "czas_trwania 1",
        "on_koniec bot_do_strzalu",
        "faza bot_do_strzalu",
        "bot",
        "estimate_do_strzalu",
        "animacja celuje",
        "on_koniec bot_chowa_sie",
        "faza bot_chowa_sie",
        "bot",
        "estimate_kryjowka",
        "animacja biegnie_2",
        "on_koniec bot_bok",
        # The cast's bot stands where it was respawned.
        "faza bot_czeka",
        "bot",
        "animacja stoi",
        "loop",
    ]
    lines += bot_estimate_phases()
    lines += [""]
    # An unarmed civilian who wanders and speaks.
    lines += [
        "postac arena_civilian",
        "model %s" % MODEL,
        "civilian",
        "HP 30",
        # Killed, it leaves no body.
        "destroy_on_death",
        "default_faza chodzi",
        "faza chodzi",
        "patrol",
        # A walking phase loops its animation: the walk's end picks the next
        # phase, not the end of a step cycle.
        "loop",
        "animacja idzie",
        "animacja_face glowa_gada",
        # Its line has two variants: each civilian speaks the one of its
        # slot (tools/gen_sounds.sh, each at a pitch of its own).
        "say cywil_pyta",
        "on_koniec chodzi",
        # The cast's civilian stands humming: a placed loop heard within 500
        # (tools/gen_sounds.sh).
        "faza nuci",
        "animacja stoi",
        "loop",
        "sound %s %d" % (HUM, HUM_RANGE),
        # The arena's rider stands on the moving platform.
        "faza jedzie",
        "animacja stoi",
        "loop",
        "jedzie_na arena_platform",
        "",
    ]
    # A runner along a curve, then to a marker.
    lines += [
        "postac arena_runner",
        "model %s" % MODEL,
        "HP 50",
        # Its run a touch quicker than the model's own.
        "anim_speed biegnie 1.25",
        "default_faza po_krzywej",
        "faza po_krzywej",
        "bezier arena_curve",
        "animacja biegnie_2",
        "on_koniec_bezier biegnie",
        "faza biegnie",
        "run_to wp_b arena_curve stoi stoi",
        "animacja biegnie_2",
        "faza stoi",
        "animacja stoi",
        "loop",
        # The cast's runner waits until its trigger sends it away.
        "faza czeka",
        "animacja stoi",
        "loop",
        "faza odchodzi",
        "self_delete",
        # The arena's metal runner: runs to the far end of the metal strip
        # and back, its steps on the strip's metal. Each run loops its
        # animation: the walk's end, not the end of one stride, turns it.
        "faza biegnie_tam",
        "animacja biegnie",
        "loop",
        "estimate_do_mesha arena_metal_strip_east",
        "on_koniec biegnie_z_powrotem",
        "faza biegnie_z_powrotem",
        "animacja biegnie",
        "loop",
        "estimate_do_mesha arena_metal_strip_west",
        "on_koniec biegnie_tam",
        "",
    ]
    lines += walkers()
    lines += lookout()
    lines += cover_bots()
    return block(lines)


# ---- The lookout --------------------------------------------------------------------------
# A guard at its post (tools/gen_arena.py's lookout) with the MP and its
# laser. Its watching phase notices the player within 640 and 40 degrees of
# its facing once it sees him (without a shot value its sight reaches 128),
# or when it hears him (his shot); then it turns to him and fires at the
# weapon's cadence for as long as it lasts. Its volley, ordered by the world:
# a rocket from its right hand at the rocket target on the east wall, and
# three forced shots at the player by the phase's timetable.
def lookout():
    return [
        "postac arena_lookout",
        "model %s" % MODEL,
        "zbrojny",
        "weapon MP",
        "HP 100",
        "odleglosc_kontaktu 640",
        "kat_kontaktu 40",
        "default_faza wartuje",
        "faza wartuje",
        "animacja stoi",
        "loop",
        "on_kontakt atak",
        "faza atak",
        "animacja celuje",
        "loop",
        "obrot_do_gracza",
        "strzal 1",
        "faza salwa",
        "animacja celuje",
        "rakieta granat arena_rocket_target",
        "strzal_hero 0.5",
        "strzal_hero 1.0",
        "strzal_hero 1.5",
        "czas_trwania 2",
        "on_koniec wartuje",
        "",
    ]


# ---- Cover --------------------------------------------------------------------------------


def cover_bots():
    """Two bots of the arena's cover area (tools/gen_arena.py), respawned in
    "bot_stoi" beside stick markers, which they take at once: one that peeks
    low or high, one that only peeks over the top ("tylko_gora"). Their
    respawners let them throw grenades. Leaving cover, they go to a shooting
    point or into other cover, and back to standing. The built-in cover
    phase "_Stick", which gluing to a marker switches to before the cover
    update takes the animation over, gets the bot's shooting peek as its
    animation: without one the switch finds no animation to play."""
    lines = []
    for name, only_up in (("arena_cover_bot", False), ("arena_cover_bot_gora", True)):
        lines += [
            "postac %s" % name,
            "model %s" % MODEL,
            "weapon Glock",
            "HP 60",
            "default_faza bot_stoi",
            "faza estimate",
            "bot",
            "faza_estimate",
            "estimate_do_gracza",
            "animacja biegnie_2",
            "on_koniec bot_stoi",
            "faza bot_stoi",
            "bot",
        ]
        lines += ["tylko_gora"] if only_up else []
        lines += [
            "faza bot_do_strzalu",
            "bot",
            "estimate_do_strzalu",
            "animacja celuje",
            "on_koniec bot_stoi",
            "faza bot_chowa_sie",
            "bot",
            "estimate_kryjowka",
            "animacja biegnie_2",
            "on_koniec bot_stoi",
            "faza _Stick",
            "animacja %s" % ("strzela_wychyl_gora" if only_up else "strzela_wychyl_dol"),
            "loop",
            "",
        ]
    return lines


# ---- Walking ------------------------------------------------------------------------------
# Two bots that wander the arena's path graph a node at a time (the walking
# demo of tools/gen_arena.py respawns them facing each other): a bot that
# has just walked stands first (the bots' rule), so each stretch is followed
# by a pause in "bot_stoi".
def walkers():
    return [
        "postac arena_walker",
        "model %s" % MODEL,
        "zbrojny",
        "weapon Glock",
        "HP 80",
        "default_faza bot_stoi",
        "faza bot_chodzi",
        "bot",
        "patrol",
        "loop",
        "animacja biegnie_2",
        "on_koniec bot_chodzi",
        "faza bot_stoi",
        "bot",
        "animacja stoi",
        "czas_trwania 1",
        "on_koniec bot_chodzi",
        "",
    ]


# Hats sit on the head's "hat" socket, at the top of the skull's round (the
# head reaches about 7 above it, its sides about 8.5 out): a soldier's
# helmet of painted steel and a peaked cap. (file, shape)
def helmet():
    s = solids.Solid(gun_shapes.SPAN)
    # The shell from its lip, flaring over the ears, to the crown.
    s.lathe("hat", "gun_olive", (0.0, 0.0), [(11.6, -2.6), (11.0, -1.8), (10.6, 1.0), (10.0, 4.2), (8.4, 7.4),
                                             (5.2, 9.4), (0.0, 10.2)], 16)
    return s


def cap():
    s = solids.Solid(gun_shapes.SPAN)
    # The band round the head, the crown widening over it and the flat top.
    s.lathe("hat", "gun_black", (0.0, 0.0), [(9.2, 0.0), (9.4, 3.5), (10.8, 6.6), (11.2, 7.4), (0.0, 7.8)], 16)
    # The peak, forward over the eyes, a little down.
    peak = [(9.0 * math.cos(math.pi * k / 8), 6.5 + 6.0 * math.sin(math.pi * k / 8)) for k in range(9)]
    s.prism("hat", "gun_black", [(x, z) for x, z in peak], 0.0, 0.6, axis="y")
    return s


HATS = [("prefabs\\hats\\cap.x", cap), ("prefabs\\hats\\helmet.x", helmet)]


def hats_file():
    lines = ["hats: what fits the test character (tools/gen_postacie.py)", "model %s" % MODEL, "socket hat"]
    lines += ["hat %s" % f for f, _ in HATS]
    return block(lines)


# ---- Level 1's guards by the fire --------------------------------------------------------
# Two unarmed guards who stand idle by level 1's fire (tools/gen_levels.py
# brings them): the ambient chatter's pair.
def story_files():
    lines = ["characters: level 1's guards by the fire (tools/gen_postacie.py)", "",
             "postac fire_guard", "model %s" % MODEL, "model %s" % LOW_MODEL, "HP 100", "default_faza stoi",
             "faza stoi", "animacja stoi", "loop", "anim_on_death umiera", ""]
    return {"scripts\\postacie\\level_01.txt": block(lines).encode("ascii")}


# ---- The helipad's general ----------------------------------------------------------------
# "generalspawn" of worlds\level_10.w (tools/gen_levels.py): unarmed, 130
# points of health. Shot off the ladder he jumps onto it no more; his
# landing takes 100, and on the ground only head shots harm him, 15 a hit:
# two or three, each one hard to land under the guns (250 asked for 11, more
# than a player lands from outside the downwash before the guns find him).
# He waits by the pad;
# the finale's set-up gives him "bot_stoi": ten seconds more on the spot,
# then a run under the helicopter ("general_wp_pad"), where he stays. The
# run ends past the 20 seconds his jump onto the ladder waits for.
GENERAL_WAIT = 10
GENERAL_HP = 130


def helipad_files():
    death = ["anim_on_death umiera"]
    lines = ["characters: the helipad's general (tools/gen_postacie.py)", "",
             "postac general", "model %s" % MODEL, "model %s" % LOW_MODEL, "HP %d" % GENERAL_HP, "default_faza czeka",
             "faza czeka", "animacja stoi", "loop"] + death + [
             "faza bot_stoi", "animacja stoi", "czas_trwania %d" % GENERAL_WAIT, "on_koniec do_heli"] + death + [
             "faza do_heli", "animacja biegnie_2", "loop", "fast", "estimate_do_mesha general_wp_pad",
             "on_koniec pod_heli"] + death + [
             "faza pod_heli", "animacja stoi", "loop"] + death + [""]
    return {"scripts\\postacie\\level_10.txt": block(lines).encode("ascii")}


# ---- The demo levels' cast (tools/gen_levels.py) ---------------------------------------------
# level_01's guard by the pier: armed with the MP, he notices the player
# only within 600, turns on him and fires; hit, he flinches. The lookout
# zone has him call out (his line, with its subtitle and bubble); the level
# script's "alarm" puts him into his alarm phase (he runs at the player and
# shoots). Standing, he hears nothing: every shot in the open yard, the one
# that opens the gate among them, would reach him and start his fire long
# before that alarm. His death is what the script counts.
# The contact waits by the start, unarmed; the script's "meet" makes him
# speak when the player comes near. His talk with the hero ends with him
# walking off to the gate.
def levels_file():
    lines = ["characters: the demo levels' cast (tools/gen_postacie.py)", ""]
    lines += [
        "postac level_guard",
        "model %s" % MODEL,
        "model %s" % LOW_MODEL,
        "zbrojny",
        "weapon MP",
        "HP 60",
        "odleglosc_kontaktu 600",
        "kat_kontaktu 70",
        "default_faza stoi",
        "faza stoi",
        "animacja stoi",
        "loop",
        "nie_przerywaj",
        "on_kontakt atak",
        "on_postrzal0 trafiony",
        "faza atak",
        "animacja celuje",
        "obrot_do_gracza",
        "strzal_hero 0.5",
        "strzal_hero 1.2",
        "czas_trwania 3",
        "on_koniec_widzi atak",
        "on_koniec stoi",
        "faza trafiony",
        "animacja celuje",
        "czas_trwania 0.5",
        "on_koniec atak",
        "faza wola",
        "animacja stoi",
        "animacja_face glowa_gada",
        "say_s gate_guard_halt",
        "czas_trwania 3",
        "on_koniec stoi",
        "on_kontakt atak",
        "faza alarm",
        "animacja biegnie_2",
        "fast",
        "estimate_do_gracza",
        "on_koniec atak",
        "on_kontakt atak",
        "anim_on_death umiera",
        "",
        "postac level_contact",
        "model %s" % MODEL,
        "model %s" % LOW_MODEL,
        "civilian",
        "HP 30",
        "default_faza czeka",
        "faza czeka",
        "animacja stoi",
        "loop",
        "faza mowi",
        "animacja stoi",
        "animacja_face glowa_gada",
        "obrot_do_gracza",
        "czas_trwania 4",
        "on_koniec czeka",
        "faza kontakt_idzie",
        "animacja idzie",
        "loop",
        "estimate_do_mesha guard_gate",
        "on_koniec czeka",
        "",
    ]
    return block(lines)


def build():
    files = {
        "scripts\\postacie.txt": main_file().encode("ascii"),
        "scripts\\postacie\\arena.txt": arena_file().encode("ascii"),
        "scripts\\postacie\\levels.txt": levels_file().encode("ascii"),
        "scripts\\character_hats.txt": hats_file().encode("ascii"),
    }
    for f, shape in HATS:
        files[f] = gen_weapons.static_model(os.path.splitext(os.path.basename(f.replace("\\", "/")))[0], shape())
    files.update(story_files())
    files.update(helipad_files())
    return files


def main():
    data_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data")
    files = build()
    xw.write_files(files, data_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
