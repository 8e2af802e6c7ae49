#!/usr/bin/env python3
"""The demo weapons and pickups: the item descriptions, the held models, the
pickup models with their socket files and the icons.

Plain Python 3, no third-party modules, deterministic. Run from anywhere:

    tools/gen_weapons.py [data directory]

Files (under the data directory, backslash names as the game reads them):
  scripts\\items.txt                      the item and weapon descriptions
  models\\!bronie\\NAME\\NAME.x            held model: a skinned text .x of
                                          tools/gun_shapes.py's shape, three
                                          bones (body, the slide or bolt
                                          "zamek", the magazine "magazynek"),
                                          each part weighted wholly to its bone
  models\\!bronie\\NAME\\sockets.txt       the muzzle at the barrel's end, the
                                          laser and "luska" (where the case
                                          flies out)
  models\\!bronie\\NAME\\animations\\*.bin  the animations the description names
  prefabs\\pickup\\NAME.x                  the model lying in the world: the
                                          same shape at the pickup's length
  scripts\\mesh_sockets\\pickup_NAME.txt   its sockets: the enemy muzzle, laser
  prefabs\\pickup\\m67_low.x, ammo_box.x, painkiller.x   the other items
  textures\\bronie\\gun_*.tga, gun_*_normal.tga         the finishes (the
                                          material library's) and normal maps
  scripts\\textures\\weapons.txt          their descriptions
  textures\\bronie\\NAME_curr.tga, NAME_other.tga       64 x 64 icons
  models\\!bronie\\granat\\granat.x         the grenade hand ("rzut_granat", the
                                          socket "piesc" in the fist)
  models\\!bronie\\da\\da.x                 the knife arm ("niesie", "dziabie",
                                          the socket "dziab" at the blade's tip)

The .x header, the TGA and the .bin writers are gen_meshes.py's,
gen_textures.py's and gen_character.py's.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import gen_character as ch  # noqa: E402  (.bin animations, numbers and matrices of .x text)
import gen_meshes as xw  # noqa: E402  (the .x header and the file writer)
import gen_textures as tex  # noqa: E402  (the TGA writer)
import gun_shapes  # noqa: E402
import solids  # noqa: E402
import materials  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# key, Unique_Id, display name, (length, height, width) of the body, tint,
# Ammo, Max_Ammo_Carried, Shoot_Delay, Scale, Movement, sight flags.
WEAPONS = [
    ("Glock", 0, "Glock 17", (14.0, 5.0, 3.0), (0.55, 0.55, 0.6), 17, 120, 0.25, 1.0, 0.9, []),
    ("MP", 1, "MP5", (30.0, 6.0, 4.0), (1.6, 0.95, 0.35), 30, 240, 0.09, 1.0, 1.0, ["Laser", "MP_Celownik"]),
    ("Shotgun", 2, "Remington 870", (44.0, 5.0, 4.0), (0.45, 0.7, 1.6), 8, 48, 0.8, 1.0, 1.1, ["Shotgun"]),
    ("rlauncher", 3, "RPG", (56.0, 9.0, 9.0), (0.6, 0.8, 0.5), 1, 5, 1.5, 1.0, 1.4, ["Rocket_Launcher", "Big_Gun"]),
    ("Sniper", 4, "Dragunov", (60.0, 6.0, 4.0), (0.5, 0.45, 0.4), 10, 40, 1.2, 1.0, 1.2, ["Snajper_Celownik"]),
    # The grenade launcher: one shell a load, its sight when aimed.
    ("GLauncher", 5, "M79", (40.0, 8.0, 8.0), (0.5, 0.7, 0.55), 1, 12, 1.2, 1.0, 1.3,
     ["Grenade_Launcher", "GLauncher_Celownik"]),
]
# Every weapon's animations: name, seconds, motion; the rocket launcher is
# also taken out ("wyjmuje") when it reloads by being drawn again.
ANIMATIONS = ["strzal", "idle", "przeladowanie", "wyciagniecie", "bieg", "celowanie"]
LAUNCHER_ANIMATIONS = ["wyjmuje"]
ANIM_KEYWORDS = [("Anim_Shoot", "strzal"), ("Anim_Last_Bullet_Shoot", "strzal"), ("Anim_Idle", "idle"),
                 ("Anim_Hit", "strzal"), ("Anim_Hit2", "strzal"), ("Anim_Reload", "przeladowanie"),
                 ("Anim_Aim", "celowanie"), ("Anim_Bieg", "bieg"), ("Anim_Select", "wyciagniecie")]
# The other items: key, Unique_Id or None, model, its shape, extra lines.
# A save names an item by its Unique_Id and the load takes the first
# description with it, so no two share one (an item without the line has
# 0, the Glock's): the items that are not carried weapons count from 16,
# past the weapon slots and the held-model table.
OTHER_ITEMS = [
    ("grenade", 6, "m67_low", gun_shapes.grenade, ["Weapon", "Grenade", "Lethal", "Hit 90"]),
    ("ammo_box", 16, "ammo_box", gun_shapes.ammo_box, ["Ammo 30"]),
    ("PainKiller", 17, "painkiller", gun_shapes.painkiller, ["Painkiller"]),
]
MINIGUN_ID = 18
# The effects of every weapon (tools/gen_fx.py makes them); the player's
# muzzle flash is the weapon's own, "muzzle_" and its lower-case key.
EFFECTS = {"Enemy_Shoot_FX": "flash", "Player_After_Shoot_FX": "smoke_wisp",
           "Hit_Concrete_FX": "hit_concrete", "Hit_Metal_FX": "hit_metal", "Hit_Wood_FX": "hit_wood",
           "Hit_Sand_FX": "hit_sand", "Hit_Snow_FX": "hit_snow", "Hit_Water_FX": "hit_water",
           "Hit_Coal_FX": "hit_coal", "Hit_Glass_FX": "hit_glass", "Hit_Plastic_FX": "hit_plastic",
           "Hit_Body_FX": "krew0", "Cut_Body_FX": "krew_kropla"}
PICKUP_SOUND = "sounds\\pickup\\ammo.wav"
RELOAD_SOUND = "sounds\\weapons\\reload\\przeladowanie.wav"
DRAW_SOUND = "sounds\\weapons\\wyciagniecie.wav"
# Reload animation speeds other than 1.
RELOAD_SPEED = {"Glock": 1.25, "Shotgun": 0.8}
# Held models are drawn at a tenth of their size, and the lens cuts
# everything nearer than 1 unit: the hip point holds the weapon low on the
# right with its rear end HIP_REAR ahead of the eye, whatever its length;
# aimed, it sits centred under the crosshair, its top AIM_CLEARANCE below
# the line of sight.
HELD_SCALE = 0.1
HIP_SIDE, HIP_UP, HIP_REAR = 1.2, -1.3, 2.2
AIM_REAR, AIM_CLEARANCE = 2.5, 0.1
ICON = 64
KEY_TIME_SCALE = 30.0


def folder(key):
    return "models\\!bronie\\%s" % key.lower()


def shot_sound(key):
    return "sounds\\weapons\\%s_strzal.wav" % key.lower()


# ---- textures ------------------------------------------------------------------


def tinted_plates(size, tint, seed):
    colour, _, _ = materials.metal_plates(size, materials.Rand(seed))
    return [tuple(materials.clamp8(c * t) for c, t in zip(px, tint)) + (255, ) for px in colour]


def icon(tint, seed, frame):
    """The weapon's colour inside a frame: light for the weapon in hand,
    dark for the others."""
    pixels = tinted_plates(ICON, tint, seed)
    edge = (230, 230, 210, 255) if frame else (40, 40, 44, 255)
    return [edge if min(i % ICON, i // ICON, ICON - 1 - i % ICON, ICON - 1 - i // ICON) < 3 else p
            for i, p in enumerate(pixels)]


# ---- held models ---------------------------------------------------------------

def design(key):
    return gun_shapes.DESIGNS[key]()


def rig_position(bone_list, name):
    parents = {n: (p, t) for n, p, t in bone_list}
    x = y = z = 0.0
    while name:
        parent, (dx, dy, dz) = parents[name]
        x, y, z = x + dx, y + dy, z + dz
        name = parent
    return (x, y, z)


def solid_mesh(solid, texture_of, move=None):
    """The .x text lines of a mesh of the solid's triangles, one material
    per finish; `move` places each point (the normals keep their
    directions)."""
    n = ch.number
    finishes = solid.finishes()
    positions = [move(p) for p in solid.positions] if move else solid.positions
    return [" %d;" % len(positions), ",\n".join(" %s;%s;%s;" % tuple(n(c) for c in p) for p in positions) + ";",
            " %d;" % len(solid.faces), ",\n".join(" 3;%d,%d,%d;" % f for f in solid.faces) + ";", " MeshNormals {",
            "  %d;" % len(solid.normals),
            ",\n".join("  %s;%s;%s;" % tuple(n(c) for c in v) for v in solid.normals) + ";",
            "  %d;" % len(solid.faces), ",\n".join("  3;%d,%d,%d;" % f for f in solid.faces) + ";", " }",
            " MeshTextureCoords {", "  %d;" % len(solid.uvs),
            ",\n".join("  %s;%s;" % tuple(n(c) for c in uv) for uv in solid.uvs) + ";", " }", " MeshMaterialList {",
            "  %d;" % len(finishes), "  %d;" % len(solid.faces),
            ",\n".join("  %d" % finishes.index(f) for _, f in solid.tags) + ";"] + [
                line for f in finishes
                for line in ("  Material {", "   1.0;1.0;1.0;1.0;;", "   8.0;", "   0.4;0.4;0.4;;", "   0.0;0.0;0.0;;",
                             '   TextureFilename { "%s"; }' % texture_of(f), "  }")] + [" }"]


def held_model_text(d):
    return skinned_text(d.bones(), d.solid)


def skinned_text(bone_list, solid):
    """A skinned .x text of the solid, each triangle weighted wholly to its
    bone, bones given as (name, parent, bind translation from the parent)."""
    weighted = {}
    for face, (bone, _) in zip(solid.faces, solid.tags):
        for v in face:
            if v not in weighted.setdefault(bone, []):
                weighted[bone].append(v)
    mesh = ["Mesh Body_mesh {"] + solid_mesh(solid, lambda f: f + ".tga") + [
        " XSkinMeshHeader {", "  1;", "  1;", "  %d;" % len(weighted), " }"]
    for bone, vertices in weighted.items():
        mesh += [" SkinWeights {", '  "%s";' % bone, "  %d;" % len(vertices),
                 "  " + ",".join("%d" % v for v in vertices) + ";", "  " + ",".join("1.0" for _ in vertices) + ";",
                 "  " + ch.matrix_text(ch.translation_matrix(tuple(-c for c in rig_position(bone_list, bone)))),
                 " }"]
    mesh.append("}")
    return frames_text(bone_list, mesh)


def frames_text(bone_list, mesh):
    """The frame hierarchy under "Scene_Root" with the mesh in the first
    bone's frame."""
    def frame(name, indent):
        pad = " " * indent
        translation = (0.0, 0.0, 0.0) if name == "Scene_Root" else [t for b, _, t in bone_list if b == name][0]
        lines = [pad + "Frame %s {" % name, pad + " FrameTransformMatrix {",
                 pad + "  " + ch.matrix_text(ch.translation_matrix(translation)), pad + " }"]
        if name == bone_list[0][0]:
            lines += [pad + " " + line for line in mesh]
        children = [bone_list[0][0]] if name == "Scene_Root" else [b for b, p, _ in bone_list if p == name]
        for child in children:
            lines += frame(child, indent + 1)
        lines.append(pad + "}")
        return lines

    return xw.HEADER + "\n".join(frame("Scene_Root", 0)) + "\n"


