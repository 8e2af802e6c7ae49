#!/usr/bin/env python3
"""Writes path files of grid graphs in the game's path-file format (what
CPathMgr::SavePaths writes): one path of n x m nodes 96 apart on a flat floor
(node points 56 above it), each linked to its eight neighbours, with holes
(grid cells left out) and stick markers whose two ends are nodes of a row.

    tools/gen_pth.py N M OUT [--hole I,J ...] [--markers K] [--id A,B,C]

Nodes are numbered row by row (node j * N + i at x = 96 i, z = 96 j; a hole
keeps its number unused) and written newest first, as the game writes a
graph it made. The markers name objects "grid_marker_<k>", which a world
without them reports as missing when the file is read.

Without arguments it writes the path-file fuzz target's seeds,
tests/fuzz/corpus/path_file/ (the arena's file is copied beside them), and
the graphs the search's tests and benchmarks walk, tests/actors/graphs/:

  corridor_l.pth  an L-shaped corridor three nodes wide: a leg of 12 along x,
                  a leg of 12 along z at its far end (63 nodes);
  field3200.pth   a 70 x 50 field with four walls two nodes thick cut out of
                  it, alternately from the near and the far edge, so that a
                  crossing winds round them (3200 nodes, the most a path holds);
  estimates.pth   a 5 x 12 field on the open floor east of the arena's
                  middle (from (1000, -1000)) with a 2 x 3 hole at x 3-4,
                  z 4-6 where the estimates' tests stand a block: the
                  characters' cover, shooting points, corridors and steps;
  maze.pth        a maze of 12 x 12 rooms (one node a room and one a doorway)
                  carved from a fixed seed over all but the far column of
                  rooms, which is a corridor of its own with no door into the
                  maze (the far side is closed).
"""
import argparse
import os
import shutil
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SPACING = 96.0
NODE_HEIGHT = 56.0
# Direction slots: 0 +z, 1 +x+z, 2 +x, 3 +x-z, 4 -z, 5 -x-z, 6 -x, 7 -x+z.
SLOTS = [(0, 1), (1, 1), (1, 0), (1, -1), (0, -1), (-1, -1), (-1, 0), (-1, 1)]


def grid_text(n, m, holes=(), markers=0, ident=(1, 2, 3), checksum=0, origin=(0.0, 0.0)):
    holes = set(holes)
    cells = [(i, j) for j in range(m) for i in range(n) if (i, j) not in holes]
    number = {c: c[1] * n + c[0] for c in cells}
    out = ["%d" % checksum, "", "m_pPath %d %d %d" % tuple(ident), "CenterPos 0.000000 %f 0.000000" % NODE_HEIGHT,
           "Radius %f" % (SPACING * max(n, m))]
    for c in reversed(cells):
        i, j = c
        x, z = origin[0] + SPACING * i, origin[1] + SPACING * j
        out += ["", "place %d" % number[c], "posx %f" % x, "posy %f" % NODE_HEIGHT, "posz %f" % z,
                "realposx %f" % x, "realposy 0.000000", "realposz %f" % z]
        for s, (dx, dz) in enumerate(SLOTS):
            other = (i + dx, j + dz)
            if other in number:
                out.append("idx%d %d" % (s, number[other]))
    if markers:
        out += [" ", "stick_markers %d" % markers]
        row = [c for c in cells if c[1] == 0]
        for k in range(markers):
            left, right = row[k % len(row)], row[(k + 1) % len(row)]
            out += ["stick %d grid_marker_%d" % (k, k), "stick_left %d %d" % (k, number[left]),
                    "stick_right %d %d" % (k, number[right])]
    return "\n".join(out) + "\n"


GRAPHS = os.path.join(ROOT, "tests", "actors", "graphs")


def corridor_l_holes():
    """The cells of a 12 x 12 square outside the L (z < 3, or x >= 9)."""
    return [(i, j) for j in range(12) for i in range(12) if not (j < 3 or i >= 9)]


