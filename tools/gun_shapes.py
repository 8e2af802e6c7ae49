#!/usr/bin/env python3
"""The shapes of the demo weapons: each kind built from solids (barrel,
receiver, magazine, grip, stock, sights; a launcher's tube and grips) in
the finishes of the material library. gen_weapons.py makes the held model
and the pickup of each from the one shape here.

Model space: +z is the barrel's direction, +y up, +x to the right; the
bore runs along y = 0 (the launcher's tube along its axis). Each design
gives the solid, its three bones (name, parent, bind translation from the
parent: the body, the slide or bolt "zamek", the magazine "magazynek";
what moves with a bone is built on it in bind pose), the muzzle at the
barrel's end, the laser's point and the ejection port.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import solids  # noqa: E402

SPAN = 8.0  # model units per repeat of a finish


class Design:
    def __init__(self, zamek, magazynek):
        self.solid = solids.Solid(SPAN)
        self.zamek, self.magazynek = zamek, magazynek
        self.muzzle = self.laser = self.port = None

    def bones(self):
        return [("body", None, (0.0, 0.0, 0.0)), ("zamek", "body", self.zamek), ("magazynek", "body", self.magazynek)]

    def bore(self, bone, finish, z, outer, inner, sides, depth):
        """The barrel's end at z: its face round the dark bore."""
        s = self.solid
        s.annulus(bone, finish, (0.0, 0.0), z, outer, inner, sides, 1.0)
        s.tube(bone, "gun_black", (0.0, 0.0), z - depth, z, inner, inner, sides, caps=(True, False), inside=True)
        self.muzzle = (0.0, 0.0, z)


def trigger_group(s, finish, z, y, length, drop):
    """A trigger guard (bottom bar and front bow) with the trigger in it,
    hanging from y at z (the guard's rear)."""
    s.box("body", finish, (-0.35, y - drop - 0.4, z), (0.35, y - drop, z + length))
    s.box("body", finish, (-0.35, y - drop - 0.4, z + length - 0.5), (0.35, y, z + length))
    s.box("body", "gun_black", (-0.2, y - drop * 0.75, z + length * 0.35), (0.2, y, z + length * 0.5))


def glock():
    """A polymer-framed pistol: the steel slide (it kicks back) with its
    serrations and sights, the frame, the raked grip, the magazine's base
    plate under it."""
    d = Design((0.0, 0.5, 0.0), (0.0, -2.2, -3.5))
    s = d.solid
    s.prism("zamek", "gun_steel", [(-1.3, -0.9), (1.3, -0.9), (1.3, 1.4), (0.9, 1.9), (-0.9, 1.9), (-1.3, 1.4)],
            -7.0, 8.0, axis="z")
    for k in range(5):  # grip serrations at the slide's rear
        z = -6.6 + 0.7 * k
        for x0, x1 in ((-1.42, -1.3), (1.3, 1.42)):
            s.box("zamek", "gun_black", (x0, -0.3, z), (x1, 1.3, z + 0.35))
    s.box("zamek", "gun_black", (-0.7, 1.6, 0.5), (0.7, 1.95, 3.2))  # the ejection port
    s.box("zamek", "gun_steel", (-0.2, 1.9, 7.0), (0.2, 2.4, 7.6))  # front sight
    for x0, x1 in ((-0.8, -0.25), (0.25, 0.8)):  # the rear sight's notch
        s.box("zamek", "gun_steel", (x0, 1.9, -6.8), (x1, 2.5, -6.0))
    s.tube("body", "gun_steel", (0.0, 0.0), 7.5, 8.3, 0.55, 0.55, 12, caps=(False, False))
    d.bore("body", "gun_steel", 8.3, 0.55, 0.28, 12, 0.5)
    s.prism("body", "gun_black", [(7.8, -0.9), (7.8, -2.1), (3.0, -2.4), (1.2, -2.4), (0.6, -2.0), (-4.0, -2.0),
                                  (-6.8, -0.9)], -1.2, 1.2)
    s.prism("body", "gun_black", [(-1.0, -2.0), (-6.6, -1.0), (-7.0, -1.6), (-5.6, -2.6), (-7.4, -9.0),
                                  (-2.6, -9.0), (-1.4, -4.0)], -1.25, 1.25)
    trigger_group(s, "gun_black", -1.4, -2.0, 4.0, 1.8)
    s.prism("magazynek", "gun_steel", [(-2.0, -2.2), (-3.4, -9.0), (-6.6, -9.0), (-5.0, -2.2)], -0.95, 0.95)
    s.box("magazynek", "gun_black", (-1.35, -9.5, -7.2), (1.35, -9.0, -2.6))
    d.laser = (1.4, -1.5, 7.0)
    d.port = (1.0, 1.8, 1.8)
    return d


