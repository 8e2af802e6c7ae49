#!/usr/bin/env python3
"""Sums up a ZT_UPDATE_TIMES file of the game (app/UpdateTimes.h) by stage.

update_stages.py FILE [FIRST LAST]: over level frames FIRST..LAST-1 (260..339
by default, the update benchmark's), the median and the mean of the whole
update, then each profiler stage's median and its mean share of a frame,
most costly first. Stage numbers are the profiler's ids (app/Profiler.h and
app/Profiler.cpp give their labels).
"""
import statistics
import sys


def main():
    if len(sys.argv) not in (2, 4):
        sys.exit(__doc__)
    first, last = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) == 4 else (260, 340)
    stages, totals = {}, []
    with open(sys.argv[1]) as f:
        for line in f:
            fields = line.split()
            if len(fields) < 3 or not first <= int(fields[0]) < last:
                continue
            engine, game = float(fields[1]), float(fields[2])
            totals.append(engine + game)
            stages.setdefault("engine", []).append(engine)
            stages.setdefault("game", []).append(game)
            for field in fields[3:]:
                stage, us = field.split(":")
                stages.setdefault(stage, []).append(float(us))
    if not totals:
        sys.exit("no frame in %d..%d" % (first, last - 1))
    n = len(totals)
    print("%d frames: update median %.1f us, mean %.1f us" % (n, statistics.median(totals), statistics.mean(totals)))
    for stage, values in sorted(stages.items(), key=lambda kv: -sum(kv[1])):
        print("%8s  median %8.1f us  mean a frame %8.1f us  in %d frames"
              % (stage, statistics.median(values), sum(values) / n, len(values)))


if __name__ == "__main__":
    main()