def pose(d, size, name, t):
    """{bone: translation} at time t of the animation, its motions as long
    as the body's size."""
    length, height, _ = size
    slide, mag = d.zamek, d.magazynek
    if name == "strzal":  # the slide kicks back and returns
        back = length * 0.12 * max(0.0, 1.0 - abs(t - 0.05) / 0.1)
        return {"zamek": (slide[0], slide[1], slide[2] - back)}
    if name == "przeladowanie":  # the magazine drops out and goes back in
        drop = height * 2.0 * max(0.0, 1.0 - abs(t - 0.6) / 0.5)
        return {"magazynek": (mag[0], mag[1] - drop, mag[2])}
    if name == "wyciagniecie":  # the weapon rises into view
        return {"body": (0.0, -height * 3.0 * max(0.0, 1.0 - t / 0.4), 0.0)}
    if name == "wyjmuje":  # the launcher comes up from the shoulder, the rocket slides in
        return {"body": (0.0, -height * 2.0 * max(0.0, 1.0 - t / 0.6), 0.0),
                "magazynek": (mag[0], mag[1], mag[2] - length * 0.3 * max(0.0, 1.0 - t / 0.8))}
    if name == "bieg":  # bobbing while running
        import math
        return {"body": (0.0, height * 0.3 * math.sin(t * 2.0 * math.pi / 0.6), 0.0)}
    return {}


