#!/usr/bin/env python3
"""Writes the demo meshes as DirectX .x files, in each of the file's forms.

    models/box.x       a 64-unit crate standing on the origin (y from 0 to 64), text
    models/plane.x     a 1024 x 1024 floor at y = 0, facing up, compressed text (tzip)
    models/water.x     a 256 x 256 pool surface at y = 0, facing up, its texture
                       repeated twice, text
    models/lava.x      a 256 x 256 lava surface at y = 0, facing up, text
    models/crate.x     a 48-unit crate whose top is a grate (two materials), binary
    prefabs/props/crate_offset.x     a 32-unit crate authored 200 units off its
                                     origin, binary; the mesh manager centres it
    prefabs/props/marker_nocenter.x  a 16-unit post authored beside its origin,
                                     compressed binary (bzip); kept where authored
    models/tree.x      a tree (is_it_tree in the world): a 16-unit trunk 160 high
                       (bark.tga) and two crossed upright leaf quads 160 wide
                       from y = 80 to 240 (leaves.tga, transparent), binary
    models/sky.x       the sky around the eye, compressed binary (bzip): a
                       960-unit sphere whose texture follows the elevation
                       (sky_gradient.tga) and a translucent cloud layer over
                       it (sky_layer.tga); see sky_dome()
    models/hall_floor.x .. cage_platform.x  the demo room's floors, walls and
                       platforms (WORLD_MESHES), built at their size with the
                       material library's textures at its steady texel density
    models/alcove_floor.x  an inside alcove floor under the hall lamp: 256 x 256
                       facing up in 16 x 16 quads sharing their corners, text,
                       with the light of the world's lamps baked into its
                       vertex colours (MeshVertexColors): the sum of each
                       visible light's colour times its power times
                       (1 - distance / range)^2 at where worlds\test.w places
                       the vertex, clamped to 0..1 (the lamps and the
                       placement are read from the world file)
    prefabs/bronie/granat.x  the hand grenade a character throws: 6 x 8 x 6
                       round its origin, metal plates, text

Each face has its own normals and texture coordinates, and each material a
texture file name. The optimised-mesh cache entries (!opt) of the rewritten
meshes are deleted, so that the next run rebuilds them. Run from anywhere:
the files go to the repository's data/, or to the data directory given as
the first argument.
"""
import math
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import materials  # noqa: E402  (the material library: textures and texel density)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")

HEADER = "xof 0303txt 0032\n"


def write_files(files, data_dir):
    """Writes {"folder\\name": bytes} under data_dir, folders made as needed."""
    for relative, data in files.items():
        path = os.path.join(data_dir, *relative.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    print("wrote %d files under %s" % (len(files), data_dir))


def fmt(v):
    return ("%.6f" % v).rstrip("0").rstrip(".") if v != int(v) else "%d.0" % v


def mesh_text(mesh_name, quads, texture, diffuse=(1.0, 1.0, 1.0, 1.0), repeat=1.0):
    """quads: list of (normal, [4 corners]) with corners clockwise seen from the normal side."""
    positions, uvs, faces, normals = [], [], [], []
    for n, (normal, corners) in enumerate(quads):
        base = len(positions)
        positions += corners
        uvs += [(0, 0), (repeat, 0), (repeat, repeat), (0, repeat)]
        faces.append([base, base + 1, base + 2, base + 3])
        normals.append(normal)
    lines = []
    lines.append("Frame %s {" % mesh_name)
    lines.append(" FrameTransformMatrix {")
    lines.append("  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;")
    lines.append(" }")
    lines.append(" Mesh %s_mesh {" % mesh_name)
    lines.append("  %d;" % len(positions))
    lines.append(",\n".join("  %s;%s;%s;" % tuple(fmt(c) for c in p) for p in positions) + ";")
    lines.append("  %d;" % len(faces))
    lines.append(",\n".join("  4;%d,%d,%d,%d;" % tuple(f) for f in faces) + ";")
    lines.append("  MeshNormals {")
    lines.append("   %d;" % len(normals))
    lines.append(",\n".join("   %s;%s;%s;" % tuple(fmt(c) for c in nrm) for nrm in normals) + ";")
    lines.append("   %d;" % len(faces))
    lines.append(",\n".join("   4;%d,%d,%d,%d;" % (i, i, i, i) for i in range(len(faces))) + ";")
    lines.append("  }")
    lines.append("  MeshTextureCoords {")
    lines.append("   %d;" % len(uvs))
    lines.append(",\n".join("   %s;%s;" % tuple(fmt(c) for c in uv) for uv in uvs) + ";")
    lines.append("  }")
    lines.append("  MeshMaterialList {")
    lines.append("   1;")
    lines.append("   %d;" % len(faces))
    lines.append(",\n".join("   0" for _ in faces) + ";")
    lines.append("   Material {")
    lines.append("    %s;%s;%s;%s;;" % tuple(fmt(c) for c in diffuse))
    lines.append("    8.0;")
    lines.append("    0.2;0.2;0.2;;")
    lines.append("    0.0;0.0;0.0;;")
    lines.append('    TextureFilename { "%s"; }' % texture.replace("\\", "\\\\"))
    lines.append("   }")
    lines.append("  }")
    lines.append(" }")
    lines.append("}")
    return HEADER + "\n".join(lines) + "\n"


def box(size, height):
    h = size / 2.0
    x0, x1, y0, y1, z0, z1 = -h, h, 0.0, height, -h, h
    # Corners clockwise seen from outside (Direct3D's front faces).
    return [
        ((0, 0, -1), [(x0, y1, z0), (x1, y1, z0), (x1, y0, z0), (x0, y0, z0)]),
        ((0, 0, 1), [(x1, y1, z1), (x0, y1, z1), (x0, y0, z1), (x1, y0, z1)]),
        ((-1, 0, 0), [(x0, y1, z1), (x0, y1, z0), (x0, y0, z0), (x0, y0, z1)]),
        ((1, 0, 0), [(x1, y1, z0), (x1, y1, z1), (x1, y0, z1), (x1, y0, z0)]),
        ((0, 1, 0), [(x0, y1, z1), (x1, y1, z1), (x1, y1, z0), (x0, y1, z0)]),
        ((0, -1, 0), [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)]),
    ]


