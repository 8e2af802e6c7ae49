#!/usr/bin/env python3
"""Checks that g++, the compiler ./run.sh builds the game with, accepts
every source of the game where the tests are built with another compiler.

    check_gcc.py SOURCE_DIR WORK_DIR [JOBS]

Configures SOURCE_DIR with g++ in WORK_DIR, as ./run.sh builds it (sources
in batches, without a compiler cache) but with warnings as errors, and runs
the front end alone (-fsyntax-only) on each of the game's compiler runs
(the target zt): it finds what g++ rejects at a fraction of a build's cost.
Exits 1 when g++ rejects a source, 2 when nothing was found to check."""

import concurrent.futures
import os
import shlex
import subprocess
import sys


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 2
    source, work = sys.argv[1], sys.argv[2]
    jobs = int(sys.argv[3]) if len(sys.argv) == 4 else os.cpu_count()
    configure = [
        "cmake", "-S", source, "-B", work, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug", "-DCMAKE_C_COMPILER=gcc",
        "-DCMAKE_CXX_COMPILER=g++", "-DZT_CCACHE=OFF", "-DZT_UNITY=ON", "-DZT_PCH=OFF", "-DZT_WERROR=ON",
        "-DZT_BENCH=OFF", "-DZT_SANITIZE=OFF"
    ]
    done = subprocess.run(configure, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    if done.returncode:
        print(done.stderr)
        return done.returncode
    listed = subprocess.run(["ninja", "-C", work, "-t", "commands", "zt"], capture_output=True, text=True,
                            check=True).stdout
    commands = [c for c in listed.splitlines() if " -c " in c and "c++-header" not in c]
    if not commands:
        print("check_gcc: no compiler runs of zt in %s" % work)
        return 2

    def front_end(command):
        return command, subprocess.run(command + " -fsyntax-only", shell=True, cwd=work, capture_output=True,
                                       text=True)

    failed = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for command, result in pool.map(front_end, commands):
            if result.returncode:
                failed += 1
                print("check_gcc: g++ rejects %s:\n%s%s" % (shlex.split(command)[-1], result.stdout, result.stderr))
    print("check_gcc: %d of %d compiler runs of zt rejected by g++" % (failed, len(commands)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