def animation_seconds(name):
    return {"strzal": 0.2, "idle": 1.0, "przeladowanie": 1.2, "wyciagniecie": 0.5, "bieg": 0.6,
            "celowanie": 0.3, "wyjmuje": 0.9}[name]


def animation(d, size, name):
    return rig_animation(d.bones(), animation_seconds(name), lambda t: pose(d, size, name, t))


def rig_animation(bone_list, seconds, pose_at, turn_at=lambda t: {}):
    """Translation keys at every frame of pose_at(t) ({bone: translation})
    and rotation keys of turn_at(t) ({bone: quaternion}); bones they leave
    out keep their bind translation and no turn."""
    frames = int(round(seconds * KEY_TIME_SCALE))

    def keys_of(values):
        return [(0.0, values[0])] if all(v == values[0] for v in values) else [(float(k), v)
                                                                               for k, v in enumerate(values)]

    tracks = []
    for bone, _, bind in bone_list:
        times = [k / KEY_TIME_SCALE for k in range(frames + 1)]
        moves = keys_of([ch.f32(pose_at(t).get(bone, bind)) for t in times])
        turns = keys_of([ch.f32(turn_at(t).get(bone, ch.IDENTITY_Q)) for t in times])
        tracks.append((bone, (bind, ch.IDENTITY_Q, (1.0, 1.0, 1.0)), moves, turns, [(0.0, (1.0, 1.0, 1.0))]))
    # The duration in seconds, as the keys' times are over their scale.
    return ch.animation_bin(KEY_TIME_SCALE, frames / KEY_TIME_SCALE, tracks)