def plane(size):
    h = size / 2.0
    return [((0, 1, 0), [(-h, 0.0, h), (h, 0.0, h), (h, 0.0, -h), (-h, 0.0, -h)])]


def quads_to_mesh(quads, materials_of_quads):
    """Positions, triangles (fans of the quads), per-face normals, uvs, face materials."""
    positions, uvs, faces, normals, face_normals, face_materials = [], [], [], [], [], []
    for n, (normal, corners) in enumerate(quads):
        base = len(positions)
        positions += corners
        uvs += [(0, 0), (1, 0), (1, 1), (0, 1)]
        faces.append([base, base + 1, base + 2, base + 3])
        normals.append(normal)
        face_normals.append([n] * 4)
        face_materials.append(materials_of_quads[n])
    return positions, uvs, faces, normals, face_normals, face_materials


# The binary form: 16-bit tokens; names and strings with a 32-bit length;
# lists of 32-bit integers or floats with a 32-bit count.
T_NAME, T_STRING, T_INTEGER_LIST, T_FLOAT_LIST = 1, 2, 6, 7
T_OBRACE, T_CBRACE, T_SEMICOLON = 10, 11, 20


def tok(t):
    return struct.pack("<H", t)


def name(n):
    return tok(T_NAME) + struct.pack("<I", len(n)) + n.encode()


def string(s):
    return tok(T_STRING) + struct.pack("<I", len(s)) + s.encode() + tok(T_SEMICOLON)


def ints(values):
    return tok(T_INTEGER_LIST) + struct.pack("<I", len(values)) + struct.pack("<%dI" % len(values), *values)


def floats(values):
    return tok(T_FLOAT_LIST) + struct.pack("<I", len(values)) + struct.pack("<%df" % len(values), *values)


def obj(type_name, body):
    return name(type_name) + tok(T_OBRACE) + body + tok(T_CBRACE)


def named(type_name, object_name, body):
    return name(type_name) + name(object_name) + tok(T_OBRACE) + body + tok(T_CBRACE)


def mesh_binary(quads, materials, materials_of_quads, offset=(0.0, 0.0, 0.0)):
    """A binary .x body (after the header): one Mesh with normals, uvs and materials."""
    positions, uvs, faces, normals, face_normals, face_materials = quads_to_mesh(quads, materials_of_quads)
    positions = [tuple(p[i] + offset[i] for i in range(3)) for p in positions]
    body = ints([len(positions)]) + floats([c for p in positions for c in p])
    body += ints([len(faces)] + [v for f in faces for v in [len(f)] + f])
    body += obj("MeshNormals", ints([len(normals)]) + floats([c for n in normals for c in n]) +
                ints([len(face_normals)] + [v for f in face_normals for v in [len(f)] + f]))
    body += obj("MeshTextureCoords", ints([len(uvs)]) + floats([c for uv in uvs for c in uv]))
    mats = b""
    for diffuse, texture in materials:
        mats += obj("Material", floats(list(diffuse) + [8.0, 0.2, 0.2, 0.2, 0.0, 0.0, 0.0]) +
                    obj("TextureFilename", string(texture)))
    body += obj("MeshMaterialList", ints([len(materials), len(face_materials)] + face_materials) + mats)
    return obj("Mesh", body)


