#!/usr/bin/env python3
"""Small hard-surface models built from a few solids: boxes, tubes (round or
many-sided, tapered, along any axis) and side profiles extruded to a
thickness. Used by the weapon and prop generators.

Plain Python 3, deterministic. Every face is clockwise seen from outside
(Direct3D's front faces); each vertex carries its normal and texture
coordinates, laid by projection onto the face at `span` model units per
repeat of the texture, so that a finish looks the same on every part.

    s = solids.Solid(span=12.0)
    s.tube("body", "gun_steel", (0, 0), 0.0, 20.0, 1.0, 1.0, 12)
    s.prism("body", "gun_black", [(z, y), ...], -1.0, 1.0)   # along x
    s.box("body", "gun_black", lo, hi)

Each triangle keeps its bone and its finish; `groups()` lists the finishes
in first use, the writers make one material of each.
"""
import math

# Axis of a tube or a prism: profile coordinates (a, b) and the distance t
# along the axis to a point.
AXES = {
    "x": lambda a, b, t: (t, b, a),  # profile in (z, y)
    "y": lambda a, b, t: (a, t, b),  # profile in (x, z)
    "z": lambda a, b, t: (a, b, t),  # profile in (x, y)
}
AXIS_INDEX = {"x": 0, "y": 1, "z": 2}


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def unit(v):
    n = math.sqrt(dot(v, v)) or 1.0
    return (v[0] / n, v[1] / n, v[2] / n)


def newell(points):
    """The polygon's normal by the standard cross product: for a polygon
    clockwise seen from outside it points outward."""
    x = y = z = 0.0
    for i, p in enumerate(points):
        q = points[(i + 1) % len(points)]
        x += (p[2] + q[2]) * (p[1] - q[1])
        y += (p[0] + q[0]) * (p[2] - q[2])
        z += (p[1] + q[1]) * (p[0] - q[0])
    return (x, y, z)


def area2(poly):
    return sum(p[0] * q[1] - q[0] * p[1] for p, q in zip(poly, poly[1:] + poly[:1])) / 2.0


def ear_clip(poly):
    """Triangles (index triples) of a simple 2D polygon, each in the
    polygon's own turning direction."""
    sign = 1.0 if area2(poly) > 0 else -1.0
    left = list(range(len(poly)))
    out = []

    def turn(a, b, c):
        return ((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0])) * sign

    def inside(p, a, b, c):
        return turn(a, b, p) > 0 and turn(b, c, p) > 0 and turn(c, a, p) > 0

    guard = 0
    while len(left) > 3 and guard < 10000:
        guard += 1
        for k in range(len(left)):
            i, j, m = left[k - 1], left[k], left[(k + 1) % len(left)]
            a, b, c = poly[i], poly[j], poly[m]
            if turn(a, b, c) <= 1e-12:
                continue
            if any(inside(poly[o], a, b, c) for o in left if o not in (i, j, m)):
                continue
            out.append((i, j, m))
            left.pop(k)
            break
        else:
            break  # degenerate: close with a fan
    for k in range(1, len(left) - 1):
        out.append((left[0], left[k], left[k + 1]))
    return out