def sockets(d):
    """The muzzle at the barrel's end and the laser on the body, the case's
    port on the slide or bolt (from its bone)."""
    def at(p):
        return " ".join(ch.number(c) for c in p)

    port = tuple(p - b for p, b in zip(d.port, d.zamek))
    return ch.lines_file(["muzzle body %s 0 0 0" % at(d.muzzle), "laser body %s 0 0 0" % at(d.laser),
                          "luska zamek %s 0 0 0" % at(port)])


# ---- the grenade hand and the knife arm ---------------------------------------

# The weapon manager draws them at a tenth of their size from a point 10-11
# units under the eye (the grenade hand 1 unit right and half a unit ahead,
# the knife arm 0.4 behind): the forearm rises from there so that the hand
# shows low in the view, 3-4 units ahead. +z is forward, +y up.
GRENADE_HAND = "models\\!bronie\\granat\\granat.x"
KNIFE_ARM = "models\\!bronie\\da\\da.x"
ARM_TINT = (1.25, 0.95, 0.7)
# name, parent, bind translation
HAND_BONES = [("ramie", None, (0.0, 0.0, 0.0)), ("dlon", "ramie", (0.0, 90.0, 34.0))]
HAND_PARTS = [("ramie", (-3.5, 0.0, 29.0), (3.5, 90.0, 37.0)),  # the forearm
              ("dlon", (-5.0, 88.0, 27.0), (5.0, 102.0, 41.0))]  # the fist round the grenade
