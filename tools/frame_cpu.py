#!/usr/bin/env python3
"""CPU seconds per frame of the real program headless, for one world.

    frame_cpu.py BINARY WORLD [WIDTH HEIGHT] [--frames N] [--cfg "line"]...

Runs BINARY (a build's `zt`) unattended on the offscreen display in a
temporary copy of data/, with llvmpipe drawing on the program's own thread
(LP_NUM_THREADS=0), waits until the level's composed frames run (frame 215),
then prints the process's CPU seconds over the next N frames divided by N.
CPU time, not wall time: on a shared machine a frame's wall time follows the
load average, its CPU time does not. Extra zt.cfg lines (such as
"DrawPostprocess 0") compare one stage against the same run without it.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

FIRST_FRAME = 215
FRAME_LINE = re.compile(r"\*\*\* Klatka: (\d+)")


def last_frame(console):
    try:
        with open(console, errors="replace") as f:
            frames = FRAME_LINE.findall(f.read())
    except FileNotFoundError:
        return 0
    return int(frames[-1]) if frames else 0


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("binary")
    p.add_argument("world")
    p.add_argument("size", nargs="*", type=int, default=[640, 480])
    p.add_argument("--frames", type=int, default=60)
    p.add_argument("--cfg", action="append", default=[])
    p.add_argument("--timeout", type=float, default=600)
    a = p.parse_args()
    if len(a.size) != 2 or min(a.size) <= 0 or a.frames <= 0:
        sys.exit("frame_cpu.py: WIDTH HEIGHT and --frames must be positive")
    data = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    with tempfile.TemporaryDirectory(prefix="frame_cpu_") as tmp:
        run = os.path.join(tmp, "data")
        shutil.copytree(data, run)
        os.makedirs(os.path.join(run, "save"), exist_ok=True)
        with open(os.path.join(run, "zt.cfg"), "w") as cfg:
            cfg.write(f"screenwidth {a.size[0]}\nscreenheight {a.size[1]}\nDebug 4\n"
                      f"BackupConsole 0\nsound 0\nrunworld worlds\\{a.world}\n")
            cfg.writelines(line + "\n" for line in a.cfg)
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen", ALSOFT_DRIVERS="null",
                   ZT_UNATTENDED="1", XDG_RUNTIME_DIR=run, LP_NUM_THREADS="0")
        game = subprocess.Popen([os.path.abspath(a.binary)], cwd=run, env=env)
        console = os.path.join(run, "!console.txt")
        deadline = time.time() + a.timeout

        def wait_for(frame):
            while last_frame(console) < frame:
                if game.poll() is not None or time.time() > deadline:
                    return False
                time.sleep(0.02)
            return True

        try:
            if not wait_for(FIRST_FRAME):
                sys.exit(f"frame_cpu.py: frame {FIRST_FRAME} never came (see {console})")
            f0, c0 = last_frame(console), cpu_seconds(game.pid)
            if not wait_for(f0 + a.frames):
                sys.exit("frame_cpu.py: the game stopped or timed out before the last frame")
            f1, c1 = last_frame(console), cpu_seconds(game.pid)
        finally:
            if game.poll() is None:
                game.terminate()
                game.wait()
        print(f"{a.world} {a.size[0]}x{a.size[1]} {' '.join(a.cfg) or '-'}: "
              f"{f1 - f0} frames, {(c1 - c0) / (f1 - f0):.4f} CPU s/frame")


if __name__ == "__main__":
    main()