def field3200_holes():
    # Walls two nodes thick at x 13-14 and 41-42 from the near edge (z 0-37),
    # at x 27-28 and 55-56 from the far edge (z 13-49): 2 (38 + 37) 2 = 300.
    holes = []
    for x0, near in ((13, True), (27, False), (41, True), (55, False)):
        rows = range(0, 38) if near else range(13, 50)
        holes += [(x, z) for x in (x0, x0 + 1) for z in rows]
    return holes


def maze_holes(rooms_x=12, rooms_z=12, seed=80):
    """Rooms at odd grid points, doorways between them; a depth-first carve
    over every column of rooms but the last, which is a corridor alone."""
    import random
    rnd = random.Random(seed)
    n, m = 2 * rooms_x + 1, 2 * rooms_z + 1
    open_cells = set()
    carved = rooms_x - 1
    start = (0, 0)
    seen = {start}
    stack = [start]
    open_cells.add((1, 1))
    while stack:
        rx, rz = stack[-1]
        nexts = [(rx + dx, rz + dz) for dx, dz in ((1, 0), (-1, 0), (0, 1), (0, -1))
                 if 0 <= rx + dx < carved and 0 <= rz + dz < rooms_z and (rx + dx, rz + dz) not in seen]
        if not nexts:
            stack.pop()
            continue
        nx, nz = rnd.choice(nexts)
        seen.add((nx, nz))
        open_cells.add((2 * nx + 1, 2 * nz + 1))
        open_cells.add((rx + nx + 1, rz + nz + 1))
        stack.append((nx, nz))
    far = 2 * (rooms_x - 1) + 1
    for z in range(1, m - 1):
        open_cells.add((far, z))
    return n, m, [(i, j) for j in range(m) for i in range(n) if (i, j) not in open_cells]


def graphs():
    os.makedirs(GRAPHS, exist_ok=True)
    mn, mm, mholes = maze_holes()
    files = {
        "corridor_l.pth": grid_text(12, 12, holes=corridor_l_holes(), ident=(80, 1, 1)),
        "field3200.pth": grid_text(70, 50, holes=field3200_holes(), ident=(80, 2, 1)),
        "maze.pth": grid_text(mn, mm, holes=mholes, ident=(80, 3, 1)),
        "estimates.pth": grid_text(5, 12, holes=[(i, j) for i in (3, 4) for j in (4, 5, 6)], ident=(85, 1, 1),
                                   origin=(1000.0, -1000.0)),
    }
    for name, text in files.items():
        with open(os.path.join(GRAPHS, name), "w", newline="\n") as f:
            f.write(text)
        print("wrote", os.path.join("tests", "actors", "graphs", name), text.count("\nplace "), "nodes")


def seeds():
    corpus = os.path.join(ROOT, "tests", "fuzz", "corpus", "path_file")
    os.makedirs(corpus, exist_ok=True)
    files = {
        "grid4x3": grid_text(4, 3, holes=[(1, 1)], markers=1, checksum=1234),
        "grid8x8_holes": grid_text(8, 8, holes=[(2, 2), (2, 3), (5, 6)], markers=3),
        "grid2x1": grid_text(2, 1),
    }
    for name, text in files.items():
        with open(os.path.join(corpus, name), "w", newline="\n") as f:
            f.write(text)
        print("wrote", os.path.join("tests", "fuzz", "corpus", "path_file", name))
    shutil.copy(os.path.join(ROOT, "data", "worlds", "arena.w.pth"), os.path.join(corpus, "arena.w.pth"))
    print("wrote", os.path.join("tests", "fuzz", "corpus", "path_file", "arena.w.pth"))


def main():
    if len(sys.argv) == 1:
        seeds()
        graphs()
        return
    p = argparse.ArgumentParser(description="Writes a grid graph as a path file.")
    p.add_argument("n", type=int)
    p.add_argument("m", type=int)
    p.add_argument("out")
    p.add_argument("--hole", action="append", default=[], help="I,J of a cell left out")
    p.add_argument("--markers", type=int, default=0)
    p.add_argument("--id", default="1,2,3")
    a = p.parse_args()
    holes = [tuple(int(v) for v in h.split(",")) for h in a.hole]
    with open(a.out, "w", newline="\n") as f:
        f.write(grid_text(a.n, a.m, holes, a.markers, tuple(int(v) for v in a.id.split(","))))


if __name__ == "__main__":
    main()