def compress(header, body):
    """MSZIP: the inflated size of the whole file, then blocks of at most 32 KB,
    each raw deflate with the previous block as its dictionary."""
    out = header.encode() + struct.pack("<I", len(header) + len(body))
    previous = b""
    for start in range(0, len(body), 32768):
        block = body[start:start + 32768]
        c = zlib.compressobj(9, zlib.DEFLATED, -15, zdict=previous) if previous else \
            zlib.compressobj(9, zlib.DEFLATED, -15)
        data = b"CK" + c.compress(block) + c.flush(zlib.Z_FINISH)
        out += struct.pack("<HH", len(block), len(data)) + data
        previous = block
    return out


def cache_name(relative):
    """The optimised-mesh cache of a mesh requested as the given data path."""
    return "!opt\\" + relative.replace("\\", "_") + "vx.x"


def offset_box(size, height, dx):
    return [(n, [(x + dx, y, z) for (x, y, z) in c]) for n, c in box(size, height)]


def inward(quad):
    """The same quad seen from its other side (corners reversed, normal flipped)."""
    normal, corners = quad
    return tuple(-c for c in normal), list(reversed(corners))


SKY_RADIUS = 960.0
SKY_SEGMENTS, SKY_RINGS = 32, 24  # around, and from the nadir to the zenith
SKY_TEXTURES = ["textures\\" + materials.SKY_TEXTURES[0], "textures\\" + materials.SKY_TEXTURES[1]]


def sky_dome():
    """The sky around the eye, seen from inside (binary .x body): a sphere of
    SKY_RADIUS whose texture coordinate v follows the elevation alone (the
    gradient of materials.sky_colour, no kinks anywhere), then the cloud
    layer: a flat square materials.CLOUD_HEIGHT over the eye, its texture
    spread once over it, drawn over the sphere."""
    positions, uvs, faces = [], [], []
    for r in range(SKY_RINGS + 1):
        elevation = -90.0 + 180.0 * r / SKY_RINGS
        e = math.radians(elevation)
        for k in range(SKY_SEGMENTS + 1):
            a = 2 * math.pi * k / SKY_SEGMENTS
            positions.append((SKY_RADIUS * math.cos(e) * math.cos(a), SKY_RADIUS * math.sin(e),
                              SKY_RADIUS * math.cos(e) * math.sin(a)))
            uvs.append((0.5, materials.sky_v(elevation)))
    row = SKY_SEGMENTS + 1
    for r in range(SKY_RINGS):
        for k in range(SKY_SEGMENTS):
            a, b, c, d = r * row + k, r * row + k + 1, (r + 1) * row + k + 1, (r + 1) * row + k
            faces += [(a, d, c), (a, c, b)]  # clockwise seen from inside
    materials_of_faces = [0] * len(faces)
    h, y = materials.CLOUD_HALF, materials.CLOUD_HEIGHT
    base = len(positions)
    positions += [(-h, y, h), (h, y, h), (h, y, -h), (-h, y, -h)]
    uvs += [(0.0, 0.0), (1.0, 0.0), (1.0, 1.0), (0.0, 1.0)]
    faces += [(base, base + 3, base + 2), (base, base + 2, base + 1)]  # seen from below
    materials_of_faces += [1, 1]
    positions = [tuple(round(c, 4) for c in p) for p in positions]
    # Normals toward the eye; the sky is drawn unlit.
    normals = [tuple(-c / SKY_RADIUS for c in p) if i < base else (0.0, -1.0, 0.0) for i, p in enumerate(positions)]
    body = ints([len(positions)]) + floats([c for p in positions for c in p])
    body += ints([len(faces)] + [v for f in faces for v in [3] + list(f)])
    body += obj("MeshNormals", ints([len(normals)]) + floats([c for n in normals for c in n]) +
                ints([len(faces)] + [v for f in faces for v in [3] + list(f)]))
    body += obj("MeshTextureCoords", ints([len(uvs)]) + floats([c for uv in uvs for c in uv]))
    mats = b""
    for texture in SKY_TEXTURES:
        mats += obj("Material", floats([1.0, 1.0, 1.0, 1.0, 8.0, 0.2, 0.2, 0.2, 0.0, 0.0, 0.0]) +
                    obj("TextureFilename", string(texture)))
    body += obj("MeshMaterialList", ints([len(SKY_TEXTURES), len(faces)] + materials_of_faces) + mats)
    return obj("Mesh", body)