def mp():
    """A submachine gun: the round steel receiver with the sight drum on
    top, the barrel with its cocking tube and hooded front sight, the tan
    handguard, grip, trigger housing and fixed stock, a curved magazine, a
    laser module on the right."""
    d = Design((0.0, 1.7, 19.9), (0.0, -2.4, 5.3))
    s = d.solid
    s.tube("body", "gun_steel", (0.0, 0.6), -7.0, 13.0, 2.0, 2.0, 16)
    s.box("body", "gun_steel", (-0.5, 2.4, -6.0), (0.5, 2.9, 12.0))  # the sight rail
    s.box("body", "gun_steel", (-0.8, 2.6, -6.0), (0.8, 3.2, -4.0))
    s.tube("body", "gun_steel", (-5.0, 3.6), -1.2, 1.2, 1.0, 1.0, 12, axis="x")  # the rear sight's drum
    s.box("body", "gun_black", (1.7, 0.4, 2.0), (2.15, 1.6, 6.0))  # the ejection port
    s.prism("body", "gun_tan", [(-2.1, -1.8), (2.1, -1.8), (2.4, -0.6), (2.4, 1.2), (1.6, 2.2), (-1.6, 2.2),
                                (-2.4, 1.2), (-2.4, -0.6)], 13.0, 18.5, axis="z")
    s.tube("body", "gun_steel", (0.0, 1.7), 13.0, 21.0, 0.55, 0.55, 10)  # the cocking tube
    s.tube("body", "gun_steel", (0.0, 0.0), 13.0, 23.5, 0.75, 0.75, 12, caps=(True, False))
    s.tube("body", "gun_steel", (0.0, 0.0), 18.5, 21.0, 1.1, 1.1, 12)  # the front sight's base
    for x0, x1 in ((-1.1, -0.8), (0.8, 1.1)):  # its hood
        s.box("body", "gun_steel", (x0, 1.0, 19.0), (x1, 4.0, 20.5))
    s.box("body", "gun_steel", (-0.2, 1.0, 19.5), (0.2, 3.2, 20.0))
    s.tube("body", "gun_steel", (0.0, 0.0), 23.5, 25.5, 0.95, 0.95, 12, caps=(True, False))  # flash hider
    d.bore("body", "gun_steel", 25.5, 0.95, 0.4, 12, 1.0)
    s.box("zamek", "gun_black", (-2.0, 1.4, 19.5), (-0.5, 2.0, 20.3))  # the cocking handle
    s.prism("body", "gun_tan", [(-6.0, -1.0), (6.5, -1.0), (6.5, -2.6), (3.5, -3.2), (-6.0, -3.2)], -1.5, 1.5)
    s.prism("body", "gun_tan", [(-1.5, -2.6), (1.2, -2.6), (-0.6, -10.5), (-3.8, -10.5), (-4.2, -9.5)], -1.2, 1.2)
    trigger_group(s, "gun_tan", -0.5, -3.2, 4.5, 2.6)
    s.box("body", "gun_steel", (-1.2, -3.8, 3.6), (1.2, -1.0, 7.0))  # the magazine well
    s.prism("magazynek", "gun_steel", [(4.0, -2.4), (6.6, -2.4), (9.6, -13.5), (6.8, -14.0)], -0.85, 0.85)
    s.prism("body", "gun_tan", [(-7.0, 2.3), (-7.0, -2.0), (-12.0, -2.6), (-19.0, -4.6), (-20.0, -4.6),
                                (-20.0, 3.2), (-19.0, 3.2), (-12.0, 2.6)], -1.3, 1.3)
    s.box("body", "gun_black", (-1.5, -5.0, -20.8), (1.5, 3.6, -20.0))  # the butt plate
    s.box("body", "gun_black", (2.4, -1.0, 14.5), (3.2, 0.4, 17.8))  # the laser module
    s.tube("body", "gun_red", (2.8, -0.3), 17.8, 18.2, 0.35, 0.35, 8)
    d.laser = (2.8, -0.3, 18.2)
    d.port = (2.2, 1.0, 4.0)
    return d