ARM_BONES = [("ramie", None, (0.0, 0.0, 0.0)), ("noz", "ramie", (0.0, 92.0, 40.0))]
ARM_PARTS = [("ramie", (-3.5, 0.0, 36.0), (3.5, 92.0, 44.0)),  # the forearm
             ("noz", (-4.0, 88.0, 35.0), (4.0, 98.0, 45.0))]  # the fist
KNIFE_GRIP = (92.0, 40.0)  # the knife's grip through the fist: y, z
KNIFE_TIP = (0.0, 1.0, 45.0)  # the blade's tip from the fist's bone
GRENADE_FIST = (0.0, 5.0, 0.0)  # the fist's middle from its bone


def hand_pose(name, t):
    """{bone: translation}: the throw winds the fist back and up, then
    swings it forward and down out of sight."""
    import math
    bind = HAND_BONES[1][2]
    if name == "rzut_granat":
        back = math.sin(math.pi * min(t / 0.3, 1.0)) * 12.0
        swing = max(0.0, (t - 0.3) / 0.3)
        return {"dlon": (bind[0], bind[1] + back - 40.0 * min(swing, 1.0), bind[2] - back + 30.0 * min(swing, 1.0))}
    return {}


def arm_pose(name, t):
    """{bone: translation}: carried, the arm breathes a little; the stab
    thrusts the whole arm forward and back."""
    import math
    if name == "niesie":
        return {"ramie": (0.0, math.sin(t * 2.0 * math.pi) * 0.5, 0.0)}
    if name == "dziabie":
        return {"ramie": (0.0, 0.0, 30.0 * math.sin(math.pi * min(t / 0.4, 1.0)))}
    return {}


ARM_ANIMATIONS = {GRENADE_HAND: (HAND_BONES, HAND_PARTS, hand_pose, {"rzut_granat": 0.6}),
                  KNIFE_ARM: (ARM_BONES, ARM_PARTS, arm_pose, {"niesie": 1.0, "dziabie": 0.4})}


def arm_text(model, stem, bone_list, part_list):
    """The arm's boxes in its own texture; the knife arm holds the knife."""
    solid = gun_shapes.knife("noz", KNIFE_GRIP) if model == KNIFE_ARM else solids.Solid(gun_shapes.SPAN)
    for bone, lo, hi in part_list:
        solid.box(bone, stem, lo, hi)
    return skinned_text(bone_list, solid)


def arm_files(seed):
    files = {}
    for model, (bone_list, part_list, pose_at, animations) in ARM_ANIMATIONS.items():
        base, name = model.rsplit("\\", 1)
        stem = name[:-2]
        files[model] = arm_text(model, stem, bone_list, part_list).encode("ascii")
        files["%s\\%s.tga" % (base, stem)] = tex.tga_bytes(ICON, tinted_plates(ICON, ARM_TINT, seed))
        for anim, seconds in animations.items():
            files["%s\\animations\\%s.bin" % (base, anim)] = rig_animation(
                bone_list, seconds, lambda t, a=anim: pose_at(a, t))
        files["%s\\animations\\animations_desc.txt" % base] = ch.lines_file(
            ["%s 0 0 0 1" % anim for anim in animations])
    files[KNIFE_ARM.rsplit("\\", 1)[0] + "\\sockets.txt"] = ch.lines_file(
        ["dziab noz %s 0 0 0" % " ".join(ch.number(c) for c in KNIFE_TIP)])
    # The middle of the fist round the grenade: where a picture finds the hand.
    files[GRENADE_HAND.rsplit("\\", 1)[0] + "\\sockets.txt"] = ch.lines_file(
        ["piesc dlon %s 0 0 0" % " ".join(ch.number(c) for c in GRENADE_FIST)])
    return files


# ---- pickups -------------------------------------------------------------------