# The baked light of an inside area comes from the lamps of the world that
# places it: every visible light of worlds\test.w with its position, range,
# colour and power, and the area's own placement there.
WORLD_FILE = os.path.join("worlds", "test.w")
ALCOVE_NAME = "alcove_floor"
ALCOVE_SIZE, ALCOVE_QUADS = 256.0, 16
VISIBLE = 1  # the first flag word's visible bit


def world_objects(path):
    """(kind, {key: [values]}) of each object block of a world file."""
    objects = []
    with open(path, newline="", encoding="latin-1") as f:
        for line in f.read().splitlines():
            if not line.strip():
                continue
            if not line[0].isspace():
                objects.append((line.split()[0], {}))
            elif objects:
                words = line.split()
                objects[-1][1][words[0]] = words[1:]
    return objects


def position_of(keys):
    return tuple(float(keys.get(k, ["0"])[0]) for k in ("xpos", "ypos", "zpos"))


def world_lamps(objects):
    """(position, range, colour, power) of every visible light."""
    lamps = []
    for kind, keys in objects:
        if kind != "light" or not int(keys.get("flags", ["0"])[0]) & VISIBLE:
            continue
        lamps.append((position_of(keys), float(keys["range"][0]),
                      tuple(float(c) for c in keys["diffuse"]), float(keys["power"][0])))
    if not lamps:
        raise SystemExit(f"{WORLD_FILE}: no visible light to bake")
    return lamps


def placement_of(objects, name):
    for _, keys in objects:
        if keys.get("name") == [name]:
            return position_of(keys)
    raise SystemExit(f"{WORLD_FILE}: no object named {name}")


def baked_light(point, lamps):
    """The sum of every lamp's colour times its power times
    (1 - distance / range)^2 at a world point, clamped to 0..1."""
    total = [0.0, 0.0, 0.0]
    for position, reach, colour, power in lamps:
        d = sum((point[i] - position[i]) ** 2 for i in range(3)) ** 0.5
        fall = max(0.0, 1.0 - d / reach) ** 2
        for i in range(3):
            total[i] += colour[i] * power * fall
    return tuple(min(1.0, c) for c in total)


def alcove_floor_text(lamps, placement):
    """A grid of quads facing up whose corners are shared, with a vertex
    colour each: the lamps' light where the world places the vertex."""
    n, h = ALCOVE_QUADS, ALCOVE_SIZE / 2.0
    step = ALCOVE_SIZE / n
    # Row r runs from z = +h (r = 0) toward -z; column c from x = -h.
    positions = [(-h + c * step, 0.0, h - r * step) for r in range(n + 1) for c in range(n + 1)]
    uvs = [(c / 4.0, r / 4.0) for r in range(n + 1) for c in range(n + 1)]
    # Clockwise seen from above: top left, top right, bottom right, bottom left.
    faces = [(r * (n + 1) + c, r * (n + 1) + c + 1, (r + 1) * (n + 1) + c + 1, (r + 1) * (n + 1) + c)
             for r in range(n) for c in range(n)]
    colours = [baked_light(tuple(p[i] + placement[i] for i in range(3)), lamps) for p in positions]
    lines = ["Frame alcove_floor {", " FrameTransformMatrix {",
             "  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;", " }",
             " Mesh alcove_floor_mesh {", "  %d;" % len(positions),
             ",\n".join("  %s;%s;%s;" % tuple(fmt(c) for c in p) for p in positions) + ";",
             "  %d;" % len(faces),
             ",\n".join("  4;%d,%d,%d,%d;" % f for f in faces) + ";",
             "  MeshNormals {", "   1;", "   0.0;1.0;0.0;;", "   %d;" % len(faces),
             ",\n".join("   4;0,0,0,0;" for _ in faces) + ";", "  }",
             "  MeshTextureCoords {", "   %d;" % len(uvs),
             ",\n".join("   %s;%s;" % tuple(fmt(c) for c in uv) for uv in uvs) + ";", "  }",
             "  MeshVertexColors {", "   %d;" % len(colours),
             ",\n".join("   %d;%s;%s;%s;1.0;;" % ((i,) + tuple(fmt(round(c, 4)) for c in col))
                        for i, col in enumerate(colours)) + ";", "  }",
             "  MeshMaterialList {", "   1;", "   %d;" % len(faces),
             ",\n".join("   0" for _ in faces) + ";",
             "   Material {", "    1.0;1.0;1.0;1.0;;", "    8.0;", "    0.2;0.2;0.2;;", "    0.0;0.0;0.0;;",
             '    TextureFilename { "textures\\\\alcove.tga"; }', "   }", "  }", " }", "}"]
    return HEADER + "\n".join(lines) + "\n"