class Solid:
    def __init__(self, span):
        self.span = span
        self.positions, self.normals, self.uvs = [], [], []
        self.faces, self.tags = [], []  # tags: (bone, finish) of each triangle

    # ---- faces -------------------------------------------------------------

    def planar_uv(self, p, outward):
        ax = max(range(3), key=lambda k: abs(outward[k]))
        s = self.span
        if ax == 1:
            return (p[0] / s, -p[2] / s)
        if ax == 0:
            return ((p[2] if outward[0] < 0 else -p[2]) / s, -p[1] / s)
        return ((-p[0] if outward[2] < 0 else p[0]) / s, -p[1] / s)

    def polygon(self, bone, finish, points, outward, normals=None, uvs=None):
        """A flat (or nearly flat) polygon facing `outward`; its corners in
        either order."""
        points = list(points)
        normals = list(normals) if normals else [unit(outward)] * len(points)
        uvs = list(uvs) if uvs else [self.planar_uv(p, outward) for p in points]
        if dot(newell(points), outward) < 0:
            points.reverse(), normals.reverse(), uvs.reverse()
        # Triangulated in the plane of its largest extent.
        ax = max(range(3), key=lambda k: abs(outward[k]))
        keep = [k for k in range(3) if k != ax]
        flat = [(p[keep[0]], p[keep[1]]) for p in points]
        base = len(self.positions)
        self.positions += points
        self.normals += normals
        self.uvs += uvs
        for i, j, k in ear_clip(flat):
            self.faces.append((base + i, base + j, base + k))
            self.tags.append((bone, finish))

    # ---- solids ------------------------------------------------------------

    def box(self, bone, finish, lo, hi):
        x0, y0, z0 = lo
        x1, y1, z1 = hi
        corners = {
            (0, 0, -1): [(x0, y1, z0), (x1, y1, z0), (x1, y0, z0), (x0, y0, z0)],
            (0, 0, 1): [(x1, y1, z1), (x0, y1, z1), (x0, y0, z1), (x1, y0, z1)],
            (-1, 0, 0): [(x0, y1, z1), (x0, y1, z0), (x0, y0, z0), (x0, y0, z1)],
            (1, 0, 0): [(x1, y1, z0), (x1, y1, z1), (x1, y0, z1), (x1, y0, z0)],
            (0, 1, 0): [(x0, y1, z1), (x1, y1, z1), (x1, y1, z0), (x0, y1, z0)],
            (0, -1, 0): [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)],
        }
        for outward, quad in corners.items():
            self.polygon(bone, finish, quad, outward)

    def tube(self, bone, finish, centre, t0, t1, r0, r1, sides, axis="z", caps=(True, True), inside=False,
             phase=0.0):
        """A round body from t0 (radius r0) to t1 (radius r1) along the axis
        through centre (profile coordinates), smooth round its side; caps
        close either end. `inside` turns the faces in (a bore)."""
        at = AXES[axis]
        k = AXIS_INDEX[axis]
        sign = -1.0 if inside else 1.0
        slope = (r0 - r1) / (t1 - t0) if t1 != t0 else 0.0
        ring = []
        for i in range(sides + 1):
            a = 2.0 * math.pi * (i + phase) / sides
            c, s = math.cos(a), math.sin(a)
            n = list(at(c, s, 0.0))
            n[k] = slope
            ring.append((c, s, tuple(sign * v for v in unit(n))))
        circumference = math.pi * (r0 + r1)
        for i in range(sides):
            (c0, s0, n0), (c1, s1, n1) = ring[i], ring[i + 1]
            quad = [at(centre[0] + r0 * c0, centre[1] + r0 * s0, t0), at(centre[0] + r0 * c1, centre[1] + r0 * s1, t0),
                    at(centre[0] + r1 * c1, centre[1] + r1 * s1, t1), at(centre[0] + r1 * c0, centre[1] + r1 * s0, t1)]
            u0, u1 = circumference * i / sides / self.span, circumference * (i + 1) / sides / self.span
            uvs = [(u0, t0 / self.span), (u1, t0 / self.span), (u1, t1 / self.span), (u0, t1 / self.span)]
            mid = tuple(sign * v for v in unit(tuple(a + b for a, b in zip(n0, n1))))
            self.polygon(bone, finish, quad, mid, [n0, n1, n1, n0], uvs)
        for t, r, cap, away in ((t0, r0, caps[0], -1.0), (t1, r1, caps[1], 1.0)):
            if not cap or r <= 0:
                continue
            outward = list(at(0.0, 0.0, 0.0))
            outward[k] = away * sign
            self.polygon(bone, finish,
                         [at(centre[0] + r * c, centre[1] + r * s, t) for c, s, _ in ring[:-1]], tuple(outward))

    def annulus(self, bone, finish, centre, t, outer, inner, sides, away, axis="z"):
        """A flat ring across the axis at t, facing `away` (+1 or -1 along
        the axis): a muzzle's face round its bore."""
        at = AXES[axis]
        k = AXIS_INDEX[axis]
        outward = [0.0, 0.0, 0.0]
        outward[k] = away
        for i in range(sides):
            a0, a1 = 2.0 * math.pi * i / sides, 2.0 * math.pi * (i + 1) / sides
            quad = [at(centre[0] + r * math.cos(a), centre[1] + r * math.sin(a), t)
                    for r, a in ((outer, a0), (outer, a1), (inner, a1), (inner, a0))]
            self.polygon(bone, finish, quad, tuple(outward))

    def lathe(self, bone, finish, centre, profile, sides, axis="y"):
        """A round body turned about the axis through centre: profile is
        (radius, t) from one end to the other, smooth round and along it;
        an end of non-zero radius is closed flat."""
        at = AXES[axis]
        k = AXIS_INDEX[axis]
        # Each profile point's normal in (radial, axial): the mean of its
        # segments' outward normals.
        seg = []
        for (r0, t0), (r1, t1) in zip(profile, profile[1:]):
            dr, dt = r1 - r0, t1 - t0
            n = math.hypot(dr, dt) or 1.0
            seg.append((dt / n, -dr / n))
        if seg and profile[-1][1] < profile[0][1]:
            seg = [(-a, -b) for a, b in seg]
        point_normals = []
        for i in range(len(profile)):
            near = [seg[j] for j in (i - 1, i) if 0 <= j < len(seg)]
            point_normals.append((sum(a for a, _ in near) / len(near), sum(b for _, b in near) / len(near)))

        def vertex(i, a):
            r, t = profile[i]
            c, s = math.cos(a), math.sin(a)
            radial, axial = point_normals[i]
            n = list(at(c * radial, s * radial, 0.0))
            n[k] = axial
            return at(centre[0] + r * c, centre[1] + r * s, t), unit(n)

        length = 0.0
        along = [0.0]
        for (r0, t0), (r1, t1) in zip(profile, profile[1:]):
            length += math.hypot(r1 - r0, t1 - t0)
            along.append(length)
        rmax = max(r for r, _ in profile)
        for i in range(len(profile) - 1):
            for j in range(sides):
                a0, a1 = 2.0 * math.pi * j / sides, 2.0 * math.pi * (j + 1) / sides
                corners = [vertex(i, a0), vertex(i, a1), vertex(i + 1, a1), vertex(i + 1, a0)]
                mid = unit(tuple(sum(c[1][m] for c in corners) for m in range(3)))
                u0, u1 = 2.0 * math.pi * rmax * j / sides / self.span, 2.0 * math.pi * rmax * (j + 1) / sides / self.span
                uvs = [(u0, along[i] / self.span), (u1, along[i] / self.span), (u1, along[i + 1] / self.span),
                       (u0, along[i + 1] / self.span)]
                if profile[i][0] <= 0.0:  # the pole: one triangle
                    self.polygon(bone, finish, [corners[0][0], corners[2][0], corners[3][0]], mid,
                                 [corners[0][1], corners[2][1], corners[3][1]], [uvs[0], uvs[2], uvs[3]])
                elif profile[i + 1][0] <= 0.0:
                    self.polygon(bone, finish, [c[0] for c in corners[:3]], mid, [c[1] for c in corners[:3]], uvs[:3])
                else:
                    self.polygon(bone, finish, [c[0] for c in corners], mid, [c[1] for c in corners], uvs)
        for i, away in ((0, -1.0), (len(profile) - 1, 1.0)):
            r, t = profile[i]
            if r <= 0.0:
                continue
            direction = away if profile[-1][1] > profile[0][1] else -away
            outward = [0.0, 0.0, 0.0]
            outward[k] = direction
            self.polygon(bone, finish, [vertex(i, 2.0 * math.pi * j / sides)[0] for j in range(sides)],
                         tuple(outward))

    def prism(self, bone, finish, profile, t0, t1, axis="x"):
        """A side profile (a simple polygon in the axis' profile plane)
        extruded from t0 to t1."""
        at = AXES[axis]
        k = AXIS_INDEX[axis]
        turning = 1.0 if area2(profile) > 0 else -1.0
        for p, q in zip(profile, profile[1:] + profile[:1]):
            # Outward: the profile's edge turned away from its inside.
            da, db = q[0] - p[0], q[1] - p[1]
            outward = at(db * turning, -da * turning, 0.0)
            quad = [at(p[0], p[1], t0), at(q[0], q[1], t0), at(q[0], q[1], t1), at(p[0], p[1], t1)]
            self.polygon(bone, finish, quad, unit(outward))
        for t, away in ((t0, -1.0), (t1, 1.0)):
            outward = [0.0, 0.0, 0.0]
            outward[k] = away
            self.polygon(bone, finish, [at(a, b, t) for a, b in profile], tuple(outward))

    # ---- reading back ------------------------------------------------------

    def finishes(self):
        out = []
        for _, f in self.tags:
            if f not in out:
                out.append(f)
        return out

    def bounds(self, bone=None):
        pts = [self.positions[i] for face, tag in zip(self.faces, self.tags) for i in face
               if bone is None or tag[0] == bone]
        return tuple(min(p[k] for p in pts) for k in range(3)), tuple(max(p[k] for p in pts) for k in range(3))

    def flat_faces(self):
        """(finish, normal, corners) of each triangle, its normal the face's
        own: for writers that shade flat and lay their own coordinates."""
        out = []
        for (a, b, c), (_, finish) in zip(self.faces, self.tags):
            corners = [self.positions[a], self.positions[b], self.positions[c]]
            out.append((finish, unit(newell(corners)), corners))
        return out

    def scaled(self, factor):
        """The solid stretched by (fx, fy, fz), its normals turned to match."""
        fx, fy, fz = factor
        self.positions = [(x * fx, y * fy, z * fz) for x, y, z in self.positions]
        self.normals = [unit((x / fx, y / fy, z / fz)) for x, y, z in self.normals]
        return self
