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
tests/fuzz/corpus/path_file/ (the arena's file is copied beside them).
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


def grid_text(n, m, holes=(), markers=0, ident=(1, 2, 3), checksum=0):
    holes = set(holes)
    cells = [(i, j) for j in range(m) for i in range(n) if (i, j) not in holes]
    number = {c: c[1] * n + c[0] for c in cells}
    out = ["%d" % checksum, "", "m_pPath %d %d %d" % tuple(ident), "CenterPos 0.000000 %f 0.000000" % NODE_HEIGHT,
           "Radius %f" % (SPACING * max(n, m))]
    for c in reversed(cells):
        i, j = c
        x, z = SPACING * i, SPACING * j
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