def tree():
    # A 16-unit trunk 160 high and two crossed upright leaf quads, 160 wide,
    # from y = 80 to 240 (the trunk's material 0, the leaves' 1).
    quads = box(16.0, 160.0)
    h, y0, y1 = 80.0, 80.0, 240.0
    quads = quads + [((0, 0, -1), [(-h, y1, 0.0), (h, y1, 0.0), (h, y0, 0.0), (-h, y0, 0.0)]),
                     ((1, 0, 0), [(0.0, y1, -h), (0.0, y1, h), (0.0, y0, h), (0.0, y0, -h)])]
    return quads, [0] * 6 + [1, 1]


# ---- Meshes of the material library ---------------------------------------------


def textured_box(lo, hi, sides, top=None, bottom=None):
    """Faces (material, normal, corners) of a box from corner lo to corner hi
    built at its real size: the four sides of one material, the top and the
    bottom of their own (the sides' when not given)."""
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    return [
        (sides, (0, 0, -1), [(x0, y1, z0), (x1, y1, z0), (x1, y0, z0), (x0, y0, z0)]),
        (sides, (0, 0, 1), [(x1, y1, z1), (x0, y1, z1), (x0, y0, z1), (x1, y0, z1)]),
        (sides, (-1, 0, 0), [(x0, y1, z1), (x0, y1, z0), (x0, y0, z0), (x0, y0, z1)]),
        (sides, (1, 0, 0), [(x1, y1, z0), (x1, y1, z1), (x1, y0, z1), (x1, y0, z0)]),
        (top or sides, (0, 1, 0), [(x0, y1, z1), (x1, y1, z1), (x1, y1, z0), (x0, y1, z0)]),
        (bottom or sides, (0, -1, 0), [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)]),
    ]


def textured_floor(material, x0, z0, x1, z1, y=0.0):
    """One face looking up over x0..x1, z0..z1."""
    return [(material, (0, 1, 0), [(x0, y, z1), (x1, y, z1), (x1, y, z0), (x0, y, z0)])]


def material_mesh_text(mesh_name, faces):
    """A text .x mesh of faces (material, normal, corners clockwise seen from
    the normal's side), one material (texture) per library material, texture
    coordinates from materials.uv: every face at the library's texel density
    however large it is."""
    names = []
    for m, _, _ in faces:
        if m not in names:
            names.append(m)
    positions, uvs, polys, normals = [], [], [], []
    for m, normal, corners in faces:
        polys.append(list(range(len(positions), len(positions) + len(corners))))
        positions += corners
        uvs += [materials.uv(m, c, normal) for c in corners]
        normals.append(normal)
    lines = ["Frame %s {" % mesh_name, " FrameTransformMatrix {",
             "  1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0;;", " }",
             " Mesh %s_mesh {" % mesh_name, "  %d;" % len(positions),
             ",\n".join("  %s;%s;%s;" % tuple(fmt(c) for c in p) for p in positions) + ";",
             "  %d;" % len(polys),
             ",\n".join("  %d;%s;" % (len(f), ",".join(str(i) for i in f)) for f in polys) + ";",
             "  MeshNormals {", "   %d;" % len(normals),
             ",\n".join("   %s;%s;%s;" % tuple(fmt(c) for c in n) for n in normals) + ";",
             "   %d;" % len(polys),
             ",\n".join("   %d;%s;" % (len(f), ",".join([str(i)] * len(f))) for i, f in enumerate(polys)) + ";",
             "  }", "  MeshTextureCoords {", "   %d;" % len(uvs),
             ",\n".join("   %s;%s;" % tuple(fmt(round(c, 6)) for c in t) for t in uvs) + ";", "  }",
             "  MeshMaterialList {", "   %d;" % len(names), "   %d;" % len(faces),
             ",\n".join("   %d" % names.index(m) for m, _, _ in faces) + ";"]
    for m in names:
        lines += ["   Material {", "    1.0;1.0;1.0;1.0;;", "    8.0;", "    0.2;0.2;0.2;;", "    0.0;0.0;0.0;;",
                  '    TextureFilename { "textures\\\\%s"; }' % materials.texture_name(m), "   }"]
    lines += ["  }", " }", "}"]
    return HEADER + "\n".join(lines) + "\n"