def shotgun():
    """A pump shotgun: blued barrel with its rib and bead over the magazine
    tube, the wooden fore-end (the pump, it slides back on a shot), the
    receiver, the wooden stock; the "magazine" is the shell at the loading
    port."""
    d = Design((0.0, -1.2, 17.0), (0.0, -3.4, 4.0))
    s = d.solid
    s.tube("body", "gun_blued", (0.0, 0.0), 8.0, 44.0, 0.85, 0.85, 14, caps=(True, False))
    d.bore("body", "gun_blued", 44.0, 0.85, 0.5, 14, 1.0)
    s.box("body", "gun_blued", (-0.3, 0.8, 9.0), (0.3, 1.1, 43.0))  # the rib
    s.box("body", "gun_brass", (-0.2, 1.1, 42.6), (0.2, 1.45, 43.0))  # the bead
    s.tube("body", "gun_blued", (0.0, -1.95), 8.0, 36.0, 0.8, 0.8, 12)
    s.tube("body", "gun_steel", (0.0, -1.95), 36.0, 37.2, 0.85, 0.85, 12)  # the magazine cap
    s.box("body", "gun_blued", (-0.5, -1.9, 34.0), (0.5, 0.0, 35.0))  # the barrel clamp
    s.tube("zamek", "gun_wood", (0.0, -1.2), 12.0, 13.0, 1.5, 1.9, 16, caps=(True, False))
    s.tube("zamek", "gun_wood", (0.0, -1.2), 13.0, 21.0, 1.9, 1.9, 16, caps=(False, False))
    s.tube("zamek", "gun_wood", (0.0, -1.2), 21.0, 22.0, 1.9, 1.5, 16, caps=(False, True))
    s.prism("body", "gun_blued", [(-4.0, 0.8), (-2.5, 1.6), (8.0, 1.5), (8.0, -3.0), (3.0, -3.0), (-4.0, -2.2)],
            -1.4, 1.4)
    s.box("body", "gun_black", (1.38, -0.8, 0.5), (1.5, 0.8, 5.0))  # the ejection port
    trigger_group(s, "gun_blued", -1.8, -3.0, 4.0, 2.4)
    s.prism("body", "gun_wood", [(-4.0, 0.8), (-4.0, -2.2), (-7.5, -3.6), (-11.0, -5.2), (-24.0, -6.6),
                                 (-24.0, 1.0), (-11.0, 0.6)], -1.5, 1.5)
    s.box("body", "gun_black", (-1.7, -7.0, -25.0), (1.7, 1.4, -24.0))  # the recoil pad
    s.tube("magazynek", "gun_red", (0.0, -3.4), 2.0, 6.0, 0.7, 0.7, 12)
    s.tube("magazynek", "gun_brass", (0.0, -3.4), 1.5, 2.0, 0.75, 0.75, 12)
    d.laser = (1.0, -1.95, 30.0)
    d.port = (1.6, 0.0, 2.8)
    return d