def pickup_place(d, length):
    """The pickup is the held shape at `length` from butt to muzzle, lying
    on its lowest point, the muzzle at the middle of its front end."""
    (_, y0, z0), (_, _, z1) = d.solid.bounds()
    k = length / (z1 - z0)
    return lambda p: (p[0] * k, (p[1] - y0) * k, (p[2] - z1) * k + length * 0.5)


def pickup_model(name, d, length):
    return static_model("pickup_" + name, d.solid, pickup_place(d, length))


def static_model(name, solid, move=None):
    """A static .x mesh of the solid, its finishes from textures\\bronie."""
    mesh = ["Mesh %s_mesh {" % name] + solid_mesh(solid, lambda f: "textures\\\\bronie\\\\%s.tga" % f, move) + ["}"]
    return (xw.HEADER + "Frame %s {\n FrameTransformMatrix {\n  " % name +
            ch.matrix_text(ch.translation_matrix((0.0, 0.0, 0.0))) + "\n }\n" +
            "\n".join(" " + line for line in mesh) + "\n}\n").encode("ascii")


def pickup_sockets(name, d, length):
    # A socket file counts z up: each point is written x, z, y. The enemy's
    # muzzle is the held muzzle's place, the laser and the case's port too.
    place = pickup_place(d, length)

    def at(p):
        x, y, z = place(p)
        return " ".join(ch.number(c) for c in (x, z, y))

    return ch.lines_file([
        "mesh_filename prefabs\\pickup\\%s.x" % name,
        "socket enemy_muzzle %s" % at(d.muzzle),
        "socket laser %s" % at(d.laser),
        # engagement and voices: where a character's spent case leaves the gun.
        "socket luska %s" % at(d.port),
    ])


# ---- descriptions --------------------------------------------------------------


def placement(key):
    """"Carried_Pos" and "Aim_Pos" of a weapon from its shape: its rear end
    (the butt) and its top (the sights) as far as they reach."""
    (_, _, z0), (_, y1, _) = design(key).solid.bounds()
    rear = -z0 * HELD_SCALE
    top = y1 * HELD_SCALE
    carried = (HIP_SIDE, HIP_UP, HIP_REAR + rear)
    aimed = (0.0, -(top + AIM_CLEARANCE), AIM_REAR + rear)
    return carried, aimed


def weapon_lines(w):
    key, uid, name, size, _, ammo, most, delay, scale, movement, flags = w
    low = key.lower()
    lines = ["item %s" % key, "Name %s" % name, "Weapon", "Unique_Id %d" % uid, "Ammo %d" % ammo,
             "Max_Ammo_Carried %d" % most, "Shoot_Delay %s" % ch.number(delay),
             "Shoot_Delay_Last %s" % ch.number(delay * 2.0), "Scale %s" % ch.number(scale),
             "Movement %s" % ch.number(movement), "Hit 20", "Enemy_Hit 8", "Partner_Hit 4", "dispersion 0.02",
             "HitBack 0.3", "Aim_Fov 0.6"]
    carried, aimed = placement(key)
    lines += ["Carried_Pos %s" % " ".join(ch.number(c) for c in carried),
              "Aim_Pos %s" % " ".join(ch.number(c) for c in aimed),
              # Turned toward the view's middle at the hip, so that its side
              # shows; straight when aimed.
              "rotateY -0.3", "rotateY_aim 0", "rotateX 0.03", "rotateX_aim 0",
              "reload_anim_coef %s" % ch.number(RELOAD_SPEED.get(key, 1.0)),
              "Drop_Object prefabs\\pickup\\%s.x" % low, "Held_Object %s\\%s.x" % (folder(key), low),
              "Ico_Currweap textures\\bronie\\%s_curr.tga" % low, "Ico_Otherweap textures\\bronie\\%s_other.tga" % low,
              "Shoot_Socket muzzle", "Shoot_Socket_Enemy enemy_muzzle", "EnemySocketR weapon", "Socket_Hit muzzle",
              "Shoot_Sound %s" % shot_sound(key), "Shoot_Sound_Enemy %s" % shot_sound(key),
              "Reload_Sound %s" % RELOAD_SOUND, "Draw_Sound %s" % DRAW_SOUND]
    lines += ["%s %s" % (k, v) for k, v in ANIM_KEYWORDS]
    lines.append("Player_Shoot_FX muzzle_%s" % low)
    lines += ["%s %s" % (k, v) for k, v in EFFECTS.items()]
    lines += flags
    if "Laser" in flags:
        lines.append("Light_Socket laser")
    return lines


