#!/usr/bin/env python3
"""Writes the test character, a skinned person with everything the
skinned-mesh code reads of a character model:

    models/manekin/manekin.x           text .x, Y up, facing +z, its right side
                                       (R_ bones, P_ particles) at +x, in the
                                       T-pose: frames Scene_Root > Bip01 (the 54
                                       biped bones, two face bones under the
                                       head's end bone) and Body (the one
                                       skinned mesh: one closed surface of
                                       head with a face, neck, trunk, arms,
                                       hands, legs and feet; normals,
                                       texture coordinates, two
                                       materials, XSkinMeshHeader, a
                                       SkinWeights per weighted bone)
    models/manekin/manekin_lowpoly.x   binary .x: the same frames in the same
                                       order, the body's cage (a quarter of
                                       the triangles)
    models/manekin/manekin.tga         body texture: a cell per part (jacket,
                                       each sleeve ending at the hand, each
                                       trouser leg, each boot) in an outfit
                                       of the material library's cloth,
                                       leather and skin (the officer's)
    models/manekin/manekin_glowa.tga   head texture: skin, the face, the hair
    models/manekin/manekin_a.tga .. manekin_c.tga
                                       the civilian's, the worker's and the
                                       guard's outfits (texture substitutes)
    models/manekin/*_normal.tga        each texture's normal map
    models/manekin/regions/*.rgn       the body textures and normal maps
                                       painted one colour per region (arms,
                                       legs, torso), which the tests that
                                       run the game put on
    models/manekin/animations/*.bin    stoi_DEFAULT (idle), idzie (walk),
                                       biegnie_2 (run), umiera (death fall),
                                       celuje (right arm raised), glowa_gada
                                       (jaw), the behaviour's walks, runs, hit
                                       reactions, peeks, throws, look-arounds,
                                       idles and head animations
                                       (BEHAVIOUR_ANIMATIONS), the intro's
                                       (INTRO_ANIMATIONS), and
                                       animations_desc.txt
    models/manekin/sockets.txt         "weapon" on the right hand, "hat" on the
                                       head's end bone, "oczy" at the eyes
                                       looking forward, "granat" in the right
                                       hand
    models/manekin/collisions.txt      hit zones: capsules and spheres over the
                                       body and one mesh element (the mess tin)
    models/manekin/death/              the ragdoll: particles.txt,
                                       distance_constraints.txt,
                                       selfcollision_constraints.txt
    models/common/machanie.bin         a wave of the right arm, and
    models/common/machanie.txt         its standard_params line
    prefabs/manekin/menazka.x          the mess tin's hit-zone mesh (a small box
                                       centred on its origin)

Joints sit where the ragdoll's bone write-back puts them, so a bind pose
placed as particles and written back returns every bone home (the head's end
bone excepted, which the write-back puts 2.4 in front). Every bone has an
identity rotation in the bind pose: a frame's matrix is the translation from
its parent. An animation keys every bone (a bone without a track would take
the identity); a bone whose pose does not change has one key of each kind.

The texture descriptions and substitutes are written by gen_textures.py,
which takes TEXTURE_DESCRIPTIONS and SUBSTITUTE_LINES from here. The .bin
writer (animation_bin) is for other generators to import.

Nothing is written unless every check passes (check_all). Run from anywhere;
an optional argument names the data directory to write into (the repository's
data/ by default).
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_meshes as xw  # noqa: E402  (the .x writer)
import gen_textures as tex  # noqa: E402  (the TGA writer)
import materials  # noqa: E402  (cloth, leather and skin)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# ---- vectors -------------------------------------------------------------------


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def mul(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def length(a):
    return math.sqrt(dot(a, a))


def unit(a):
    n = length(a)
    return a if n == 0 else mul(a, 1.0 / n)


def mean(points):
    return mul(
        (sum(p[0] for p in points), sum(p[1] for p in points), sum(p[2] for p in points)), 1.0 / len(points))


def rotation_axis(axis, angle):
    """3 x 3 rotation, row-vector convention (v' = v M), as the engine builds it."""
    x, y, z = unit(axis)
    s, c = math.sin(angle), math.cos(angle)
    d = 1.0 - c
    return ((d * x * x + c, d * x * y + s * z, d * x * z - s * y),
            (d * y * x - s * z, d * y * y + c, d * y * z + s * x),
            (d * z * x + s * y, d * z * y - s * x, d * z * z + c))


def transform(v, m):
    return (v[0] * m[0][0] + v[1] * m[1][0] + v[2] * m[2][0], v[0] * m[0][1] + v[1] * m[1][1] + v[2] * m[2][1],
            v[0] * m[0][2] + v[1] * m[1][2] + v[2] * m[2][2])


def perpendicular(v):
    """A vector perpendicular to v: two components |v|, the largest one solved."""
    n = length(v)
    ax, ay, az = abs(v[0]), abs(v[1]), abs(v[2])
    if ay >= ax and ay >= az:
        return (0.0, 0.0, 0.0) if ay == 0 else (n, -(n * v[0] + n * v[2]) / v[1], n)
    if ax >= az:
        return (-(n * v[2] + n * v[1]) / v[0], n, n)
    return (n, n, -(n * v[0] + n * v[1]) / v[2])


def rotation_between(a, b):
    """The rotation turning a's direction onto b's: (matrix, axis, angle)."""
    axis = cross(a, b)
    la, lb = length(a), length(b)
    an = (1.0, 0.0, 0.0) if la <= 0.001 else mul(a, 1.0 / la)
    bn = (0.0, 0.0, 1.0) if lb <= 0.001 else mul(b, 1.0 / lb)
    angle = math.acos(max(-1.0, min(1.0, dot(an, bn))))
    if length(axis) < 0.01 or length(sub(an, bn)) < 0.1:
        axis = perpendicular(an)
    return rotation_axis(axis, angle), axis, angle


def quat_axis(axis, degrees):
    """Quaternion (x, y, z, w) that turns by the angle about the axis as
    D3DXQuaternionRotationAxis does (about z, +x goes towards +y)."""
    x, y, z = unit(axis)
    h = math.radians(degrees) / 2
    s = math.sin(h)
    return (x * s, y * s, z * s, math.cos(h))


def quat_then(q1, q2):
    """q1 first, then q2 (D3DXQuaternionMultiply(q1, q2))."""
    x1, y1, z1, w1 = q2
    x2, y2, z2, w2 = q1
    return (w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2, w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2,
            w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2, w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2)


IDENTITY_Q = (0.0, 0.0, 0.0, 1.0)

# ---- skeleton ------------------------------------------------------------------

# (name, parent, world position in the T-pose), children in file order. Each
# bone's aim child (its first child's next sibling, when there is one) is the
# one that continues the chain: Pelvis > Spine, Neck > Head, UpperArm >
# Forearm, Hand > the middle finger.


def side_bones(s, x):
    """The bones of one side (s "L" or "R", x = -1 or +1)."""
    b = "Bip01_%s_" % s
    bones = [
        (b + "Clavicle", "Bip01_Neck", (3.2 * x, 135.0, 0.0)),
        (b + "UpperArm", b + "Clavicle", (20.0 * x, 135.0, 0.0)),
        (b + "ForeTwist", b + "UpperArm", (49.5 * x, 135.0, 0.0)),
        (b + "ForeTwist1", b + "ForeTwist", (67.0 * x, 135.0, 0.0)),
        (b + "Forearm", b + "UpperArm", (47.0 * x, 135.0, 0.0)),
        (b + "Hand", b + "Forearm", (72.0 * x, 135.0, 0.0)),
    ]
    # Thumb forward, two fingers side by side.
    for finger, base, step in ((0, (75.0, 134.0, 3.0), (2.5, -0.5, 1.5)), (1, (80.0, 135.0, 1.5), (3.0, 0.0, 0.0)),
                               (2, (80.0, 135.0, -1.5), (3.0, 0.0, 0.0))):
        parent = b + "Hand"
        for k, suffix in enumerate(("", "1", "2", "Nub")):
            name = "%sFinger%d%s" % (b, finger, suffix)
            p = add(base, mul(step, k))
            bones.append((name, parent, (p[0] * x, p[1], p[2])))
            parent = name
    return bones


def leg_bones(s, x):
    b = "Bip01_%s_" % s
    return [
        (b + "Thigh", "Bip01_Pelvis", (7.0 * x, 90.0, 0.0)),
        (b + "Calf", b + "Thigh", (7.0 * x, 50.0, 1.0)),
        (b + "Foot", b + "Calf", (7.0 * x, 10.0, 0.0)),
        (b + "Toe0", b + "Foot", (7.0 * x, 3.0, 11.0)),
        (b + "Toe0Nub", b + "Toe0", (7.0 * x, 3.0, 18.0)),
    ]


def skeleton():
    bones = [
        ("Scene_Root", None, (0.0, 0.0, 0.0)),
        ("Bip01", "Scene_Root", (0.0, 90.0, 0.0)),
        ("Bip01_Pelvis", "Bip01", (0.0, 90.0, 0.0)),
    ]
    bones += leg_bones("L", -1)[:1]
    bones += [
        ("Bip01_Spine", "Bip01_Pelvis", (0.0, 96.75, 0.0)),
        ("Bip01_Spine1", "Bip01_Spine", (0.0, 103.95, 0.0)),
        ("Bip01_Spine2", "Bip01_Spine1", (0.0, 117.9, 0.0)),
        ("Bip01_Neck", "Bip01_Spine2", (0.0, 138.22, 0.0)),
    ]
    left_arm, right_arm = side_bones("L", -1), side_bones("R", 1)
    bones += left_arm[:1]
    bones += [
        ("Bip01_Head", "Bip01_Neck", (0.0, 142.8, 0.0)),
        ("Bip01_HeadNub", "Bip01_Head", (0.0, 160.0, 0.0)),
        ("Bone_szczeka", "Bip01_HeadNub", (0.0, 150.0, 2.0)),
        ("Bone_brwi", "Bip01_HeadNub", (0.0, 157.0, 9.0)),
    ]
    bones += right_arm[:1]
    bones += left_arm[1:] + right_arm[1:]
    bones += leg_bones("R", 1)[:1]
    bones += leg_bones("L", -1)[1:] + leg_bones("R", 1)[1:]
    bones.append(("Body", "Scene_Root", (0.0, 0.0, 0.0)))
    return order_as_file(bones)


def order_as_file(bones):
    """Depth-first in the order each parent lists its children."""
    children = {}
    for name, parent, _ in bones:
        children.setdefault(parent, []).append(name)
    by_name = {b[0]: b for b in bones}
    out = []

    def walk(name):
        out.append(by_name[name])
        for c in children.get(name, []):
            walk(c)

    walk("Scene_Root")
    return out


BONES = skeleton()
POSITION = {n: p for n, _, p in BONES}
PARENT = {n: par for n, par, _ in BONES}


def children_of(name):
    return [n for n, par, _ in BONES if par == name]


def bind_translation(name):
    parent = PARENT[name]
    return POSITION[name] if parent is None else sub(POSITION[name], POSITION[parent])


BIPED_NAMES = [
    "Bip01", "Bip01_Pelvis", "Bip01_Spine", "Bip01_Spine1", "Bip01_Spine2", "Bip01_L_Thigh", "Bip01_R_Thigh",
    "Bip01_R_Calf", "Bip01_R_Foot", "Bip01_R_Toe0", "Bip01_R_Toe0Nub", "Bip01_L_Calf", "Bip01_L_Foot",
    "Bip01_L_Toe0", "Bip01_L_Toe0Nub", "Bip01_Neck", "Bip01_Head", "Bip01_HeadNub", "Bip01_L_Clavicle",
    "Bip01_R_Clavicle", "Bip01_R_UpperArm", "Bip01_R_Forearm", "Bip01_R_Hand", "Bip01_L_UpperArm",
    "Bip01_L_Forearm", "Bip01_L_Hand", "Bip01_L_ForeTwist", "Bip01_L_ForeTwist1", "Bip01_R_ForeTwist",
    "Bip01_R_ForeTwist1"
] + ["Bip01_%s_Finger%d%s" % (s, f, k) for s in "RL" for f in range(3) for k in ("", "1", "2", "Nub")]

RAGDOLL_BONES = [
    "Bip01", "Bip01_Pelvis", "Bip01_Spine", "Bip01_Spine1", "Bip01_L_Thigh", "Bip01_R_Thigh", "Bip01_R_Calf",
    "Bip01_R_Foot", "Bip01_R_Toe0", "Bip01_R_Toe0Nub", "Bip01_L_Calf", "Bip01_L_Foot", "Bip01_L_Toe0",
    "Bip01_L_Toe0Nub", "Bip01_Neck", "Bip01_Head", "Bip01_HeadNub", "Bip01_L_Clavicle", "Bip01_R_Clavicle",
    "Bip01_R_UpperArm", "Bip01_R_Forearm", "Bip01_R_Hand", "Bip01_L_UpperArm", "Bip01_L_Forearm", "Bip01_L_Hand",
    "Bip01_R_Finger0", "Bip01_L_Finger0"
]

# Bones that animations key: every frame whose bind matrix is not the identity
# and every other bone of the skeleton (the pelvis sits on Bip01), but not the
# scene root nor the mesh frame.
ANIMATED = [n for n, _, _ in BONES if n not in ("Scene_Root", "Body")]

# ---- mesh ----------------------------------------------------------------------

# Materials: 0 the body texture, 1 the head texture. The directory of a texture
# file name is stripped by the loader.
MATERIALS = ["maps\\manekin.tga", "maps\\manekin_glowa.tga"]

def quantise(weights):
    """(bone, weight) pairs, at most four, in thousandths summing to 1000."""
    weights = sorted([(w, b) for b, w in weights if w > 0], reverse=True)[:4]
    total = sum(w for w, _ in weights)
    parts = [[int(w / total * 1000), b, w / total * 1000 - int(w / total * 1000)] for w, b in weights]
    left = 1000 - sum(p[0] for p in parts)
    for p in sorted(parts, key=lambda p: -p[2])[:left]:
        p[0] += 1
    return tuple(sorted(((b, p) for p, b, _ in parts if p > 0), key=lambda e: (-e[1], e[0])))


def chain_weights(anchors, s, blend):
    """Weights at distance s along a chain of (bone, start distance) anchors:
    each bone owns its span, blending with its neighbour within blend of a joint."""
    i = 0
    while i + 1 < len(anchors) and s >= anchors[i + 1][1]:
        i += 1
    bone, start = anchors[i]
    if i > 0 and s - start < blend:
        t = 0.5 + (s - start) / (2 * blend)
        return [(bone, t), (anchors[i - 1][0], 1 - t)]
    if i + 1 < len(anchors) and anchors[i + 1][1] - s < blend:
        t = 0.5 + (anchors[i + 1][1] - s) / (2 * blend)
        return [(bone, t), (anchors[i + 1][0], 1 - t)]
    return [(bone, 1.0)]


def kernel_weights(anchors, s, reach):
    """Smooth weights over (bone, height) anchors: (1 - d / reach)^2."""
    return [(b, (1 - abs(s - h) / reach) ** 2) for b, h in anchors if abs(s - h) < reach]


# The body is one closed surface. A cage of polygons grows from the trunk by
# extruding rings along the limbs, the neck and the head, and small pushes
# make the thumbs, the nose and the ears; every cage vertex carries its skin
# weights, every face its part of the body. One Catmull-Clark step smooths it
# into the model; the cage itself, its vertices moved where that step puts
# them, is the low-poly twin. Closed by construction: every step replaces a
# face by faces that share its edges.


def blend(weights):
    """Weights, (bone, weight) pairs or a dict, as a dict summing to 1."""
    out = {}
    for b, w in (weights.items() if isinstance(weights, dict) else weights):
        out[b] = out.get(b, 0.0) + w
    total = sum(out.values())
    return {b: w / total for b, w in out.items()}


def weighted_sum(terms):
    """sum of coefficient x weights over (dict, coefficient) terms."""
    out = {}
    for weights, k in terms:
        for b, w in weights.items():
            out[b] = out.get(b, 0.0) + w * k
    return out


class Cage:
    def __init__(self):
        self.points, self.weights, self.faces, self.parts = [], [], [], []

    def vertex(self, p, weights):
        self.points.append(p)
        self.weights.append(blend(weights))
        return len(self.points) - 1

    def face(self, ids, part):
        self.faces.append(list(ids))
        self.parts.append(part)
        return len(self.faces) - 1


class Station:
    """A ring of the cage: its centre and axis, its half-widths along the
    ring's frame (u, and v towards +v and towards -v), the part its band
    belongs to and the weights of a point on it."""

    def __init__(self, centre, axis, ru, rv, part, weights, rv_back=None):
        self.centre, self.axis, self.ru, self.rv, self.part = centre, unit(axis), ru, rv, part
        self.weights, self.rv_back = weights, rv if rv_back is None else rv_back


def grow(cage, face, stations, u, twist=0.0):
    """Extrudes a face through the stations: a ring per station, the bands
    between them; the last ring closes the face again. The first ring's frame
    has u across its axis (the frames of the next follow the axis as it
    turns); its vertices stand at even angles in the face's order, turned to
    fit the face's own vertices (and by twist). Returns the rings and each
    band's faces."""
    ids = cage.faces[face]
    n = len(ids)
    axis = stations[0].axis
    uu = unit(sub(u, mul(axis, dot(u, axis))))
    vv = cross(axis, uu)
    centre = mean([cage.points[i] for i in ids])
    angles = [math.atan2(dot(d, vv), dot(d, uu)) for d in (sub(cage.points[i], centre) for i in ids)]
    turn = sum((angles[(k + 1) % n] - angles[k] + math.pi) % (2 * math.pi) - math.pi for k in range(n))
    sign = 1.0 if turn > 0 else -1.0
    step = [sign * 2 * math.pi * k / n for k in range(n)]
    off = math.atan2(sum(math.sin(a - s) for a, s in zip(angles, step)),
                     sum(math.cos(a - s) for a, s in zip(angles, step))) + twist
    rings, bands, previous = [], [], ids
    for st in stations:
        if dot(axis, st.axis) < 0.999999:
            turned = rotation_between(axis, st.axis)[0]
            uu = unit(transform(uu, turned))
            uu = unit(sub(uu, mul(st.axis, dot(uu, st.axis))))
            vv = cross(st.axis, uu)
            axis = st.axis
        ring = []
        for s in step:
            c, sn = math.cos(off + s), math.sin(off + s)
            p = add(st.centre, add(mul(uu, st.ru * c), mul(vv, (st.rv if sn >= 0 else st.rv_back) * sn)))
            ring.append(cage.vertex(p, st.weights(p)))
        bands.append([cage.face((previous[k], previous[(k + 1) % n], ring[(k + 1) % n], ring[k]), st.part)
                      for k in range(n)])
        rings.append(ring)
        previous = ring
    cage.faces[face] = list(previous)
    cage.parts[face] = stations[-1].part
    return rings, bands


def push(cage, face, offset, scale, part):
    """Extrudes a face by an offset, shrinking it about its centre; the new
    vertices keep the weights of those they come from."""
    ids = cage.faces[face]
    centre = mean([cage.points[i] for i in ids])
    new = [cage.vertex(add(add(centre, mul(sub(cage.points[i], centre), scale)), offset), cage.weights[i])
           for i in ids]
    n = len(ids)
    for k in range(n):
        cage.face((ids[k], ids[(k + 1) % n], new[(k + 1) % n], new[k]), part)
    cage.faces[face] = new
    cage.parts[face] = part
    return face


def facing(cage, faces, centre, direction):
    """The face among faces that looks most along direction from centre."""
    return max(faces, key=lambda f: dot(unit(sub(mean([cage.points[i] for i in cage.faces[f]]), centre)),
                                        direction))


def edge_faces(faces):
    out = {}
    for f, ids in enumerate(faces):
        for k in range(len(ids)):
            a, b = ids[k], ids[(k + 1) % len(ids)]
            out.setdefault((min(a, b), max(a, b)), []).append(f)
    return out


def orient(points, faces):
    """Turns every face the way its first neighbour is turned, then all of
    them outward (a positive volume)."""
    edges = edge_faces(faces)
    for e, fs in edges.items():
        require(len(fs) == 2, "the cage's edge %r has %d faces" % (e, len(fs)))
    faces = [list(f) for f in faces]
    done = [False] * len(faces)
    for seed in range(len(faces)):
        if done[seed]:
            continue
        done[seed], stack = True, [seed]
        while stack:
            f = stack.pop()
            ids = faces[f]
            for k in range(len(ids)):
                a, b = ids[k], ids[(k + 1) % len(ids)]
                g = [x for x in edges[(min(a, b), max(a, b))] if x != f][0]
                if done[g]:
                    continue
                other = faces[g]
                same = any(other[j] == a and other[(j + 1) % len(other)] == b for j in range(len(other)))
                if same:
                    other.reverse()
                done[g] = True
                stack.append(g)
    volume = 0.0
    for ids in faces:
        for k in range(1, len(ids) - 1):
            volume += dot(points[ids[0]], cross(points[ids[k]], points[ids[k + 1]]))
    return faces if volume > 0 else [list(reversed(f)) for f in faces]


def subdivide(points, weights, faces):
    """One Catmull-Clark step: (points, weights, quads, each quad's face);
    the first len(points) points are the old vertices moved."""
    n_v = len(points)
    face_points = [mean([points[i] for i in f]) for f in faces]
    face_weights = [weighted_sum([(weights[i], 1.0 / len(f)) for i in f]) for f in faces]
    edges = edge_faces(faces)
    edge_index, new_points, new_weights = {}, list(points), list(weights)
    around = [[] for _ in range(n_v)]
    for (a, b), (f, g) in sorted(edges.items()):
        edge_index[(a, b)] = len(new_points)
        new_points.append(mul(add(add(points[a], points[b]), add(face_points[f], face_points[g])), 0.25))
        new_weights.append(weighted_sum([(weights[a], 0.25), (weights[b], 0.25), (face_weights[f], 0.25),
                                         (face_weights[g], 0.25)]))
        around[a].append((b, f, g))
        around[b].append((a, f, g))
    adjacent = [[] for _ in range(n_v)]
    for f, ids in enumerate(faces):
        for i in ids:
            adjacent[i].append(f)
    for v in range(n_v):
        n = len(around[v])
        q = mean([face_points[f] for f in adjacent[v]])
        r = mean([mul(add(points[v], points[o]), 0.5) for o, _, _ in around[v]])
        new_points[v] = mul(add(add(q, mul(r, 2.0)), mul(points[v], n - 3.0)), 1.0 / n)
        qw = weighted_sum([(face_weights[f], 1.0 / len(adjacent[v])) for f in adjacent[v]])
        rw = weighted_sum([(weights[v], 0.5 / n)] * n + [(weights[o], 0.5 / n) for o, _, _ in around[v]])
        new_weights[v] = weighted_sum([(qw, 1.0 / n), (rw, 2.0 / n), (weights[v], (n - 3.0) / n)])
    quads, parents = [], []
    for f, ids in enumerate(faces):
        centre = len(new_points)
        new_points.append(face_points[f])
        new_weights.append(face_weights[f])
        m = len(ids)
        for k in range(m):
            a, b, z = ids[k], ids[(k + 1) % m], ids[k - 1]
            quads.append([a, edge_index[(min(a, b), max(a, b))], centre, edge_index[(min(a, z), max(a, z))]])
            parents.append(f)
    return new_points, new_weights, quads, parents


def triangles(points, faces):
    """Each polygon as triangles in its own turn: a quad split along its
    shorter diagonal, a larger one as a fan. (triangle, polygon) pairs."""
    out = []
    for f, ids in enumerate(faces):
        if len(ids) == 4:
            a, b, c, d = ids
            if length(sub(points[a], points[c])) <= length(sub(points[b], points[d])):
                out += [((a, b, c), f), ((a, c, d), f)]
            else:
                out += [((a, b, d), f), ((b, c, d), f)]
        else:
            out += [((ids[0], ids[k], ids[k + 1]), f) for k in range(1, len(ids) - 1)]
    return out


# ---- the body's shape ----------------------------------------------------------

SPINE = [("Bip01_Pelvis", 90.0), ("Bip01_Spine", 96.75), ("Bip01_Spine1", 103.95), ("Bip01_Spine2", 117.9),
         ("Bip01_Neck", 138.22)]

# The trunk's rings: (height, half width, depth to the front, depth to the back).
TRUNK = [(84, 13.5, 8.0, 8.0), (92, 15.0, 9.5, 10.5), (100, 13.5, 9.0, 8.5), (110, 14.5, 10.0, 9.0),
         (120, 16.0, 11.0, 10.0), (128, 17.0, 10.5, 9.5), (140, 15.5, 8.0, 8.0)]
ARM_BAND = 5  # the band of the trunk (128 to 140) the arms grow from

# Neck and head rings: (height, half width, depth to the front, depth to the
# back, centre forward).
NECK = [(143.0, 7.0, 6.0, 6.0, 0.0), (147.0, 5.5, 5.5, 5.0, 0.0)]
HEAD = [(148.5, 6.0, 8.0, 5.0, 0.5), (150.0, 7.2, 9.8, 7.5, 0.5), (152.5, 8.0, 10.3, 8.8, 0.5),
        (155.5, 8.3, 9.8, 9.5, 0.5), (158.5, 8.3, 9.8, 9.6, 0.5), (162.5, 7.3, 7.8, 8.6, 0.5),
        (166.5, 4.5, 4.6, 5.4, 0.5)]
NOSE_BAND, EAR_BAND, BROW_HEIGHT = 3, 3, 158.5
JAW = (144.0, 151.5)  # heights of the lower face the jaw moves

# Arm rings along the arm from the trunk: (distance out, half height, half
# depth); the hand is flat, palm down.
ARM = [(21.0, 6.8, 6.4), (28.0, 6.3, 5.9), (38.0, 5.6, 5.3), (47.0, 4.6, 4.5), (57.0, 4.8, 4.5),
       (71.0, 3.0, 3.2)]
HAND = [(75.0, 1.8, 4.0), (80.0, 1.6, 4.3), (86.0, 1.3, 4.0), (90.0, 1.0, 3.0)]
ARM_ANCHORS = [("Clavicle", 14.0), ("UpperArm", 20.0), ("Forearm", 47.0), ("Hand", 72.0)]

# Leg rings: (height, centre out from the middle, half width, half depth,
# centre forward), then the foot's: (centre, axis, half width, half height).
LEG = [(80.0, 9.0, 8.5, 9.0, 0.0), (65.0, 8.0, 7.4, 8.0, 0.3), (51.0, 7.0, 5.6, 5.8, 1.0),
       (42.0, 7.0, 6.0, 6.5, -0.5), (28.0, 7.0, 4.7, 5.0, 0.0), (10.0, 7.0, 3.4, 3.8, 0.0)]
FOOT = [((5.0, 1.5), (0.0, -1.0, 1.0), 3.8, 4.5), ((4.0, 7.0), (0.0, 0.0, 1.0), 4.3, 4.0),
        ((3.2, 13.0), (0.0, 0.0, 1.0), 4.2, 3.0), ((2.6, 19.0), (0.0, 0.0, 1.0), 3.5, 2.3)]


def trunk_weights(p):
    weights = kernel_weights(SPINE, p[1], 20.0)
    # The shoulders follow the collar bones.
    side = "R" if p[0] > 0 else "L"
    lift = max(0.0, min(1.0, (abs(p[0]) - 8.0) / 8.0)) * max(0.0, min(1.0, (p[1] - 124.0) / 12.0))
    return weights + [("Bip01_%s_Clavicle" % side, 1.5 * lift)] if lift > 0 else weights


def head_weights(p):
    weights = chain_weights([("Bip01_Neck", 0.0), ("Bip01_Head", 142.8)], p[1], 3.0)
    if JAW[0] <= p[1] <= JAW[1] and p[2] > 2.0:
        return [("Bone_szczeka", 0.7), ("Bip01_Head", 0.3)]
    if p[1] >= BROW_HEIGHT - 0.5 and p[1] <= BROW_HEIGHT + 0.5 and p[2] > 5.0:
        return [("Bone_brwi", 0.4), ("Bip01_Head", 0.6)]
    return weights


def build_cage():
    cage = Cage()
    rings = []
    for y, w, front, back in TRUNK:
        ring = []
        for i in range(12):
            t = 2 * math.pi * i / 12
            p = (w * math.cos(t), float(y), (front if math.sin(t) >= 0 else back) * math.sin(t))
            ring.append(cage.vertex(p, trunk_weights(p)))
        rings.append(ring)
    arm_roots = {}
    for k in range(len(rings) - 1):
        lo, hi = rings[k], rings[k + 1]
        # Vertex 0 looks along +x (the right side), 3 forward, 6 left, 9 back.
        if k == ARM_BAND:
            for side, (a, b, c) in (("R", (11, 0, 1)), ("L", (5, 6, 7))):
                arm_roots[side] = cage.face((lo[a], lo[b], lo[c], hi[c], hi[b], hi[a]), "torso")
            columns = [i for i in range(12) if i not in (11, 0, 5, 6)]
        else:
            columns = range(12)
        for i in columns:
            j = (i + 1) % 12
            cage.face((lo[i], lo[j], hi[j], hi[i]), "torso")
    bottom = rings[0]
    legs = {"R": cage.face([bottom[i % 12] for i in range(9, 16)], "torso"),
            "L": cage.face([bottom[i] for i in range(3, 10)], "torso")}
    top = cage.face(rings[-1], "torso")

    # Neck and head, the rings turned half a step so that a band faces
    # straight forward (the nose) and one to each side (the ears).
    # The first band, from the shoulders up, is the jacket's collar.
    neck = [Station((0.0, y, z), (0.0, 1.0, 0.0), w, f, "torso" if k == 0 else "head", head_weights, b)
            for k, (y, w, f, b, z) in enumerate(NECK)]
    head = [Station((0.0, y, z), (0.0, 1.0, 0.0), w, f, "head", head_weights, b) for y, w, f, b, z in HEAD]
    _, bands = grow(cage, top, neck + head, (1.0, 0.0, 0.0), math.pi / 12)
    face_band = bands[len(neck) + NOSE_BAND]
    centre = (0.0, HEAD[NOSE_BAND][0], 0.0)
    nose = facing(cage, face_band, centre, (0.0, 0.0, 1.0))
    push(cage, nose, (0.0, -0.5, 1.5), 0.6, "head")
    push(cage, nose, (0.0, -0.4, 0.4), 0.6, "head")
    for direction in ((1.0, 0.0, 0.0), (-1.0, 0.0, 0.0)):
        ear = facing(cage, bands[len(neck) + EAR_BAND], centre, direction)
        push(cage, ear, mul(direction, 1.4), 0.75, "head")

    for side, x in (("R", 1.0), ("L", -1.0)):
        b = "Bip01_%s_" % side
        anchors = [(b + name, at) for name, at in ARM_ANCHORS]

        def arm_weights(p, anchors=anchors):
            return chain_weights([(n, d - 14.0) for n, d in anchors], abs(p[0]) - 14.0, 3.0)

        def hand_weights(p, b=b):
            return [(b + "Hand", 1.0)]

        part = "arm_" + side
        stations = [Station((d * x, 135.0, 0.0), (x, 0.0, 0.0), h, w, part, arm_weights) for d, h, w in ARM]
        stations += [Station((d * x, 134.6, 0.0), (x, 0.0, 0.0), h, w, part, hand_weights) for d, h, w in HAND]
        _, bands = grow(cage, arm_roots[side], stations, (0.0, 1.0, 0.0))
        # The thumb grows forward from the side of the palm.
        palm = (75.0 * x, 134.6, 0.0)
        thumb = facing(cage, bands[len(ARM)], palm, (0.0, 0.0, 1.0))
        push(cage, thumb, (1.2 * x, -0.6, 2.2), 0.8, part)
        push(cage, thumb, (2.2 * x, -0.4, 1.6), 0.75, part)
        push(cage, thumb, (1.8 * x, -0.2, 0.8), 0.6, part)

        thigh = length(sub(POSITION[b + "Calf"], POSITION[b + "Thigh"]))

        def leg_weights(p, b=b, thigh=thigh):
            return chain_weights([("Bip01_Pelvis", 0.0), (b + "Thigh", 4.0), (b + "Calf", thigh)], 88.0 - p[1],
                                 4.0)

        def foot_weights(p, b=b):
            return chain_weights([(b + "Calf", -10.0), (b + "Foot", -2.0), (b + "Toe0", 11.0)], p[2], 2.0)

        stations = [Station((out * x, y, z), (0.0, -1.0, 0.0), w, d, "leg_" + side, leg_weights)
                    for y, out, w, d, z in LEG]
        stations += [Station((7.0 * x, y, z), axis, w, h, "foot_" + side, foot_weights)
                     for (y, z), axis, w, h in FOOT]
        grow(cage, legs[side], stations, (x, 0.0, 0.0))
    faces = orient(cage.points, cage.faces)
    return cage.points, cage.weights, faces, cage.parts


# Texture space of each part: (material, cell (u0, v0, u1, v1), origin, along
# and its length, the direction the texture's middle faces, the one a quarter
# turn on); the seam lies opposite the middle.
PARTS = {
    "torso": (0, (0.0, 0.0, 0.25, 0.5), (0.0, 82.0, 0.0), (0.0, 1.0, 0.0), 60.0, (0.0, 0.0, 1.0), (1.0, 0.0, 0.0)),
    "arm_L": (0, (0.25, 0.0, 0.5, 0.5), (-14.0, 135.0, 0.0), (-1.0, 0.0, 0.0), 77.0, (0.0, 1.0, 0.0),
              (0.0, 0.0, 1.0)),
    "arm_R": (0, (0.5, 0.0, 0.75, 0.5), (14.0, 135.0, 0.0), (1.0, 0.0, 0.0), 77.0, (0.0, 1.0, 0.0),
              (0.0, 0.0, 1.0)),
    "leg_L": (0, (0.75, 0.0, 1.0, 0.5), (-7.0, 86.0, 0.0), (0.0, -1.0, 0.0), 78.0, (-1.0, 0.0, 0.0),
              (0.0, 0.0, 1.0)),
    "leg_R": (0, (0.0, 0.5, 0.25, 1.0), (7.0, 86.0, 0.0), (0.0, -1.0, 0.0), 78.0, (1.0, 0.0, 0.0),
              (0.0, 0.0, 1.0)),
    "foot_L": (0, (0.25, 0.5, 0.5, 1.0), (-7.0, 4.0, -6.0), (0.0, 0.0, 1.0), 26.0, (0.0, 1.0, 0.0),
               (1.0, 0.0, 0.0)),
    "foot_R": (0, (0.5, 0.5, 0.75, 1.0), (7.0, 4.0, -6.0), (0.0, 0.0, 1.0), 26.0, (0.0, 1.0, 0.0),
               (1.0, 0.0, 0.0)),
    "head": (1, (0.0, 0.0, 1.0, 1.0), (0.0, 140.0, 0.0), (0.0, 1.0, 0.0), 29.0, (0.0, 0.0, 1.0), (1.0, 0.0, 0.0)),
}
CELL_MARGIN = 0.1  # of a cell, kept clear at its edges


def part_uvs(part, corners):
    """Texture coordinates of a triangle's corners in its part's cell: around
    the part's axis and along it. A triangle across the seam keeps its
    corners on one side of it."""
    _, (u0, v0, u1, v1), origin, along, extent, middle, quarter = PARTS[part]
    turns, heights = [], []
    for p in corners:
        r = sub(p, origin)
        turns.append(math.atan2(dot(r, quarter), dot(r, middle)) / (2 * math.pi) + 0.5)
        heights.append(max(0.0, min(1.0, dot(r, along) / extent)))
    if max(turns) - min(turns) > 0.5:
        turns = [min(1.0, t + 1.0) if t < 0.5 else t for t in turns]
    inner = 1.0 - 2 * CELL_MARGIN
    return [(u0 + (u1 - u0) * (CELL_MARGIN + inner * t), v0 + (v1 - v0) * (CELL_MARGIN + inner * h))
            for t, h in zip(turns, heights)]


class Mesh:
    def __init__(self):
        self.positions, self.normals, self.uvs, self.weights = [], [], [], []
        self.faces, self.face_materials = [], []

    def vertex(self, p, n, uv, w):
        self.positions.append(p)
        self.normals.append(n)
        self.uvs.append(uv)
        self.weights.append(quantise(w))
        return len(self.positions) - 1

    def triangle(self, a, b, c, outward, material):
        pa, pb, pc = self.positions[a], self.positions[b], self.positions[c]
        if dot(cross(sub(pb, pa), sub(pc, pa)), outward) < 0:
            b, c = c, b
        self.faces.append((a, b, c))
        self.face_materials.append(material)



def surface_mesh(points, weights, faces, parts):
    """The triangles of the polygons as a mesh: normals smooth over each
    position, a vertex per position and texture coordinate (a seam splits
    it), weights quantised."""
    # Each material's triangles together, as a mesh's attribute ranges run.
    tris = sorted(triangles(points, faces), key=lambda t: PARTS[parts[t[1]]][0])
    normals = [(0.0, 0.0, 0.0)] * len(points)
    for (a, b, c), _ in tris:
        n = cross(sub(points[b], points[a]), sub(points[c], points[a]))
        for i in (a, b, c):
            normals[i] = add(normals[i], n)
    normals = [unit(n) for n in normals]
    mesh, made = Mesh(), {}
    for (a, b, c), f in tris:
        part = parts[f]
        ids = []
        for i, uv in zip((a, b, c), part_uvs(part, [points[a], points[b], points[c]])):
            key = (i, round(uv[0], 6), round(uv[1], 6))
            if key not in made:
                made[key] = mesh.vertex(points[i], normals[i], uv, list(weights[i].items()))
            ids.append(made[key])
        mesh.triangle(ids[0], ids[1], ids[2], cross(sub(points[b], points[a]), sub(points[c], points[a])),
                      PARTS[part][0])
    return mesh


def build_meshes():
    """(the model's mesh, the low-poly twin's)."""
    points, weights, faces, parts = build_cage()
    fine, fine_weights, quads, parents = subdivide(points, weights, faces)
    high = surface_mesh(fine, fine_weights, quads, [parts[f] for f in parents])
    low = surface_mesh(fine[:len(points)], fine_weights[:len(points)], faces, parts)
    return high, low


def skin_bones(mesh):
    """Weighted bones in skeleton order: {bone: [(vertex, weight in thousandths)]}."""
    out = {}
    for v, weights in enumerate(mesh.weights):
        for bone, w in weights:
            out.setdefault(bone, []).append((v, w))
    return [(n, out[n]) for n, _, _ in BONES if n in out]


def max_per_face(mesh):
    return max(len({b for v in f for b, _ in mesh.weights[v]}) for f in mesh.faces)


def weight_text(thousandths):
    return ("%d.%03d" % divmod(thousandths, 1000)).rstrip("0").rstrip(".") if thousandths % 1000 else "%d.0" % (
        thousandths // 1000)


def translation_matrix(t):
    return [1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, t[0], t[1], t[2], 1.0]


def offset_matrix(bone):
    """The inverse of the bone's bind world matrix (a translation)."""
    return translation_matrix(mul(POSITION[bone], -1.0))


# ---- .x text -------------------------------------------------------------------


def number(v):
    return xw.fmt(round(v, 6) + 0.0)


def matrix_text(m):
    return ",".join(number(v) for v in m) + ";;"


def mesh_text(mesh, indent):
    pad = " " * indent
    lines = [pad + "Mesh Body_mesh {", pad + " %d;" % len(mesh.positions)]
    lines.append(",\n".join(pad + " %s;%s;%s;" % tuple(number(c) for c in p) for p in mesh.positions) + ";")
    lines.append(pad + " %d;" % len(mesh.faces))
    lines.append(",\n".join(pad + " 3;%d,%d,%d;" % f for f in mesh.faces) + ";")
    lines += [pad + " MeshNormals {", pad + "  %d;" % len(mesh.normals)]
    lines.append(",\n".join(pad + "  %s;%s;%s;" % tuple(number(c) for c in n) for n in mesh.normals) + ";")
    lines.append(pad + "  %d;" % len(mesh.faces))
    lines.append(",\n".join(pad + "  3;%d,%d,%d;" % f for f in mesh.faces) + ";")
    lines += [pad + " }", pad + " MeshTextureCoords {", pad + "  %d;" % len(mesh.uvs)]
    lines.append(",\n".join(pad + "  %s;%s;" % tuple(number(c) for c in uv) for uv in mesh.uvs) + ";")
    lines += [pad + " }", pad + " MeshMaterialList {", pad + "  %d;" % len(MATERIALS), pad + "  %d;" % len(mesh.faces)]
    lines.append(",\n".join(pad + "  %d" % m for m in mesh.face_materials) + ";")
    for texture in MATERIALS:
        lines += [pad + "  Material {", pad + "   1.0;1.0;1.0;1.0;;", pad + "   8.0;", pad + "   0.2;0.2;0.2;;",
                  pad + "   0.0;0.0;0.0;;", pad + '   TextureFilename { "%s"; }' % texture.replace("\\", "\\\\"),
                  pad + "  }"]
    lines.append(pad + " }")
    bones = skin_bones(mesh)
    lines += [pad + " XSkinMeshHeader {", pad + "  %d;" % max(len(w) for w in mesh.weights),
              pad + "  %d;" % max_per_face(mesh), pad + "  %d;" % len(bones), pad + " }"]
    for bone, influences in bones:
        lines += [pad + " SkinWeights {", pad + '  "%s";' % bone, pad + "  %d;" % len(influences)]
        lines.append(pad + "  " + ",".join("%d" % v for v, _ in influences) + ";")
        lines.append(pad + "  " + ",".join(weight_text(w) for _, w in influences) + ";")
        lines.append(pad + "  " + matrix_text(offset_matrix(bone)))
        lines.append(pad + " }")
    lines.append(pad + "}")
    return lines


def frames_text(name, indent, mesh):
    pad = " " * indent
    lines = [pad + "Frame %s {" % name, pad + " FrameTransformMatrix {",
             pad + "  " + matrix_text(translation_matrix(bind_translation(name))), pad + " }"]
    if name == "Body":
        lines += mesh_text(mesh, indent + 1)
    for child in children_of(name):
        lines += frames_text(child, indent + 1, mesh)
    lines.append(pad + "}")
    return lines


def model_text(mesh):
    return xw.HEADER + "\n".join(frames_text("Scene_Root", 0, mesh)) + "\n"


# ---- .x binary -----------------------------------------------------------------


def mesh_binary(mesh):
    body = xw.ints([len(mesh.positions)]) + xw.floats([c for p in mesh.positions for c in p])
    body += xw.ints([len(mesh.faces)] + [v for f in mesh.faces for v in (3, ) + f])
    body += xw.obj("MeshNormals", xw.ints([len(mesh.normals)]) + xw.floats([c for n in mesh.normals for c in n]) +
                   xw.ints([len(mesh.faces)] + [v for f in mesh.faces for v in (3, ) + f]))
    body += xw.obj("MeshTextureCoords", xw.ints([len(mesh.uvs)]) + xw.floats([c for uv in mesh.uvs for c in uv]))
    mats = b"".join(
        xw.obj("Material", xw.floats([1.0, 1.0, 1.0, 1.0, 8.0, 0.2, 0.2, 0.2, 0.0, 0.0, 0.0]) +
               xw.obj("TextureFilename", xw.string(t))) for t in MATERIALS)
    body += xw.obj("MeshMaterialList", xw.ints([len(MATERIALS), len(mesh.faces)] + mesh.face_materials) + mats)
    bones = skin_bones(mesh)
    body += xw.obj("XSkinMeshHeader", xw.ints([max(len(w) for w in mesh.weights), max_per_face(mesh), len(bones)]))
    for bone, influences in bones:
        body += xw.obj(
            "SkinWeights",
            xw.string(bone) + xw.ints([len(influences)] + [v for v, _ in influences]) +
            xw.floats([w / 1000.0 for _, w in influences] + offset_matrix(bone)))
    return xw.named("Mesh", "Body_mesh", body)


def frames_binary(name, mesh):
    body = xw.obj("FrameTransformMatrix", xw.floats(translation_matrix(bind_translation(name))))
    if name == "Body":
        body += mesh_binary(mesh)
    for child in children_of(name):
        body += frames_binary(child, mesh)
    return xw.named("Frame", name, body)


def model_binary(mesh):
    return b"xof 0303bin 0032" + frames_binary("Scene_Root", mesh)


# ---- .bin animations -----------------------------------------------------------

BIN_MAGIC, BIN_VERSION = b"BINA", 2
KEY_TIME_SCALE = 30.0


def animation_bin(key_time_scale, duration, tracks):
    """A binary animation file. tracks: (node name, (translation, rotation,
    scale) reserved pose, translation keys, rotation keys, scale keys), each
    key list of (key time, value); vec3 values, rotations (x, y, z, w)."""
    out = BIN_MAGIC + struct.pack("<II", BIN_VERSION, len(tracks))
    if not tracks:
        return out
    out += struct.pack("<dd", key_time_scale, duration)
    for name, (rt, rq, rs), tkeys, rkeys, skeys in tracks:
        raw = name.encode("ascii")
        assert len(raw) < 128
        out += raw + b"\0" * (128 - len(raw))
        out += struct.pack("<3f4f3f", *(tuple(rt) + tuple(rq) + tuple(rs)))
        out += struct.pack("<III", len(tkeys), len(rkeys), len(skeys))
        for keys in (tkeys, rkeys, skeys):
            out += struct.pack("<%df" % len(keys), *[t for t, _ in keys])
        for keys, width in ((tkeys, 3), (rkeys, 4), (skeys, 3)):
            out += b"".join(struct.pack("<%df" % width, *v) for _, v in keys)
    return out


def bin_record_sizes(data):
    """Reads a .bin back: (N, [record sizes]), checking the layout."""
    assert data[:4] == BIN_MAGIC and struct.unpack_from("<I", data, 4)[0] == BIN_VERSION
    n = struct.unpack_from("<I", data, 8)[0]
    at, sizes = 28, []
    for _ in range(n):
        nt, nr, ns = struct.unpack_from("<III", data, at + 168)
        sizes.append(180 + 16 * nt + 20 * nr + 16 * ns)
        at += sizes[-1]
    assert at == len(data), "trailing or missing bytes"
    return n, sizes


# Poses: for each animated bone, its local translation and rotation at a time;
# the pose functions return {bone: (translation or None, rotation)} for the
# bones they move, every other bone keeps its bind pose.

ARMS_DOWN = {"Bip01_L_UpperArm": quat_axis((0, 0, 1), 78.0), "Bip01_R_UpperArm": quat_axis((0, 0, 1), -78.0)}


def wave(t, period, amplitude, phase=0.0):
    return amplitude * math.sin(2 * math.pi * t / period + phase)


def stride_pose(t, period, thigh, knee, arm, bob):
    """Legs swing about x (forward is a negative angle), knees bend backward,
    arms swing against the legs."""
    pose = {"Bip01": ((0.0, 90.0 - bob + bob * math.cos(4 * math.pi * t / period), 0.0), IDENTITY_Q)}
    for s, phase in (("L", 0.0), ("R", math.pi)):
        swing = wave(t, period, thigh, phase)
        bend = knee * max(0.0, math.sin(2 * math.pi * t / period + phase + math.pi / 2))
        pose["Bip01_%s_Thigh" % s] = (None, quat_axis((1, 0, 0), -swing))
        pose["Bip01_%s_Calf" % s] = (None, quat_axis((1, 0, 0), bend))
        pose["Bip01_%s_Foot" % s] = (None, quat_axis((1, 0, 0), swing * 0.3))
        down = ARMS_DOWN["Bip01_%s_UpperArm" % s]
        pose["Bip01_%s_UpperArm" % s] = (None, quat_then(down, quat_axis((1, 0, 0), -wave(t, period, arm, phase + math.pi))))
    return pose


def pose_idle(t):
    pose = {b: (None, q) for b, q in ARMS_DOWN.items()}
    pose["Bip01"] = ((0.0, 90.0 + wave(t, 2.0, 0.3), 0.0), IDENTITY_Q)
    pose["Bip01_Spine1"] = (None, quat_axis((1, 0, 0), wave(t, 2.0, 1.5)))
    pose["Bip01_Head"] = (None, quat_axis((0, 1, 0), wave(t, 2.0, 3.0, 1.0)))
    return pose


def pose_walk(t):
    # A stride of 32 units a step: thighs of 80 swing 11.5 degrees either way.
    return stride_pose(t, 1.0, 11.5, 35.0, 12.0, 1.5)


def pose_run(t):
    # 72 units a step in 0.3 s: 240 units a second.
    pose = stride_pose(t, 0.6, 26.7, 80.0, 35.0, 3.0)
    pose["Bip01_Spine"] = (None, quat_axis((1, 0, 0), 8.0))
    for s, sign in (("L", 1.0), ("R", -1.0)):
        pose["Bip01_%s_Forearm" % s] = (None, quat_axis((0, 1, 0), 70.0 * sign))
    return pose


def pose_death(t):
    f = min(1.0, t / 1.2)
    ease = f * f
    pose = {
        "Bip01": ((0.0, 90.0 - 78.0 * ease, -30.0 * ease), quat_axis((1, 0, 0), -85.0 * ease)),
        "Bip01_Spine1": (None, quat_axis((1, 0, 0), -10.0 * math.sin(math.pi * f))),
        "Bip01_Head": (None, quat_axis((1, 0, 0), -25.0 * ease)),
    }
    for s, sign in (("L", 1.0), ("R", -1.0)):
        knee = 50.0 * math.sin(math.pi * f)
        pose["Bip01_%s_Thigh" % s] = (None, quat_axis((1, 0, 0), -knee * 0.6))
        pose["Bip01_%s_Calf" % s] = (None, quat_axis((1, 0, 0), knee))
        pose["Bip01_%s_UpperArm" % s] = (None, quat_axis((0, 0, 1), sign * (78.0 - 100.0 * ease)))
    return pose


def pose_aim(t):
    pose = {"Bip01_L_UpperArm": (None, ARMS_DOWN["Bip01_L_UpperArm"])}
    # The right arm points forward (+x turned onto +z), swaying a little.
    pose["Bip01_R_UpperArm"] = (None, quat_then(quat_axis((0, 1, 0), -90.0), quat_axis((1, 0, 0), wave(t, 1.0, 1.5))))
    # The hand turns back by the arm's quarter turn, so that what it holds
    # (along its +z, the "weapon" socket's forward) points where the arm
    # does: the gun, its muzzle and its laser ahead, not across the body or
    # at the floor.
    pose["Bip01_R_Hand"] = (None, quat_axis((0, 1, 0), 90.0))
    return pose


def pose_talk(t):
    return {
        "Bone_szczeka": (None, quat_axis((1, 0, 0), 12.0 * abs(math.sin(3 * math.pi * t)))),
        "Bone_brwi": (add(bind_translation("Bone_brwi"), (0.0, wave(t, 1.0, 0.5), 0.0)), IDENTITY_Q),
    }


def pose_wave(t):
    pose = {"Bip01_L_UpperArm": (None, ARMS_DOWN["Bip01_L_UpperArm"])}
    pose["Bip01_R_UpperArm"] = (None, quat_axis((0, 0, 1), 60.0))
    pose["Bip01_R_Forearm"] = (None, quat_axis((0, 0, 1), 40.0 + wave(t, 1.5, 25.0)))
    return pose


# The characters' behaviour plays these by name: walks and runs at their
# speeds, hit reactions, peeks from cover (the trunk leans to the side it
# peeks from), throws (the right arm goes over the head), look-arounds (the
# head turns), idles and head animations. Each family differs from the others
# in a pose a picture tells apart.

CROUCH = {
    "Bip01_L_Thigh": quat_axis((1, 0, 0), -70.0), "Bip01_R_Thigh": quat_axis((1, 0, 0), -70.0),
    "Bip01_L_Calf": quat_axis((1, 0, 0), 110.0), "Bip01_R_Calf": quat_axis((1, 0, 0), 110.0),
    "Bip01_L_Foot": quat_axis((1, 0, 0), -40.0), "Bip01_R_Foot": quat_axis((1, 0, 0), -40.0),
}
# How far the pelvis sinks in the crouch: thighs 40 long at 70 degrees and
# calves 40 long back at 40 degrees from the vertical.
CROUCH_DROP = 80.0 - 40.0 * math.cos(math.radians(70.0)) - 40.0 * math.cos(math.radians(40.0))
AIM_RIGHT = quat_axis((0, 1, 0), -90.0)  # the right arm turned from +x onto +z


def crouched(pose, height=90.0):
    for bone, q in CROUCH.items():
        pose[bone] = (None, q)
    pose["Bip01"] = ((0.0, height - CROUCH_DROP, 0.0), IDENTITY_Q)
    return pose


def arms_down(pose):
    for bone, q in ARMS_DOWN.items():
        pose.setdefault(bone, (None, q))
    return pose


def aiming(pose, t):
    pose["Bip01_R_UpperArm"] = (None, quat_then(AIM_RIGHT, quat_axis((1, 0, 0), wave(t, 1.0, 1.5))))
    pose["Bip01_R_Hand"] = (None, quat_axis((1, 0, 0), 90.0))
    return pose


def run_family(speed, period, knee, arm, bob, lean, arms=None, crouch=0.0):
    """A stride at the speed the walk code moves the character: a step of
    speed x period / 2 taken by legs 80 long."""
    step = speed * period / 2.0
    thigh = math.degrees(math.asin(min(0.95, step / 160.0)))

    def pose(t):
        p = stride_pose(t, period, thigh, knee, arm, bob)
        p["Bip01_Spine"] = (None, quat_axis((1, 0, 0), lean))
        if crouch:
            root = p["Bip01"][0]
            p["Bip01"] = ((root[0], root[1] - crouch, root[2]), IDENTITY_Q)
        if arms == "aim":
            aiming(p, t)
        elif arms == "before":
            for s, sign in (("L", -1.0), ("R", 1.0)):
                p["Bip01_%s_UpperArm" % s] = (None, quat_then(ARMS_DOWN["Bip01_%s_UpperArm" % s],
                                                              quat_axis((1, 0, 0), 40.0)))
                p["Bip01_%s_Forearm" % s] = (None, quat_axis((0, 1, 0), 80.0 * sign))
        return p
    return pose


def hit_family(bend, twist, side_knee):
    """A flinch over 0.8 s: the trunk bends (forward for a hit from behind),
    twists away from a hit shoulder, or one knee gives."""

    def pose(t):
        k = math.sin(math.pi * min(1.0, t / 0.8))
        p = arms_down({})
        p["Bip01_Spine"] = (None, quat_axis((1, 0, 0), bend * k))
        p["Bip01_Spine1"] = (None, quat_axis((0, 1, 0), twist * k))
        if side_knee:
            p["Bip01_%s_Calf" % side_knee] = (None, quat_axis((1, 0, 0), 60.0 * k))
            p["Bip01_%s_Thigh" % side_knee] = (None, quat_axis((1, 0, 0), -30.0 * k))
            p["Bip01"] = ((0.0, 90.0 - 10.0 * k, 0.0), IDENTITY_Q)
        return p
    return pose


def peek_family(side, low, shoots):
    """Out from behind a wall: the trunk leans towards the side (left is -x,
    a turn about +z), crouched for the low peeks; shooting ones aim."""
    lean = 28.0 if side == "L" else -28.0

    def pose(t):
        p = crouched({}) if low else {}
        p["Bip01_Spine"] = (None, quat_axis((0, 0, 1), lean * min(1.0, t / 0.3)))
        if shoots:
            aiming(p, t)
        return arms_down(p)
    return pose


def shoot_peek(low):
    def pose(t):
        p = crouched({}) if low else {}
        aiming(p, t)
        p["Bip01_Spine1"] = (None, quat_axis((1, 0, 0), 6.0))
        return arms_down(p)
    return pose


def throw_family(side):
    """The right arm swings from behind the head over it and forward; a throw
    from a side leans the trunk out to it first."""
    lean = {"L": 20.0, "R": -20.0}.get(side, 0.0)

    def pose(t):
        f = min(1.0, t / 1.0)
        p = arms_down({})
        p["Bip01_Spine"] = (None, quat_axis((0, 0, 1), lean * math.sin(math.pi * f)))
        # From 10 degrees above level to just past straight up.
        raise_angle = 10.0 + 90.0 * math.sin(math.pi * f)
        p["Bip01_R_UpperArm"] = (None, quat_then(quat_axis((0, 0, 1), raise_angle),
                                                 quat_axis((1, 0, 0), 40.0 * f)))
        p["Bip01_R_Forearm"] = (None, quat_axis((0, 0, 1), 30.0 * (1.0 - f)))
        return p
    return pose


def look_family(side, low):
    """A look round: the head turns to the side and back."""
    turn = 60.0 if side == "L" else -60.0

    def pose(t):
        p = crouched({}) if low else {}
        p["Bip01_Head"] = (None, quat_axis((0, 1, 0), -turn * math.sin(math.pi * min(1.0, t / 2.0))))
        return arms_down(p)
    return pose


def pose_idle_shift(t):
    """Weight on one leg: the pelvis sways sideways."""
    p = arms_down({})
    p["Bip01"] = ((4.0 + wave(t, 3.0, 1.0), 89.5, 0.0), quat_axis((0, 0, 1), 4.0))
    p["Bip01_Head"] = (None, quat_axis((0, 1, 0), wave(t, 3.0, 8.0)))
    return p


def pose_idle_hips(t):
    """Hands on the hips: both forearms bend in."""
    p = {}
    for s, sign in (("L", 1.0), ("R", -1.0)):
        p["Bip01_%s_UpperArm" % s] = (None, quat_axis((0, 0, 1), sign * 55.0))
        p["Bip01_%s_Forearm" % s] = (None, quat_axis((0, 0, 1), -sign * 100.0))
    p["Bip01"] = ((0.0, 90.0 + wave(t, 2.5, 0.3), 0.0), IDENTITY_Q)
    return p


def head_family(jaw, brows):
    def pose(t):
        return {
            "Bone_szczeka": (None, quat_axis((1, 0, 0), jaw)),
            "Bone_brwi": (add(bind_translation("Bone_brwi"), (0.0, brows, 0.0)), IDENTITY_Q),
        }
    return pose


BEHAVIOUR_ANIMATIONS = [
    ("biegnie.bin", 0.6, True, run_family(200.0, 0.6, 70.0, 30.0, 2.5, 6.0)),
    ("biegnie_3.bin", 0.6, True, run_family(240.0, 0.6, 85.0, 20.0, 3.0, 12.0)),
    ("biegnie_bron_celujac.bin", 0.6, True, run_family(185.0, 0.6, 70.0, 25.0, 2.0, 4.0, "aim")),
    ("biegnie_bron_przed_soba.bin", 0.6, True, run_family(185.0, 0.6, 70.0, 0.0, 2.0, 8.0, "before")),
    ("sprint_srodek.bin", 0.5, True, run_family(260.0, 0.5, 95.0, 45.0, 3.5, 18.0)),
    ("podbiega.bin", 0.7, True, run_family(210.0, 0.7, 60.0, 20.0, 2.0, 10.0, "before")),
    ("biegnie_zaalarmowany1.bin", 0.6, True, run_family(220.0, 0.6, 75.0, 30.0, 3.0, 10.0, "aim")),
    ("biegnie_zaalarmowany2.bin", 0.6, True, run_family(220.0, 0.6, 75.0, 35.0, 3.0, 14.0)),
    ("idzie_nisko.bin", 1.2, True, run_family(64.0, 1.2, 60.0, 8.0, 1.0, 25.0, None, 20.0)),
    ("czujny_idzie.bin", 1.1, True, run_family(64.0, 1.1, 35.0, 0.0, 1.5, 4.0, "aim")),
    ("postrzal_przod_brzuch_01.bin", 0.8, False, hit_family(30.0, 0.0, None)),
    ("postrzal_przod_brzuch_03.bin", 0.8, False, hit_family(45.0, 0.0, "L")),
    ("postrzal_przod_lewy_bark_01.bin", 0.8, False, hit_family(-10.0, 35.0, None)),
    ("postrzal_przod_lewy_bark_02.bin", 0.8, False, hit_family(-20.0, 25.0, None)),
    ("postrzal_przod_prawy_bark_01.bin", 0.8, False, hit_family(-10.0, -35.0, None)),
    ("postrzal_przod_prawy_bark_02.bin", 0.8, False, hit_family(-20.0, -25.0, None)),
    ("postrzal_przod_lewe_udo_01.bin", 0.8, False, hit_family(-8.0, 0.0, "L")),
    ("postrzal_przod_prawe_udo_01.bin", 0.8, False, hit_family(-8.0, 0.0, "R")),
    ("postrzal_tyl_lewy_bark_01.bin", 0.8, False, hit_family(20.0, -30.0, None)),
    ("postrzal_tyl_prawy_bark_01.bin", 0.8, False, hit_family(20.0, 30.0, None)),
    ("postrzal_tyl_lewe_udo_01.bin", 0.8, False, hit_family(15.0, 0.0, "L")),
    ("postrzal_tyl_prawe_udo_01.bin", 0.8, False, hit_family(15.0, 0.0, "R")),
    ("wychyl_zza_sciany_dol_lewa.bin", 1.0, False, peek_family("L", True, False)),
    ("wychyl_zza_sciany_dol_prawa.bin", 1.0, False, peek_family("R", True, False)),
    ("wychyl_zza_sciany_gora_lewa.bin", 1.0, False, peek_family("L", False, False)),
    ("wychyl_zza_sciany_gora_prawa.bin", 1.0, False, peek_family("R", False, False)),
    ("wychyl_zza_sciany_dol_lewa_strzela.bin", 1.0, True, peek_family("L", True, True)),
    ("wychyl_zza_sciany_dol_prawa_strzela.bin", 1.0, True, peek_family("R", True, True)),
    ("wychyl_zza_sciany_gora_lewa_strzela.bin", 1.0, True, peek_family("L", False, True)),
    ("wychyl_zza_sciany_gora_prawa_strzela.bin", 1.0, True, peek_family("R", False, True)),
    ("strzela_wychyl_dol.bin", 1.0, True, shoot_peek(True)),
    ("strzela_wychyl_gora.bin", 1.0, True, shoot_peek(False)),
    ("rzut_granatem_z_lewej.bin", 1.0, False, throw_family("L")),
    ("rzut_granatem_z_prawej.bin", 1.0, False, throw_family("R")),
    ("rzut_granatem_01.bin", 1.0, False, throw_family(None)),
    ("rozglada_sie_z_kucania_lewa.bin", 2.0, False, look_family("L", True)),
    ("rozglada_sie_z_kucania_prawa.bin", 2.0, False, look_family("R", True)),
    ("rozglada_sie_ze_stania_lewa.bin", 2.0, False, look_family("L", False)),
    ("rozglada_sie_ze_stania_prawa.bin", 2.0, False, look_family("R", False)),
    ("stoi_3.bin", 3.0, True, pose_idle_shift),
    ("stoi_4.bin", 2.5, True, pose_idle_hips),
    ("glowa_nie_gada.bin", 1.0, True, head_family(0.0, 0.0)),
    ("h_glowa_nie_gada.bin", 1.0, True, head_family(0.0, 0.6)),
    ("glowa_smierc.bin", 1.0, False, head_family(20.0, -0.8)),
]



def pose_work(t):
    """Crouched at a machine, the right hand busy in front."""
    p = crouched(pose_wave(t))
    return p


def pose_hero_scene_1(t):
    """The intro's first scene: standing on the shore, weight shifting, a
    look round to the left near the end."""
    p = pose_idle_shift(t % 3.0)
    if t > INTRO_HERO_LOOK:
        p["Bip01_Head"] = look_family("L", False)(t - INTRO_HERO_LOOK)["Bip01_Head"]
    return p


# The intro's clips (worlds\intro.w, game/story/Intro.cpp) under the names
# its scenes play, mostly the clips above again. The first scene lasts as
# long as its hero's clip: its eight narration lines end 37 s in.
INTRO_HERO_SECONDS = 39.0
INTRO_HERO_LOOK = 30.0
INTRO_ANIMATIONS = [
    ("stoi_ak47.bin", 2.0, True, pose_idle),
    ("idzie_ak47.bin", 1.0, True, pose_walk),
    ("sprint_srodek_ak47.bin", 0.5, True, run_family(260.0, 0.5, 95.0, 45.0, 3.5, 18.0)),
    ("stoi_mp5.bin", 3.0, True, pose_idle_shift),
    ("idzie_mp5.bin", 1.0, True, pose_walk),
    ("grzebie_przy_rakiecie.bin", 1.5, True, pose_work),
    ("patrzy_w_dal.bin", 2.0, False, look_family("R", False)),
    ("scena_1.bin", INTRO_HERO_SECONDS, False, pose_hero_scene_1),
    ("scena_3.bin", 2.5, True, pose_idle_hips),
]

# (file name, seconds, loops, pose)
# The helipad's general on the rope ladder: the jump (a crouch, then up with
# both arms high), the hang (arms up on a rung, legs swinging) and the fall
# (arms thrown out, knees drawn up). Arms up: each upper arm turned from its
# side to over the head.
ARMS_UP = {"Bip01_L_UpperArm": quat_axis((0, 0, 1), -80.0), "Bip01_R_UpperArm": quat_axis((0, 0, 1), 80.0)}
LADDER_JUMP_SECONDS = 1.0


def pose_ladder_jump(t):
    f = min(1.0, t / LADDER_JUMP_SECONDS)
    crouch = max(0.0, math.sin(math.pi * min(1.0, f * 2.0)))
    pose = {}
    for s in ("L", "R"):
        pose["Bip01_%s_Thigh" % s] = (None, quat_axis((1, 0, 0), -50.0 * crouch))
        pose["Bip01_%s_Calf" % s] = (None, quat_axis((1, 0, 0), 80.0 * crouch))
        down, up = ARMS_DOWN["Bip01_%s_UpperArm" % s], ARMS_UP["Bip01_%s_UpperArm" % s]
        pose["Bip01_%s_UpperArm" % s] = (None, down if f < 0.4 else up)
    pose["Bip01"] = ((0.0, 90.0 - 25.0 * crouch, 0.0), IDENTITY_Q)
    return pose


def pose_ladder_hang(t):
    pose = {b: (None, q) for b, q in ARMS_UP.items()}
    for s, phase in (("L", 0.0), ("R", math.pi)):
        pose["Bip01_%s_Thigh" % s] = (None, quat_axis((1, 0, 0), wave(t, 2.0, 12.0, phase)))
        pose["Bip01_%s_Calf" % s] = (None, quat_axis((1, 0, 0), 10.0 + wave(t, 2.0, 6.0, phase)))
    pose["Bip01_Head"] = (None, quat_axis((1, 0, 0), -10.0))
    return pose


def pose_ladder_fall(t):
    pose = {}
    for s, sign in (("L", 1.0), ("R", -1.0)):
        pose["Bip01_%s_UpperArm" % s] = (None, quat_axis((0, 0, 1), sign * wave(t, 0.5, 30.0)))
        pose["Bip01_%s_Thigh" % s] = (None, quat_axis((1, 0, 0), -40.0))
        pose["Bip01_%s_Calf" % s] = (None, quat_axis((1, 0, 0), 60.0))
    return pose


LADDER_ANIMATIONS = [
    ("skacze_na_drabinke.bin", LADDER_JUMP_SECONDS, False, pose_ladder_jump),
    ("wisi_na_drabince.bin", 2.0, True, pose_ladder_hang),
    ("spada_z_drabinki.bin", 1.0, False, pose_ladder_fall),
]

ANIMATIONS = [
    ("stoi_DEFAULT.bin", 2.0, True, pose_idle),
    ("idzie.bin", 1.0, True, pose_walk),
    ("biegnie_2.bin", 0.6, True, pose_run),
    ("umiera.bin", 1.2, False, pose_death),
    ("celuje.bin", 1.0, True, pose_aim),
    ("glowa_gada.bin", 1.0, True, pose_talk),
] + BEHAVIOUR_ANIMATIONS + INTRO_ANIMATIONS + LADDER_ANIMATIONS
COMMON_ANIMATIONS = [("machanie.bin", 1.5, True, pose_wave)]


def f32(values):
    return tuple(struct.unpack("<%df" % len(values), struct.pack("<%df" % len(values), *values)))


def animation_tracks(seconds, pose_at):
    frames = int(round(seconds * KEY_TIME_SCALE))
    poses = [pose_at(k / KEY_TIME_SCALE) for k in range(frames + 1)]
    tracks = []
    for bone in ANIMATED:
        bind = bind_translation(bone)
        ts = [f32(p.get(bone, (None, None))[0] or bind) for p in poses]
        rs = [f32(p.get(bone, (None, IDENTITY_Q))[1]) for p in poses]
        ss = [(1.0, 1.0, 1.0)] * len(poses)

        def keys(values):
            # One key when the value never changes, else one every frame.
            if all(v == values[0] for v in values):
                return [(0.0, values[0])]
            return [(float(k), v) for k, v in enumerate(values)]

        tracks.append((bone, (bind, IDENTITY_Q, (1.0, 1.0, 1.0)), keys(ts), keys(rs), keys(ss)))
    return tracks


def animation_file(seconds, pose_at):
    return animation_bin(KEY_TIME_SCALE, seconds, animation_tracks(seconds, pose_at))


def animation_name(file_name):
    for suffix in ("_DEFAULT.bin", ".bin"):
        if file_name.endswith(suffix):
            return file_name[:-len(suffix)]
    raise ValueError(file_name)


# ---- side files ----------------------------------------------------------------

# "oczy" looks forward from between the eyes; "granat" is where a grenade
# sits in the throwing hand.
SOCKETS = [("weapon", "Bip01_R_Hand", (8.0, 0.0, 0.0)), ("hat", "Bip01_HeadNub", (0.0, 0.0, 0.0)),
           ("oczy", "Bip01_Head", (0.0, 10.0, 8.0)), ("granat", "Bip01_R_Hand", (5.0, 0.0, 3.0))]

# (kind, name, zone, nodes, size)
COLLISIONS = [
    ("cylinder", "glowa", "glowa", ("Bip01_Head", "Bip01_HeadNub"), 10),
    ("cylinder", "tulow", "tulow", ("Bip01_Spine2", "Bip01_Neck"), 16),
    ("cylinder", "brzuch", "dolny_tulow", ("Bip01_Pelvis", "Bip01_Spine2"), 15),
    ("cylinder", "ramie_l", "lewa_reka", ("Bip01_L_UpperArm", "Bip01_L_Forearm"), 6),
    ("cylinder", "przedramie_l", "lewa_reka", ("Bip01_L_Forearm", "Bip01_L_Hand"), 6),
    ("sphere", "dlon_l", "lewa_reka", ("Bip01_L_Hand", ), 6),
    ("cylinder", "ramie_p", "prawa_reka", ("Bip01_R_UpperArm", "Bip01_R_Forearm"), 6),
    ("cylinder", "przedramie_p", "prawa_reka", ("Bip01_R_Forearm", "Bip01_R_Hand"), 6),
    ("sphere", "dlon_p", "prawa_reka", ("Bip01_R_Hand", ), 6),
    ("cylinder", "udo_l", "lewa_noga", ("Bip01_L_Thigh", "Bip01_L_Calf"), 6),
    ("cylinder", "lydka_l", "lewa_noga", ("Bip01_L_Calf", "Bip01_L_Foot"), 6),
    ("sphere", "stopa_l", "lewa_noga", ("Bip01_L_Foot", ), 7),
    ("cylinder", "udo_p", "prawa_noga", ("Bip01_R_Thigh", "Bip01_R_Calf"), 6),
    ("cylinder", "lydka_p", "prawa_noga", ("Bip01_R_Calf", "Bip01_R_Foot"), 6),
    ("sphere", "stopa_p", "prawa_noga", ("Bip01_R_Foot", ), 7),
]
MENAZKA_PREFAB = "prefabs\\manekin\\menazka.x"
# The mess tin hangs on the left hip, behind, in the pelvis's space.
MENAZKA_TIE, MENAZKA_TRANSLATION, MENAZKA_ROTATION = "Bip01_Pelvis", (-12.0, -6.0, -11.0), (0.0, 20.0, 0.0)
ZONES = ["glowa", "tulow", "dolny_tulow", "lewa_reka", "prawa_reka", "lewa_noga", "prawa_noga", "menazka"]


def lines_file(lines):
    return ("\r\n".join(lines) + "\r\n").encode("ascii")


def sockets_file():
    return lines_file(["%s %s %s 0 0 0" % (s, n, " ".join(number(c) for c in o)) for s, n, o in SOCKETS])


def collisions_file():
    lines = []
    for kind, name, zone, nodes, size in COLLISIONS:
        lines.append("%s %s" % (kind, name))
        if kind == "sphere":
            lines += ["node_name %s" % nodes[0], "radius %d" % size]
        else:
            lines += ["start_node_name %s" % nodes[0], "finish_node_name %s" % nodes[1], "thickness %d" % size]
        lines.append("hit_zone_name %s" % zone)
    lines += ["mesh menazka", "tie_node_name %s" % MENAZKA_TIE, "prefab_filename %s" % MENAZKA_PREFAB,
              "translation %s" % " ".join(number(c) for c in MENAZKA_TRANSLATION),
              "rotation %s" % " ".join(number(c) for c in MENAZKA_ROTATION), "hit_zone_name menazka"]
    return lines_file(lines)


def menazka_file():
    # A 10 x 8 x 4 tin centred on its origin (the 64-unit box scaled).
    quads = [(n, [(x / 32 * 5, y / 8 - 4, z / 16) for x, y, z in corners]) for n, corners in xw.box(64.0, 64.0)]
    return xw.mesh_text("menazka", quads, "textures\\bialy.tga").encode()


def animations_desc():
    return lines_file(["%s 0 0 0 1" % animation_name(f) for f, _, _, _ in ANIMATIONS])


# ---- ragdoll -------------------------------------------------------------------


def particle_names():
    names = ["glowa%d" % i for i in range(1, 9)] + ["miednica5", "miednica6"]
    for s, pelvis in (("L", (2, 3)), ("P", (1, 4))):
        names += ["%s_tulow%d" % (s, i) for i in range(1, 5)]
        names += ["%s_miednica%d" % (s, i) for i in pelvis]
        names += ["%s_poldupek%d" % (s, i) for i in range(1, 7)]
        names += ["%s_udo%d" % (s, i) for i in (1, 2, 3, 4, 5, 6, 8, 9)]
        names += ["%s_kolano%d" % (s, i) for i in range(1, 7)]
        names += ["%s_lydka%d" % (s, i) for i in range(1, 9)]
    for s in "LP":
        names += ["%s_ramie%d" % (s, i) for i in range(1, 9)]
        names += ["%s_lokiec%d" % (s, i) for i in range(1, 7)]
        names += ["%s_przedramie%d" % (s, i) for i in range(1, 9)]
    return names


PARTICLES = particle_names()

# The node each particle follows (kept with the particle, read by nothing).
PARTICLE_NODES = [("glowa1", "Bip01_Neck"), ("glowa2", "Bip01_Neck"), ("glowa3", "Bip01_Neck"),
                  ("glowa4", "Bip01_Neck"), ("glowa", "Bip01_HeadNub"), ("miednica", "Bip01_Pelvis"),
                  ("tulow", "Bip01_Spine2"), ("poldupek", "Bip01_%s_Thigh"), ("udo", "Bip01_%s_Thigh"),
                  ("kolano", "Bip01_%s_Calf"), ("lydka", "Bip01_%s_Calf"), ("przedramie", "Bip01_%s_Forearm"),
                  ("ramie", "Bip01_%s_UpperArm"), ("lokiec", "Bip01_%s_Forearm")]


def particle_line(name):
    side = {"L": "L", "P": "R"}.get(name[0]) if name[1:2] == "_" else None
    word = name[2:] if side else name
    for prefix, node in PARTICLE_NODES:
        if word.startswith(prefix):
            region = word.rstrip("0123456789")
            return "%s %s 0 1 %s" % (name, node % side if "%s" in node else node, region)
    raise ValueError(name)


# Joint rows: P1, A1, B1, P2, A2, B2, K1, K2, fraction and the six joint particles.
JOINTS = [
    (["L_ramie6", "L_ramie7", "L_przedramie6", "L_ramie2", "L_ramie3", "L_przedramie5", "L_przedramie8",
      "L_przedramie7"], 0.333, "L_lokiec", "elbow"),
    (["P_ramie6", "P_ramie7", "P_przedramie6", "P_ramie2", "P_ramie3", "P_przedramie5", "P_przedramie8",
      "P_przedramie7"], 0.333, "P_lokiec", "elbow"),
    (["miednica5", "miednica6", "L_udo5", "L_miednica2", "L_miednica3", "L_udo6", "L_udo8", "L_udo9"], 0.333,
     "L_poldupek", "hip"),
    (["P_miednica1", "P_miednica4", "P_udo5", "miednica5", "miednica6", "P_udo6", "P_udo8", "P_udo9"], 0.333,
     "P_poldupek", "hip"),
    (["L_udo3", "L_udo1", "L_lydka1", "L_udo4", "L_udo2", "L_lydka2", "L_lydka7", "L_lydka8"], 0.5, "L_kolano",
     "knee"),
    (["P_udo3", "P_udo1", "P_lydka1", "P_udo4", "P_udo2", "P_lydka2", "P_lydka7", "P_lydka8"], 0.333, "P_kolano",
     "knee"),
]


def boxes():
    out = [["glowa%d" % i for i in range(1, 9)], ["%s_tulow%d" % (s, i) for s in "LP" for i in range(1, 5)]]
    for s in "LP":
        out += [["%s_udo%d" % (s, i) for i in (1, 2, 3, 4, 5, 6, 8, 9)], ["%s_lydka%d" % (s, i) for i in range(1, 9)],
                ["%s_ramie%d" % (s, i) for i in range(1, 9)], ["%s_przedramie%d" % (s, i) for i in range(1, 9)]]
    return out


PELVIS = ["P_miednica1", "P_miednica4", "miednica5", "miednica6", "L_miednica2", "L_miednica3"]
SHOULDER_RING = (1, 4, 5, 8)
WRIST_RING_TO_SHOULDER = ((1, 1), (2, 4), (3, 8), (4, 5))


def pairs_within(group):
    return [(a, b) for i, a in enumerate(group) for b in group[i + 1:]]


def distance_pairs(placed):
    pairs = []
    for box in boxes():
        pairs += pairs_within(box)
    pairs += pairs_within(PELVIS)
    pairs += [(p, t) for p in PELVIS for t in ("L_tulow1", "P_tulow1", "L_tulow4", "P_tulow4")]
    for row, _, prefix, _ in JOINTS:
        joint = ["%s%d" % (prefix, i) for i in range(1, 7)]
        pairs += [(j, r) for j in joint for r in row] + pairs_within(joint)
    pairs += [("glowa%d" % i, t) for i in range(1, 5) for t in ("L_tulow2", "P_tulow2", "L_tulow3", "P_tulow3")]
    for s in "LP":
        for i in SHOULDER_RING:
            shoulder = "%s_ramie%d" % (s, i)
            # Not the trunk particle that the shoulder particle meets in the T-pose.
            met = min(range(1, 5), key=lambda k: length(sub(placed[shoulder], placed["%s_tulow%d" % (s, k)])))
            pairs += [(shoulder, "%s_tulow%d" % (s, k)) for k in range(1, 5) if k != met]
    seen, out = set(), []
    for a, b in pairs:
        key = frozenset((a.lower(), b.lower()))
        if key not in seen:
            seen.add(key)
            out.append((a, b))
    return out


def self_collision_lines():
    # The wrist ring hangs from the shoulder ring as on a rope: no farther
    # apart than at death, plus a little slack.
    return ["%s_przedramie%d %s_ramie%d 1 1 %s_przedramie%d %s_ramie%d 2" % (s, w, s, r, s, w, s, r)
            for s in "LP" for w, r in WRIST_RING_TO_SHOULDER]


def place_particles(bones):
    """The ragdoll's particles placed from bone world positions."""
    LU, RU, LT, RT = bones["Bip01_L_UpperArm"], bones["Bip01_R_UpperArm"], bones["Bip01_L_Thigh"], bones["Bip01_R_Thigh"]
    SP, N, HN = bones["Bip01_Spine"], bones["Bip01_Neck"], bones["Bip01_HeadNub"]
    M, Hm, H, S = mul(add(LU, RU), 0.5), mul(add(LT, RT), 0.5), sub(RT, LT), sub(RU, LU)
    p = {}
    X, Y = unit(add(H, S)), unit(sub(M, Hm))
    Z = unit(cross(X, Y))
    w, s = length(H) / 2, length(S) / 2

    def at(o, *terms):
        r = o
        for k, v in terms:
            r = add(r, mul(v, k))
        return r

    p["P_miednica1"] = at(Hm, (2 * w, X), (7, Z))
    p["P_miednica4"] = at(Hm, (2 * w, X), (-7, Z))
    p["miednica5"] = at(Hm, (7, Z))
    p["miednica6"] = at(Hm, (-7, Z))
    p["L_miednica2"] = at(Hm, (-2 * w, X), (7, Z))
    p["L_miednica3"] = at(Hm, (-2 * w, X), (-7, Z))
    for side, sign in (("L", -1), ("P", 1)):
        for i, (ky, kz) in enumerate(((-7, 7), (7, 7), (7, -7), (-7, -7)), 1):
            p["%s_tulow%d" % (side, i)] = at(M, (sign * s, X), (ky, Y), (kz, Z))
    # Head.
    X, Y = unit(S), unit(sub(M, SP))
    Z = unit(cross(X, Y))
    Q = rotation_between(Y, sub(HN, N))[0]
    Xq, Zq = transform(X, Q), transform(Z, Q)
    a = length(sub(p["P_tulow2"], p["P_tulow3"])) / 2
    b = length(sub(p["P_tulow2"], p["L_tulow2"])) / 2
    for i, (kz, kx) in enumerate(((a, b), (a, -b), (-a, -b), (-a, b)), 1):
        p["glowa%d" % i] = at(N, (kz, Zq), (kx, Xq))
    for i, (kz, kx) in enumerate(((10.8, 9.0), (10.8, -9.0), (-6.0, -9.0), (-6.0, 9.0)), 5):
        p["glowa%d" % i] = at(HN, (kz, Zq), (kx, Xq))
    # Legs.
    X, Y = unit(H), unit(sub(M, Hm))
    Z = unit(cross(X, Y))
    for side, bone in (("L", "L"), ("P", "R")):
        T, C, F = bones["Bip01_%s_Thigh" % bone], bones["Bip01_%s_Calf" % bone], bones["Bip01_%s_Foot" % bone]
        Q1 = rotation_between(mul(Y, -1), sub(C, T))[0]
        X1, Z1 = transform(X, Q1), transform(Z, Q1)
        Q2 = rotation_between(sub(C, T), sub(F, C))[0]
        X2, Z2 = transform(X1, Q2), transform(Z1, Q2)
        Tp, Cp = add(T, mul(sub(C, T), 0.1)), add(C, mul(sub(F, C), 0.15))
        for n, o, kx, kz in ((5, Tp, w, -7), (6, Tp, -w, -7), (8, Tp, -w, 7), (9, Tp, w, 7), (1, C, w, w),
                             (2, C, -w, w), (3, C, w, -w), (4, C, -w, -w)):
            p["%s_udo%d" % (side, n)] = at(o, (kx, X1), (kz, Z1))
        for n, o, kx, kz in ((1, Cp, w, w), (2, Cp, -w, w), (7, Cp, -w, -w), (8, Cp, w, -w), (3, F, w, w),
                             (4, F, -w, w), (5, F, w, -w), (6, F, -w, -w)):
            p["%s_lydka%d" % (side, n)] = at(o, (kx, X2), (kz, Z2))
    # Arms.
    X, Y = unit(S), unit(sub(M, SP))
    Z = unit(cross(X, Y))
    for side, bone, out in (("L", "L", mul(X, -1)), ("P", "R", X)):
        U, F, D = bones["Bip01_%s_UpperArm" % bone], bones["Bip01_%s_Forearm" % bone], bones["Bip01_%s_Hand" % bone]
        Q1 = rotation_between(out, sub(F, U))[0]
        Y1, Z1 = transform(Y, Q1), transform(Z, Q1)
        Q2 = rotation_between(sub(F, U), sub(D, F))[0]
        Y2, Z2 = transform(Y1, Q2), transform(Z1, Q2)
        Fp = add(F, mul(sub(D, F), 0.16))
        for n, o, ky, kz in ((1, U, -7, 7), (4, U, -7, -7), (5, U, 7, 7), (8, U, 7, -7), (2, F, -3, 3), (3, F, -3, -3),
                             (6, F, 3, 3), (7, F, 3, -3)):
            p["%s_ramie%d" % (side, n)] = at(o, (ky, Y1), (kz, Z1))
        for n, o, ky, kz in ((5, Fp, -3, -3), (6, Fp, 3, -3), (7, Fp, 3, 3), (8, Fp, -3, 3), (1, D, -3, 3),
                             (2, D, -3, -3), (3, D, 3, -3), (4, D, 3, 3)):
            p["%s_przedramie%d" % (side, n)] = at(o, (ky, Y2), (kz, Z2))
    # Joints, in the placement's order: elbows, hips, knees.
    for row, fraction, prefix, kind in JOINTS:
        P1, A1, B1, P2, A2, B2, K1, K2 = [p[n] for n in row]
        av, bv = sub(A1, P1), sub(B1, P1)
        _, axis, angle = rotation_between(av, bv)
        theta = fraction * angle
        j1 = add(P1, transform(av, rotation_axis(axis, theta)))
        a2 = sub(A2, P2)
        _, axis2, _ = rotation_between(a2, sub(B2, P2))
        j2 = add(P2, transform(a2, rotation_axis(axis2, theta)))
        d = length(sub(P2, P1))
        G1, G2 = mul(add(K1, P2), 0.5), mul(add(K2, P1), 0.5)
        mid = mul(add(G1, G2), 0.5)
        E = mul(unit(sub(G2, mid)), d / 2)
        Ca, Cb = mean([A1, A2, P1, P2]), mean([B1, B2, K1, K2])
        Dv = mul(unit(sub(add(Ca, mul(sub(Cb, Ca), 0.7)), mid)), d / 2)
        j3, j4 = add(add(mid, mul(Dv, 2)), E), sub(add(mid, mul(Dv, 2)), E)
        j5, j6 = (sub(mid, E), add(mid, E)) if kind != "hip" else (add(mid, E), sub(mid, E))
        for i, j in enumerate((j1, j2, j3, j4, j5, j6), 1):
            p["%s%d" % (prefix, i)] = j
    return p


# ---- textures ------------------------------------------------------------------

# The body texture's cells (4 x 2), the parts above lay out: the jacket, the
# sleeves ending at the hands, the trouser legs ending in boot tops, the
# feet's boots and a spare cell. Each outfit (the base texture and its
# substitutes, handed out in turn) dresses the body in the material library's
# cloth, leather and skin. The same cells painted one loud colour per region
# (REGION_COLOURS) are written beside them (models\manekin\regions\): the
# real-program tests put them on, so that a picture tells the left arm from
# the right and a leg from an arm.
HEAD_COLOUR = (230, 190, 160)
HAIR_COLOUR = (72, 52, 38)
REGION_COLOURS = [(40, 80, 200), (40, 170, 60), (200, 40, 40), (220, 200, 40), (170, 60, 170)]
SPARE_COLOUR = (128, 128, 128)
BELT_COLOUR, BUCKLE_COLOUR = (62, 42, 30), (170, 168, 156)
REGION_TORSOS = [("manekin", REGION_COLOURS[0]), ("manekin_a", (230, 120, 20)), ("manekin_b", (20, 160, 160)),
                 ("manekin_c", (90, 90, 90))]
REGION_SIZE, TEXTURE_SIZE, HEAD_TEXTURE_SIZE = 128, 256, 256
NORMAL_STRENGTH = 2.0
# Along the parts (0 at the shoulder, the hip, the heel): where the cuff,
# the glove and the boot top start; around the trunk the belt's band.
CUFF, GLOVE, BOOT_TOP = 0.68, 0.73, 0.78
BELT = (0.13, 0.22)
REGIONS_DIR = "models\\manekin\\regions\\"
REGIONS_EXTENSION = ".rgn"  # not ".tga": the renderer would list it as a texture of that name


def cell_point(x, y, size):
    """(cell, turn around the part, distance along it) of a body texel."""
    cell_w, cell_h = size // 4, size // 2
    cell = (y // cell_h) * 4 + x // cell_w
    inner = 1.0 - 2 * CELL_MARGIN
    turn = (((x % cell_w) + 0.5) / cell_w - CELL_MARGIN) / inner
    along = (((y % cell_h) + 0.5) / cell_h - CELL_MARGIN) / inner
    return cell, turn, along


def surfaces(size, seed, colours):
    """{(maker name, colour): (colour texels, height, specular)} of the
    material library, one pattern per maker whatever its colour."""
    out = {}
    for name, colour in colours:
        key = (name, size, seed, colour)
        if key not in _SURFACES:
            _SURFACES[key] = getattr(materials, name)(size, materials.Rand(seed), colour)
        out[(name, colour)] = _SURFACES[key]
    return out


# Surfaces already made: the outfits share most of theirs.
_SURFACES = {}


def region_texel(cell, turn, along, torso_colour):
    """The maker and colour a texel of the region-coloured body takes, and
    its shade."""
    if cell == 0:
        if BELT[0] <= along <= BELT[1]:
            return ("leather", BUCKLE_COLOUR if abs(turn - 0.5) < 0.03 else BELT_COLOUR), 1.0
        button = abs(turn - 0.5) < 0.025 and along > 0.3 and (along - 0.3) % 0.12 < 0.03
        collar = 0.8 if along > 0.95 else 1.0
        return ("fabric", torso_colour), 0.7 if button else collar
    if cell in (1, 2):
        colour = REGION_COLOURS[cell]
        if along >= GLOVE:
            return ("leather", colour), 0.8
        return ("fabric", colour), 0.75 if along >= CUFF else 1.0
    if cell in (3, 4):
        colour = REGION_COLOURS[cell]
        return (("leather", colour), 0.8) if along >= BOOT_TOP else (("fabric", colour), 1.0)
    if cell in (5, 6):
        # The sole runs under the foot, where the seam lies.
        sole = turn < 0.15 or turn > 0.85
        return ("leather", REGION_COLOURS[cell - 2]), 0.55 if sole else 0.8
    return ("fabric", SPARE_COLOUR), 1.0


class Outfit:
    """What one body texture dresses the character in. Colours are the
    cloth's and leather's own; hands are bare (skin) or gloved."""

    def __init__(self, name, jacket, trousers, boots, belt, buttons, hands, jacket_maker="fabric", boot_top=BOOT_TOP,
                 pockets=False, stripe=None, bands=None, strap=None, boards=None, tabs=None, shirt=None):
        self.name, self.jacket, self.trousers, self.boots, self.belt = name, jacket, trousers, boots, belt
        self.buttons, self.hands, self.jacket_maker, self.boot_top = buttons, hands, jacket_maker, boot_top
        self.pockets, self.stripe, self.bands, self.strap = pockets, stripe, bands, strap
        self.boards, self.tabs, self.shirt = boards, tabs, shirt


# The outfits: the base texture an officer's dark tunic with a cross strap,
# shoulder boards, a striped trouser seam and riding boots; its substitutes,
# handed out in turn (the arena's guard takes c, its civilian a, its bot b), a
# civilian's leather jacket over a shirt, and jeans, a worker's reflective
# jacket with work gloves, a guard's field uniform.
OUTFITS = [
    Outfit("manekin", jacket=(62, 68, 84), trousers=(58, 63, 78), boots=(30, 28, 28), belt=(112, 68, 38),
           buttons=(204, 168, 84), hands=(34, 32, 32), boot_top=0.5, stripe=(150, 34, 32), strap=(112, 68, 38),
           boards=(190, 168, 100), tabs=(150, 34, 32)),
    Outfit("manekin_a", jacket=(106, 66, 42), trousers=(58, 78, 116), boots=(82, 54, 36), belt=(106, 66, 42),
           buttons=(170, 168, 156), hands=None, jacket_maker="leather", boot_top=0.9, shirt=(214, 222, 232)),
    Outfit("manekin_b", jacket=(206, 104, 34), trousers=(44, 56, 84), boots=(54, 42, 32), belt=(44, 56, 84),
           buttons=None, hands=(166, 126, 76), pockets=True, bands=(200, 200, 190)),
    Outfit("manekin_c", jacket=(98, 104, 68), trousers=(92, 98, 64), boots=(40, 36, 32), belt=(36, 32, 28),
           buttons=(52, 50, 40), hands=None, pockets=True),
]


def outfit_texel(o, cell, turn, along):
    """The maker and colour a texel of the outfit's body takes, and its
    shade. Torso: turn 0.5 is the front's middle, 0.75 the right side;
    sleeves: 0.5 the top, 0.75 the front; trouser legs: 0.5 the outside."""
    cloth = o.jacket_maker
    if cell == 0:
        front = abs(turn - 0.5)
        if o.strap and abs(turn - (0.35 + 0.3 * (along - BELT[0]) / (0.98 - BELT[0]))) < 0.025 and along > BELT[0]:
            return ("leather", o.strap), 0.9
        if o.strap and abs((1.0 - turn) % 1.0 - (0.35 + 0.3 * (along - BELT[0]) / (0.98 - BELT[0]))) < 0.025 \
                and along > BELT[0] and (turn < 0.25 or turn > 0.75):
            return ("leather", o.strap), 0.9
        if o.bands and (0.52 <= along <= 0.57 or 0.34 <= along <= 0.39):
            return ("fabric", o.bands), 1.0
        if BELT[0] <= along <= BELT[1] and o.jacket_maker != "leather":
            if front < 0.03:
                return ("leather", BUCKLE_COLOUR), 1.0
            return ("leather", o.belt), 0.95 if abs(along - (BELT[0] + BELT[1]) / 2) < 0.03 else 0.85
        if o.shirt and front < 0.04 and along > 0.2:
            if along > 0.92 and front < 0.025:
                return "skin", HEAD_COLOUR, 0.9
            button = front < 0.006 and (along - 0.3) % 0.14 < 0.02
            return ("fabric", o.shirt), 0.6 if button else 1.0
        if o.shirt and front < 0.05 and along > 0.2:
            return ("leather", o.jacket), 0.65
        if o.tabs and along > 0.93 and 0.03 < front < 0.09:
            return ("fabric", o.tabs), 1.0
        if o.buttons and front < 0.02 and along > 0.26 and (along - 0.26) % 0.13 < 0.03 and not o.shirt:
            return ("leather", o.buttons), 1.0
        if not o.shirt and front < (0.006 if o.buttons else 0.01) and along > 0.22:
            return (cloth, o.jacket), 0.7 if o.buttons else 0.5  # the placket's edge, or a zip
        if o.pockets and 0.6 <= along <= 0.8 and 0.05 <= front <= 0.15:
            flap = along >= 0.74
            edge = along <= 0.61 or front <= 0.06 or front >= 0.14 or abs(along - 0.74) < 0.01
            return (cloth, o.jacket), 0.72 if edge else 0.95 if flap else 1.0
        if along < 0.04:
            return (cloth, o.jacket), 0.8  # the hem
        if along > 0.95:
            return (cloth, o.jacket), 0.85  # the collar
        # A seam down either side.
        return (cloth, o.jacket), 0.8 if min(abs(turn - 0.25), abs(turn - 0.75)) < 0.008 else 1.0
    if cell in (1, 2):
        if along >= GLOVE:
            return ("leather", o.hands) if o.hands else ("skin", HEAD_COLOUR), 0.9 if o.hands else 1.0
        if o.boards and along < 0.13 and abs(turn - 0.5) < 0.09:
            return ("fabric", o.boards), 0.75 if along > 0.11 or abs(turn - 0.5) > 0.075 else 1.0
        if o.bands and 0.55 <= along <= 0.6:
            return ("fabric", o.bands), 1.0
        if along >= CUFF:
            return (cloth, o.jacket), 0.78 if along < CUFF + 0.01 else 0.9
        # The seam under the arm.
        return (cloth, o.jacket), 0.8 if min(turn, 1.0 - turn) < 0.012 else 1.0
    if cell in (3, 4):
        if along >= o.boot_top:
            return ("leather", o.boots), 0.75 if along < o.boot_top + 0.012 else 0.9
        if o.bands and 0.6 <= along <= 0.65:
            return ("fabric", o.bands), 1.0
        if o.stripe and abs(turn - 0.5) < 0.03:
            return ("fabric", o.stripe), 1.0
        seam = abs(turn - 0.5) < 0.008 or min(turn, 1.0 - turn) < 0.008
        knee = 0.92 if 0.4 <= along <= 0.5 and abs(turn - 0.25) < 0.2 else 1.0
        return ("fabric", o.trousers), 0.75 if seam else knee
    if cell in (5, 6):
        sole = turn < 0.15 or turn > 0.85
        laces = o.boot_top > 0.6 and abs(turn - 0.5) < 0.05 and along < 0.7 and (along * 30) % 1.0 < 0.3
        return ("leather", o.boots), 0.45 if sole else 0.7 if laces else 0.9
    return ("fabric", SPARE_COLOUR), 1.0


def painted_maps(size, seed, plan):
    """A texture and its normal map from a plan of ((maker, colour), shade)
    per texel."""
    made = surfaces(size, seed, sorted({key for key, _ in plan}))
    colour, height, specular = [], [], []
    for i, (key, factor) in enumerate(plan):
        c, h, s = made[key]
        colour.append(materials.shade(c[i], factor) + (255, ))
        height.append(h[i] * (0.6 + 0.4 * factor))
        specular.append(s[i])
    return tex.tga_bytes(size, colour), tex.tga_bytes(size, materials.normals(size, height, NORMAL_STRENGTH, specular))


def region_maps(torso_colour):
    """The region-coloured body texture and its normal map."""
    size = REGION_SIZE
    return painted_maps(size, 31, [region_texel(*cell_point(x, y, size), torso_colour) for y in range(size)
                                   for x in range(size)])


def outfit_maps(outfit):
    """The outfit's body texture and its normal map."""
    size = TEXTURE_SIZE
    plan = []
    for y in range(size):
        for x in range(size):
            texel = outfit_texel(outfit, *cell_point(x, y, size))
            # Skin comes as (maker, colour, shade): the face's form.
            plan.append(((texel[0], texel[1]), texel[2]) if len(texel) == 3 else texel)
    return painted_maps(size, 31, plan)


# The face, in head space: heights, and distances to either side of the
# middle measured around the head (radius FACE_RADIUS).
FACE_RADIUS = 8.5
EYES = (154.7, 156.3, 1.3, 4.5)
IRIS = (155.5, 2.9, 0.75)
LIDS = 156.0
BROWS = (157.4, 158.4, 1.2, 4.8)
LIPS = (149.0, 150.6, 2.8)
UNDER_NOSE = (151.8, 152.5, 1.3)
EARS = (151.5, 156.5)


def hairline(angle):
    """Height above which the hair grows: low at the back, high at the brow."""
    return 159.5 + 3.0 * math.cos(angle)


def head_texel(angle, y):
    """(maker, colour, shade) of a point of the head."""
    side = abs(angle) * FACE_RADIUS
    if y >= hairline(angle):
        return "fabric", HAIR_COLOUR, 1.0
    if EYES[0] <= y <= EYES[1] and EYES[2] <= side <= EYES[3]:
        if y >= LIDS:
            return "fabric", HAIR_COLOUR, 0.8
        if math.hypot(y - IRIS[0], side - IRIS[1]) <= IRIS[2]:
            return "skin", (52, 64, 80), 0.6
        return "skin", (236, 232, 226), 1.0
    if BROWS[0] <= y <= BROWS[1] and BROWS[2] <= side <= BROWS[3]:
        return "fabric", HAIR_COLOUR, 1.0
    if LIPS[0] <= y <= LIPS[1] and side <= LIPS[2]:
        return "skin", (168, 76, 68), 0.6 if abs(y - (LIPS[0] + LIPS[1]) / 2) < 0.25 else 1.0
    if UNDER_NOSE[0] <= y <= UNDER_NOSE[1] and side <= UNDER_NOSE[2]:
        return "skin", HEAD_COLOUR, 0.85
    if EARS[0] <= y <= EARS[1] and abs(abs(angle) - math.pi / 2) < 0.25:
        return "skin", HEAD_COLOUR, 0.9
    return "skin", HEAD_COLOUR, 1.0


def head_maps():
    """The head texture (face and hair over skin) and its normal map."""
    size = HEAD_TEXTURE_SIZE
    _, _, origin, _, extent, _, _ = PARTS["head"]
    inner = 1.0 - 2 * CELL_MARGIN
    plan = []
    for y in range(size):
        height_at = origin[1] + extent * max(0.0, min(1.0, ((y + 0.5) / size - CELL_MARGIN) / inner))
        for x in range(size):
            turn = ((x + 0.5) / size - CELL_MARGIN) / inner
            plan.append(head_texel((turn - 0.5) * 2 * math.pi, height_at))
    made = surfaces(size, 32, sorted({(m, c) for m, c, _ in plan}))
    colour, height, specular = [], [], []
    for i, (maker, c, factor) in enumerate(plan):
        texel, h, s = made[(maker, c)]
        colour.append(materials.shade(texel[i], factor) + (255, ))
        height.append(h[i] * factor)
        specular.append(s[i])
    return tex.tga_bytes(size, colour), tex.tga_bytes(size, materials.normals(size, height, NORMAL_STRENGTH, specular))


TEXTURE_FILES = ["manekin.tga", "manekin_glowa.tga"] + [o.name + ".tga" for o in OUTFITS[1:]]

# Lines of scripts\textures.txt and scripts\texture_substitutes.txt (written by
# gen_textures.py).
TEXTURE_DESCRIPTIONS = [line for name in TEXTURE_FILES for line in ("texture %s" % name, "plastic", "")]
SUBSTITUTE_LINES = ["texture manekin.tga"] + ["substitute %s.tga" % o.name for o in OUTFITS[1:]] + [""]

# ---- checks --------------------------------------------------------------------

ALLOWED_PATH = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!_\\.-")


class CheckFailed(Exception):
    pass


def require(condition, message):
    if not condition:
        raise CheckFailed(message)


def mat_mul(a, b):
    return [sum(a[r * 4 + k] * b[k * 4 + c] for k in range(4)) for r in range(4) for c in range(4)]


def written(values, binary):
    """Numbers as the file holds them."""
    return list(f32(values)) if binary else [float(number(v)) for v in values]


def check_offsets(binary):
    for bone, _, _ in BONES:
        world = [1.0 if r == c else 0.0 for r in range(4) for c in range(4)]
        chain, b = [], bone
        while b is not None:
            chain.append(b)
            b = PARENT[b]
        for b in chain:  # local first, then each parent's
            world = mat_mul(world, written(translation_matrix(bind_translation(b)), binary))
        product = mat_mul(written(offset_matrix(bone), binary), world)
        for r in range(4):
            for c in range(4):
                require(abs(product[r * 4 + c] - (1.0 if r == c else 0.0)) <= 1e-5,
                        "offset x bind world of %s is not the identity (%s)" % (bone, "binary" if binary else "text"))


def check_mesh(mesh, binary):
    require(len(mesh.positions) < 65536, "too many vertices")
    four = False
    for v, weights in enumerate(mesh.weights):
        require(1 <= len(weights) <= 4, "vertex %d has %d weights" % (v, len(weights)))
        values = written([w / 1000.0 for _, w in weights], binary) if binary else [float(weight_text(w))
                                                                                   for _, w in weights]
        require(abs(sum(values) - 1.0) <= 1e-6, "weights of vertex %d sum to %r" % (v, sum(values)))
        four = four or len(weights) == 4
    require(four, "no vertex has four weights")
    weighted = {b for b, _ in skin_bones(mesh)}
    for bone in weighted:
        require(not any(k in bone for k in ("ForeTwist", "Nub", "Finger")), "%s must carry no weights" % bone)
    require("Bone_szczeka" in weighted, "the jaw carries no weights")
    for a, b, c in mesh.faces:
        pa, pb, pc = mesh.positions[a], mesh.positions[b], mesh.positions[c]
        outward = add(add(mesh.normals[a], mesh.normals[b]), mesh.normals[c])
        require(dot(cross(sub(pb, pa), sub(pc, pa)), outward) > 0, "a triangle faces inward")


def check_skeleton():
    names = [n for n, _, _ in BONES]
    require(len(set(n.lower() for n in names)) == len(names), "two frames share a name")
    require(len(BIPED_NAMES) == 54 and len(set(BIPED_NAMES)) == 54, "the biped table is not 54 names")
    for n in BIPED_NAMES + RAGDOLL_BONES + ["Bone_szczeka", "Bone_brwi"]:
        require(n in POSITION, "bone %s is missing" % n)
    require(len(RAGDOLL_BONES) == 27, "the ragdoll bone list is not 27 names")
    for parent, aim in (("Bip01_Pelvis", "Bip01_Spine"), ("Bip01_Neck", "Bip01_Head"),
                        ("Bip01_L_UpperArm", "Bip01_L_Forearm"), ("Bip01_R_UpperArm", "Bip01_R_Forearm"),
                        ("Bip01_L_Hand", "Bip01_L_Finger1"), ("Bip01_R_Hand", "Bip01_R_Finger1")):
        kids = children_of(parent)
        require(len(kids) > 1 and kids[1] == aim, "the aim child of %s is not %s" % (parent, aim))
    for _, node, _ in SOCKETS:
        require(node in POSITION, "socket node %s is missing" % node)
    for _, _, zone, nodes, size in COLLISIONS:
        require(all(n in POSITION for n in nodes) and zone in ZONES and 6 <= size <= 16, "bad collision element")
    require(MENAZKA_TIE in POSITION, "the mess tin's node is missing")


def check_animation(data):
    n, sizes = bin_record_sizes(data)
    require(n == len(ANIMATED), "an animation lacks tracks")
    require(len(data) == 28 + sum(sizes), "record sizes do not add up")
    seconds, = struct.unpack_from("<d", data, 20)
    at = 28
    for size in sizes:
        nt, nr, ns = struct.unpack_from("<III", data, at + 168)
        times = struct.unpack_from("<%df" % (nt + nr + ns), data, at + 180)
        for start, count in ((0, nt), (nt, nr), (nt + nr, ns)):
            kind = times[start:start + count]
            require(count >= 1 and kind[0] == 0.0 and list(kind) == sorted(kind), "keys must start at 0, ascending")
            require(kind[-1] <= seconds * KEY_TIME_SCALE + 1e-6, "a key lies past the end")
        at += size


# The hips' limit planes (O, A, B) and the pairs (X, Y) tested against them:
# the bind pose has X - Y along the normal.
HIP_LIMITS = [
    ("L_miednica3", "miednica6", "L_miednica2", [("L_poldupek2", "L_miednica3"), ("L_poldupek1", "miednica6"),
                                                 ("L_udo9", "miednica5")]),
    ("L_poldupek4", "L_poldupek3", "L_udo8", [("L_udo6", "L_poldupek4"), ("L_udo5", "L_poldupek3")]),
    ("miednica6", "P_miednica4", "miednica5", [("P_poldupek2", "miednica6"), ("P_poldupek1", "P_miednica4"),
                                               ("P_udo8", "miednica5")]),
    ("P_poldupek4", "P_poldupek3", "P_udo8", [("P_udo6", "P_poldupek4"), ("P_udo5", "P_poldupek3")]),
]


def check_ragdoll(placed, distance, self_collision):
    require(len(PARTICLES) == 122 and len(set(PARTICLES)) == 122, "the particle list is not 122 names")
    names = {n.lower() for n in PARTICLES}
    lower = {n.lower(): n for n in PARTICLES}
    pairs = list(distance)
    for line in self_collision:
        words = line.split(" ")
        require(len(words) == 7, "self-collision line of %d words" % len(words))
        pairs += [(words[0], words[1]), (words[4], words[5])]
    for a, b in pairs:
        require(a.lower() in names and b.lower() in names, "a constraint names an unknown particle")
        d = length(sub(placed[lower[a.lower()]], placed[lower[b.lower()]]))
        require(d >= 0.05, "%s and %s are %.4f apart in the bind pose" % (a, b, d))
    # The hips' limits: the thigh's top stays below the pelvis and the
    # buttocks, tested against planes through three particles, normal
    # (A - O) x (B - O). A bind pose already beyond them has them fire from
    # a dead body's first step on, snapping thigh particles onto the buttocks
    # for as long as it lies; thighs much more than 14 apart put it there.
    for o, a, b, tested in HIP_LIMITS:
        n = cross(sub(placed[a], placed[o]), sub(placed[b], placed[o]))
        for x, y in tested:
            margin = dot(sub(placed[x], placed[y]), n) / length(n)
            require(margin > 0.25, "the bind pose is %.3f from the hip limit %s-%s" % (margin, x, y))


def check_placement_example():
    """The placement reproduces the standing skeleton's known particles. (The
    legs are left out: with the leg nearly straight, RotationBetweenVectors
    turns about PerpendicularVector's (1, 0, 1), as the engine does.)"""
    bones = {"Bip01_L_Thigh": (-10, 90, 0), "Bip01_R_Thigh": (10, 90, 0), "Bip01_L_UpperArm": (-20, 135, 0),
             "Bip01_R_UpperArm": (20, 135, 0), "Bip01_Spine": (0, 100, 0), "Bip01_Neck": (0, 140, 0),
             "Bip01_HeadNub": (0, 160, 0), "Bip01_L_Calf": (-10, 50, 1), "Bip01_L_Foot": (-10, 10, 0),
             "Bip01_R_Calf": (10, 50, 1), "Bip01_R_Foot": (10, 10, 0), "Bip01_L_Forearm": (-47, 135, 0),
             "Bip01_L_Hand": (-72, 135, 0), "Bip01_R_Forearm": (47, 135, 0), "Bip01_R_Hand": (72, 135, 0)}
    p = place_particles({k: tuple(float(c) for c in v) for k, v in bones.items()})
    for name, want, tolerance in (("P_miednica1", (20, 90, 7), 1e-9), ("miednica6", (0, 90, -7), 1e-9),
                                  ("L_tulow1", (-20, 128, 7), 1e-9), ("P_tulow2", (20, 142, 7), 1e-9),
                                  ("glowa1", (20, 140, 7), 1e-9), ("glowa5", (9, 160, 10.8), 1e-9),
                                  ("glowa7", (-9, 160, -6), 1e-9)):
        require(length(sub(p[name], want)) <= tolerance, "placement of %s is %r" % (name, p[name]))


def check_paths(paths):
    for path in paths:
        require(set(path) <= ALLOWED_PATH, "texture path %s holds a character the registry refuses" % path)


# ---- output --------------------------------------------------------------------


def build():
    """Every file as {data-relative path with backslashes: bytes}, checked."""
    check_placement_example()
    check_skeleton()
    for binary in (False, True):
        check_offsets(binary)
    high, low = build_meshes()
    check_mesh(high, False)
    check_mesh(low, True)
    files = {
        "models\\manekin\\manekin.x": model_text(high).encode("ascii"),
        "models\\manekin\\manekin_lowpoly.x": model_binary(low),
    }
    for outfit in OUTFITS:
        name = "models\\manekin\\" + outfit.name
        files[name + ".tga"], files[name + "_normal.tga"] = outfit_maps(outfit)
    for name, colour in REGION_TORSOS:
        colours, normals = region_maps(colour)
        files[REGIONS_DIR + name + REGIONS_EXTENSION] = colours
        files[REGIONS_DIR + name + "_normal" + REGIONS_EXTENSION] = normals
    files["models\\manekin\\manekin_glowa.tga"], files["models\\manekin\\manekin_glowa_normal.tga"] = head_maps()
    check_paths([p for p in files if p.endswith(".tga")] + MATERIALS)
    for name, seconds, loops, pose in ANIMATIONS:
        data = animation_file(seconds, pose)
        check_animation(data)
        files["models\\manekin\\animations\\" + name] = data
    files["models\\manekin\\animations\\animations_desc.txt"] = animations_desc()
    for name, seconds, loops, pose in COMMON_ANIMATIONS:
        data = animation_file(seconds, pose)
        check_animation(data)
        files["models\\common\\" + name] = data
        files["models\\common\\" + animation_name(name) + ".txt"] = lines_file(["standard_params 0 0 0 1"])
    files["models\\manekin\\sockets.txt"] = sockets_file()
    files["models\\manekin\\collisions.txt"] = collisions_file()
    files[MENAZKA_PREFAB] = menazka_file()
    placed = place_particles(POSITION)
    distance = distance_pairs(placed)
    self_collision = self_collision_lines()
    check_ragdoll(placed, distance, self_collision)
    files["models\\manekin\\death\\particles.txt"] = lines_file([particle_line(n) for n in PARTICLES])
    files["models\\manekin\\death\\distance_constraints.txt"] = lines_file(
        ["%s %s 1 1 0 0 0 dc" % pair for pair in distance])
    files["models\\manekin\\death\\selfcollision_constraints.txt"] = lines_file(self_collision)
    for path, data in files.items():
        if path.endswith(".txt"):
            require(b"\t" not in data and b"  " not in data, "%s holds tabs or double blanks" % path)
    return files


def main():
    data_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "data")
    try:
        files = build()
    except CheckFailed as e:
        print("gen_character: check failed, nothing written: %s" % e, file=sys.stderr)
        return 1
    xw.write_files(files, data_dir)
    return 0


if __name__ == "__main__":
    sys.exit(main())