def rlauncher():
    """A shoulder-fired launcher: the olive tube with its wooden heat guard
    and bands, the flared steel venturi behind, two pistol grips, the iron
    sights and an optical sight on the left; the rocket (the "magazine")
    waits in the tube's mouth."""
    d = Design((0.0, -5.0, -3.0), (0.0, 0.0, 25.0))
    s = d.solid
    s.tube("body", "gun_olive", (0.0, 0.0), -26.0, 30.0, 2.4, 2.4, 16, caps=(False, False))
    s.tube("body", "gun_black", (0.0, 0.0), -26.0, 30.0, 2.0, 2.0, 16, caps=(False, False), inside=True)
    s.tube("body", "gun_steel", (0.0, 0.0), -34.0, -26.0, 3.0, 2.4, 16, caps=(False, False))
    s.tube("body", "gun_black", (0.0, 0.0), -34.0, -26.0, 2.6, 2.0, 16, caps=(False, False), inside=True)
    s.annulus("body", "gun_steel", (0.0, 0.0), -34.0, 3.0, 2.6, 16, -1.0)
    s.annulus("body", "gun_olive", (0.0, 0.0), 30.0, 2.4, 2.0, 16, 1.0)
    d.muzzle = (0.0, 0.0, 30.0)
    s.tube("body", "gun_wood", (0.0, 0.0), -6.0, 8.0, 2.75, 2.75, 16)  # the heat guard
    for z in (14.0, 24.0):
        s.tube("body", "gun_steel", (0.0, 0.0), z, z + 1.2, 2.55, 2.55, 16)
    s.prism("body", "gun_black", [(2.0, -2.2), (4.6, -2.2), (3.8, -9.5), (1.6, -9.5)], -1.0, 1.0)
    s.prism("body", "gun_black", [(-4.0, -2.2), (-1.4, -2.2), (-2.6, -9.5), (-5.0, -9.5)], -1.0, 1.0)
    trigger_group(s, "gun_steel", -1.4, -2.2, 3.2, 2.2)
    s.box("body", "gun_steel", (-0.8, 2.2, 19.5), (0.8, 2.8, 21.0))  # the front sight
    s.box("body", "gun_steel", (-0.25, 2.3, 20.0), (0.25, 4.2, 20.6))
    s.box("body", "gun_steel", (-0.8, 2.3, -8.0), (0.8, 3.8, -7.2))  # the rear sight
    s.box("body", "gun_steel", (-3.0, 1.4, -7.0), (-2.2, 2.4, -4.0))  # the optical sight's mount
    s.box("body", "gun_olive", (-4.6, 1.0, -8.0), (-3.0, 3.6, -2.0))
    s.tube("body", "gun_black", (-3.8, 2.8), -10.0, -8.0, 0.7, 0.7, 10)
    # The firing mechanism's cocking lever behind the rear grip.
    s.box("zamek", "gun_steel", (-0.3, -5.6, -4.4), (0.3, -2.2, -3.8))
    s.tube("magazynek", "gun_olive", (0.0, 0.0), 22.0, 29.0, 1.9, 0.5, 12, caps=(True, True))
    s.tube("magazynek", "gun_steel", (0.0, 0.0), 29.0, 29.5, 0.5, 0.2, 8, caps=(False, True))
    d.laser = (2.4, 0.0, 22.0)
    d.port = (0.0, 0.0, -34.0)
    return d


def sniper():
    """A marksman's rifle: the long barrel with its flash hider and gas
    tube, the wooden handguard with vents, the steel receiver, a curved
    magazine, the wooden stock with its grip, a scope on its mount."""
    d = Design((2.0, 0.6, 10.6), (0.0, -2.2, 6.25))
    s = d.solid
    s.tube("body", "gun_steel", (0.0, 0.0), 18.0, 58.0, 0.7, 0.7, 12, caps=(True, False))
    s.tube("body", "gun_steel", (0.0, 0.0), 58.0, 62.0, 0.95, 0.95, 12, caps=(True, False))
    d.bore("body", "gun_steel", 62.0, 0.95, 0.45, 12, 1.0)
    s.tube("body", "gun_steel", (0.0, 1.4), 18.0, 36.0, 0.5, 0.5, 10)  # the gas tube
    s.prism("body", "gun_wood", [(-1.8, -1.5), (1.8, -1.5), (2.1, -0.3), (2.1, 1.4), (1.3, 2.3), (-1.3, 2.3),
                                 (-2.1, 1.4), (-2.1, -0.3)], 18.0, 32.0, axis="z")
    for k in range(3):  # the handguard's vents
        z = 21.0 + 3.5 * k
        for x0, x1 in ((-2.2, -2.05), (2.05, 2.2)):
            s.box("body", "gun_black", (x0, 0.0, z), (x1, 0.9, z + 2.0))
    s.prism("body", "gun_steel", [(-1.5, -2.2), (1.5, -2.2), (1.5, 1.6), (1.0, 2.4), (-1.0, 2.4), (-1.5, 1.6)],
            -8.0, 18.0, axis="z")
    s.box("zamek", "gun_steel", (1.5, 0.3, 10.0), (2.6, 0.9, 11.2))  # the charging handle
    s.box("body", "gun_black", (1.45, 0.2, 4.0), (1.6, 1.4, 9.0))  # the ejection port
    s.prism("magazynek", "gun_steel", [(4.0, -2.2), (8.5, -2.2), (9.8, -10.5), (5.2, -10.9)], -0.9, 0.9)
    trigger_group(s, "gun_steel", -1.5, -2.2, 4.5, 2.4)
    s.prism("body", "gun_wood", [(-8.0, 1.8), (-8.0, -2.2), (-3.5, -2.2), (-4.2, -9.0), (-7.2, -9.0),
                                 (-8.8, -4.4), (-13.0, -4.0), (-28.0, -7.0), (-28.0, 1.8), (-16.0, 2.4)], -1.4, 1.4)
    s.box("body", "gun_black", (-1.6, -7.4, -28.8), (1.6, 2.2, -28.0))  # the butt plate
    s.box("body", "gun_steel", (-1.0, 2.4, -2.0), (1.0, 4.3, 9.0))  # the scope's mount
    s.tube("body", "gun_black", (0.0, 5.2), -4.0, 10.0, 1.0, 1.0, 16, caps=(False, False))
    s.tube("body", "gun_black", (0.0, 5.2), 10.0, 16.0, 1.0, 1.6, 16, caps=(False, False))
    s.tube("body", "gun_black", (0.0, 5.2), 16.0, 19.0, 1.6, 1.6, 16, caps=(False, True))
    s.tube("body", "gun_black", (0.0, 5.2), -7.0, -4.0, 1.5, 1.0, 16, caps=(False, False))
    s.tube("body", "gun_black", (0.0, 5.2), -8.0, -7.0, 1.5, 1.5, 16, caps=(True, False))
    s.tube("body", "gun_black", (0.0, 4.0), 6.0, 7.2, 0.6, 0.6, 10, axis="y")  # the turrets
    s.tube("body", "gun_black", (4.0, 5.2), 0.9, 2.0, 0.6, 0.6, 10, axis="x")
    d.laser = (1.5, -1.5, 30.0)
    d.port = (1.6, 0.8, 6.5)
    return d