# The demo room's surfaces, each built at its size in the world (no scaling).
WORLD_MESHES = {
    "models\\hall_floor.x": ("hall_floor", textured_floor("floor_tiles", -512.0, -512.0, 512.0, 512.0)),
    "models\\yard_floor.x": ("yard_floor", textured_floor("grass", -512.0, -512.0, 512.0, 512.0)),
    "models\\wall_brick.x": ("wall_brick", textured_box((-512.0, 0.0, -8.0), (512.0, 256.0, 8.0), "brick", "concrete")),
    "models\\wall_plaster.x": ("wall_plaster",
                               textured_box((-8.0, 0.0, -512.0), (8.0, 256.0, 512.0), "plaster", "concrete")),
    "models\\partition.x": ("partition", textured_box((-8.0, 0.0, -64.0), (8.0, 128.0, 64.0), "metal_plates")),
    "models\\lift_platform.x": ("lift_platform",
                                textured_box((-64.0, 0.0, -64.0), (64.0, 16.0, 64.0), "metal_plates")),
    "models\\cage_platform.x": ("cage_platform",
                                textured_box((-48.0, 0.0, -48.0), (48.0, 16.0, 48.0), "metal_plates")),
}

# The characters' props, built at their size round their origin.
PROP_MESHES = {
    "prefabs\\bronie\\granat.x": ("granat", textured_box((-3.0, -4.0, -3.0), (3.0, 4.0, 3.0), "metal_plates")),
}


def main():
    white = (1.0, 1.0, 1.0, 1.0)
    # Another data directory may be given (the generator test writes into a
    # temporary one, with the world file copied into it).
    root = sys.argv[1] if len(sys.argv) > 1 else DATA
    world = world_objects(os.path.join(root, WORLD_FILE))
    files = {
        "models\\box.x": mesh_text("box", box(64.0, 64.0), "textures\\crate.tga").encode(),
        "models\\water.x": mesh_text("water", plane(256.0), "textures\\water.tga", repeat=2.0).encode(),
        "models\\lava.x": mesh_text("lava", plane(256.0), "textures\\lava.tga").encode(),
        "models\\plane.x": compress("xof 0303tzip0032",
                                    mesh_text("plane", plane(1024.0), "textures\\floor.tga")[16:].encode()),
        # Sides crate, top grate (the fifth quad faces up).
        "models\\crate.x": b"xof 0303bin 0032" + mesh_binary(
            box(48.0, 48.0), [(white, "textures\\crate.tga"), (white, "textures\\grate.tga")],
            [0, 0, 0, 0, 1, 0]),
        "prefabs\\props\\crate_offset.x": b"xof 0303bin 0032" + mesh_binary(
            box(32.0, 32.0), [(white, "textures\\crate.tga")], [0] * 6, offset=(200.0, 0.0, 0.0)),
        "prefabs\\props\\marker_nocenter.x": compress("xof 0303bzip0032", mesh_binary(
            box(16.0, 64.0), [(white, "textures\\paint.dds")], [0] * 6, offset=(40.0, 0.0, 0.0))),
        "models\\tree.x": b"xof 0303bin 0032" + mesh_binary(
            tree()[0], [(white, "textures\\bark.tga"), (white, "textures\\leaves.tga")], tree()[1]),
        "models\\sky.x": compress("xof 0303bzip0032", sky_dome()),
        "models\\alcove_floor.x": alcove_floor_text(world_lamps(world), placement_of(world, ALCOVE_NAME)).encode(),
    }
    for relative, (mesh_name, faces) in list(WORLD_MESHES.items()) + list(PROP_MESHES.items()):
        files[relative] = material_mesh_text(mesh_name, faces).encode()
    for relative, data in files.items():
        path = os.path.join(root, *relative.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        print("wrote", os.path.join("data", *relative.split("\\")))
        cached = os.path.join(root, *cache_name(relative).split("\\"))
        if os.path.exists(cached):
            os.remove(cached)
            print("deleted", os.path.relpath(cached, root))


if __name__ == "__main__":
    main()