def other_lines(item):
    key, uid, model, _, extra = item
    lines = ["item %s" % key, "Name %s" % key, "Drop_Object prefabs\\pickup\\%s.x" % model]
    if uid is not None:
        lines.append("Unique_Id %d" % uid)
    return lines + extra


# The level-10 helicopter's two guns (game/story/HeliFinale.cpp): nobody carries
# them; their bullets hit as the rifle's, with its sound and the flash at
# the gun's "blik" socket.
def minigun_lines():
    lines = ["item MiniGun", "Name MiniGun", "Unique_Id %d" % MINIGUN_ID, "Hit 20", "Enemy_Hit 6", "Partner_Hit 4",
             "dispersion 0.02", "HitBack 0.3", "Shoot_Sound_Enemy %s" % shot_sound("MP")]
    return lines + ["%s %s" % (k, v) for k, v in EFFECTS.items() if k != "Player_After_Shoot_FX"]


def items_text():
    lines = ["items: weapons and things that lie in the world (tools/gen_weapons.py)", ""]
    for w in WEAPONS:
        lines += weapon_lines(w) + [""]
    for item in OTHER_ITEMS:
        lines += other_lines(item) + [""]
    lines += minigun_lines() + [""]
    return ch.lines_file(lines[:-1])


# ---- output --------------------------------------------------------------------


def finish_files():
    """Each finish's map and normal map (its specular mask in alpha), and
    their descriptions."""
    files, lines = {}, ["weapons and props: the finishes' materials (tools/gen_weapons.py)", ""]
    for name, (_, _, _, _, keyword) in materials.FINISHES.items():
        colour, normal = materials.finish_maps(name)
        files["textures\\bronie\\%s.tga" % name] = tex.tga_bytes(materials.PROP_SIZE, colour)
        files["textures\\bronie\\%s_normal.tga" % name] = tex.tga_bytes(materials.PROP_SIZE, normal)
        lines += ["texture %s.tga" % name, keyword]
        if keyword == "metal":
            lines.append("specular 1.5 24.0")
        lines.append("")
    files["scripts\\textures\\weapons.txt"] = ch.lines_file(lines[:-1])
    return files


def build():
    files = {"scripts\\items.txt": items_text()}
    files.update(finish_files())
    for seed, w in enumerate(WEAPONS, start=40):
        key, size, tint = w[0], w[3], w[4]
        low = key.lower()
        base = folder(key)
        d = design(key)
        files["%s\\%s.x" % (base, low)] = held_model_text(d).encode("ascii")
        files["%s\\sockets.txt" % base] = sockets(d)
        names = ANIMATIONS + (LAUNCHER_ANIMATIONS if "Rocket_Launcher" in w[10] else [])
        for name in names:
            files["%s\\animations\\%s.bin" % (base, name)] = animation(d, size, name)
        files["%s\\animations\\animations_desc.txt" % base] = ch.lines_file(
            ["%s 0 0 0 1" % name for name in names])
        files["textures\\bronie\\%s_curr.tga" % low] = tex.tga_bytes(ICON, icon(tint, seed, True))
        files["textures\\bronie\\%s_other.tga" % low] = tex.tga_bytes(ICON, icon(tint, seed, False))
        files["prefabs\\pickup\\%s.x" % low] = pickup_model(low, d, size[0])
        files["scripts\\mesh_sockets\\pickup_%s.txt" % low] = pickup_sockets(low, d, size[0])
    for _, _, model, shape, _ in OTHER_ITEMS:
        files["prefabs\\pickup\\%s.x" % model] = static_model("pickup_" + model, shape())
    files.update(arm_files(70))
    return files


def main():
    data_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data")
    files = build()
    xw.write_files(files, data_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