def glauncher():
    """A break-action grenade launcher: the wide steel barrel, the receiver
    with its raised leaf sight, the wooden fore-end and stock with its
    grip; the "magazine" is the shell in the breech."""
    d = Design((0.0, 2.0, -2.0), (0.0, 0.0, 3.0))
    s = d.solid
    s.tube("body", "gun_steel", (0.0, 0.0), 2.0, 30.0, 2.1, 2.1, 16, caps=(True, False))
    d.bore("body", "gun_steel", 30.0, 2.1, 1.7, 16, 5.0)
    s.prism("body", "gun_steel", [(-6.0, 1.6), (2.5, 2.1), (2.5, -2.2), (-6.0, -2.2)], -1.8, 1.8)
    s.prism("body", "gun_wood", [(-1.9, -0.5), (1.9, -0.5), (1.6, -3.0), (-1.6, -3.0)], 4.0, 20.0, axis="z")
    s.box("body", "gun_steel", (-1.0, 2.0, 0.0), (1.0, 2.4, 2.0))  # the leaf sight
    for x0, x1 in ((-1.0, -0.7), (0.7, 1.0)):
        s.box("body", "gun_steel", (x0, 2.4, 0.8), (x1, 5.5, 1.2))
    s.box("body", "gun_steel", (-1.0, 5.2, 0.8), (1.0, 5.5, 1.2))
    s.box("body", "gun_steel", (-0.2, 2.0, 27.0), (0.2, 3.0, 28.0))  # the front blade
    s.box("zamek", "gun_steel", (-0.3, 1.6, -3.0), (0.3, 2.6, -1.0))  # the barrel latch
    trigger_group(s, "gun_steel", -4.5, -2.2, 4.0, 2.0)
    s.prism("body", "gun_wood", [(-6.0, 1.6), (-6.0, -2.2), (-5.4, -7.0), (-8.2, -7.4), (-9.0, -4.6), (-20.0, -5.6),
                                 (-20.0, 2.0), (-10.0, 1.2)], -1.6, 1.6)
    s.box("body", "gun_black", (-1.8, -6.0, -21.0), (1.8, 2.4, -20.0))  # the butt pad
    s.tube("magazynek", "gun_brass", (0.0, 0.0), 2.5, 5.0, 1.65, 1.65, 12)
    s.tube("magazynek", "gun_olive", (0.0, 0.0), 5.0, 8.0, 1.6, 1.0, 12)
    d.laser = (2.1, 0.0, 20.0)
    d.port = (0.0, 0.0, 2.0)
    return d


DESIGNS = {"Glock": glock, "MP": mp, "Shotgun": shotgun, "rlauncher": rlauncher, "Sniper": sniper,
           "GLauncher": glauncher}


# ---- the small props -------------------------------------------------------------
# Built at their size in the world, on their base at y = 0; their pickups
# are these solids as they stand.


def grenade():
    """The hand grenade lying in the world and thrown: a round olive body 6
    across, the steel fuse over it, the spoon down its side and the pin's
    ring; 8 high."""
    s = solids.Solid(SPAN)
    body = [(0.0, 0.0)] + [(3.0 * math.sin(math.pi * k / 8), 3.0 - 3.0 * math.cos(math.pi * k / 8))
                           for k in range(1, 8)] + [(0.9, 5.9)]
    s.lathe("body", "gun_olive", (0.0, 0.0), body, 12)
    s.lathe("body", "gun_steel", (0.0, 0.0), [(0.9, 5.8), (0.9, 7.0), (0.7, 7.4), (0.45, 8.0)], 10)
    # The spoon: over the fuse's top and down the body's side.
    s.prism("body", "gun_steel", [(0.2, 7.6), (0.2, 7.9), (1.3, 7.3), (2.75, 4.6), (2.7, 3.6), (2.45, 4.2),
                                  (1.1, 7.0)], -0.45, 0.45, axis="x")
    s.tube("body", "gun_brass", (0.0, 7.2), -1.9, -0.9, 0.55, 0.55, 8, axis="x")  # the pin's ring
    return s


def ammo_box():
    """A steel ammunition can 24 wide, 48 long and 12 high: the olive body
    with its lid and rim, the latch at one end, the folded handle on
    top."""
    s = solids.Solid(16.0)
    s.box("body", "gun_olive", (-11.5, 0.0, -23.5), (11.5, 9.5, 23.5))
    s.box("body", "gun_olive", (-12.0, 9.5, -24.0), (12.0, 11.0, 24.0))  # the lid
    s.box("body", "gun_olive", (-11.0, 11.0, -23.0), (11.0, 11.4, 23.0))
    for z in (-20.0, 0.0, 20.0):  # ribs pressed into the sides
        s.box("body", "gun_olive", (-11.8, 1.5, z - 1.0), (11.8, 8.0, z + 1.0))
    s.box("body", "gun_steel", (-3.0, 5.0, 23.5), (3.0, 11.2, 24.6))  # the latch
    s.tube("body", "gun_steel", (-9.0, 11.4), -4.0, 4.0, 0.5, 0.5, 8, axis="z")  # the handle's pivots
    s.tube("body", "gun_steel", (9.0, 11.4), -4.0, 4.0, 0.5, 0.5, 8, axis="z")
    s.box("body", "gun_black", (-9.0, 11.4, -1.2), (9.0, 12.0, 1.2))  # the handle
    s.box("body", "gun_brass", (-11.85, 3.0, -10.0), (-11.6, 7.0, 10.0))  # the stencilled band
    return s


def painkiller():
    """A white first-aid case 10 wide, 20 long and 6 high, its corners
    rounded, a red cross on the lid and its clasp at the front."""
    s = solids.Solid(8.0)
    corner = [(4.2 + 0.8 * math.cos(a), 9.2 + 0.8 * math.sin(a)) for a in
              (0.0, math.pi / 4, math.pi / 2)]
    outline = corner + [(-x, y) for x, y in reversed(corner)] + [(-x, -y) for x, y in corner] + \
        [(x, -y) for x, y in reversed(corner)]
    s.prism("body", "gun_white", outline, 0.0, 5.4, axis="y")
    s.prism("body", "gun_white", [(x * 0.96, z * 0.97) for x, z in outline], 5.4, 6.0, axis="y")  # the lid
    s.box("body", "gun_red", (-0.8, 6.0, -4.0), (0.8, 6.15, 4.0))  # the cross
    s.box("body", "gun_red", (-3.2, 6.0, -1.0), (3.2, 6.15, 1.0))
    s.box("body", "gun_black", (-1.5, 3.6, 9.9), (1.5, 5.6, 10.3))  # the clasp
    return s


def knife(bone, fist):
    """The knife in the fist: its grip through the fist, the guard and the
    clip-pointed blade, from the fist's middle `fist` (y, z) along +z."""
    s = solids.Solid(SPAN)
    y, z = fist
    s.tube(bone, "gun_black", (0.0, y), z - 4.5, z + 5.0, 1.2, 1.2, 10)  # the grip, its end in the fist
    s.box(bone, "gun_steel", (-0.6, y - 2.5, z + 5.0), (0.6, y + 3.5, z + 6.0))  # the guard
    s.prism(bone, "gun_steel", [(z + 6.0, y - 1.8), (z + 36.0, y - 1.6), (z + 42.0, y - 0.8), (z + 45.0, y + 1.0),
                                (z + 39.0, y + 2.2), (z + 32.0, y + 3.0), (z + 6.0, y + 3.0)], -0.35, 0.35)
    return s
