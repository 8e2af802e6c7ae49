#!/usr/bin/env python3
"""Runs ctest's tests and prints the CPU seconds each one cost.

    tools/test_cpu.py BUILD_DIR [-j N] [--suites [--costs FILE]] [CTEST_SELECTION...]

Every test that `ctest --test-dir BUILD_DIR CTEST_SELECTION...` would run
(e.g. -L integration, -R '^test_world') runs as ./test.sh's ctest runs it:
its command, environment and working directory, with ./test.sh's headless
display and sound unless the caller's environment names others, N side by
side (2 by default). Each
one's user and system seconds are its process's and those of every process
it waited for, the real game's runs among them. ctest's own timings are
wall seconds, which grow with whatever else the machine runs; these do not,
so the costliest tests are found on a busy machine too.

With --suites, each GoogleTest suite of the chosen tests' executables runs
alone instead (within the chosen tests' filters, shards dropped): a suite
whose tests share one run of the game is measured with it.

With --costs FILE (and --suites), the suites' CPU seconds are written to
FILE as "<suite> <seconds>" lines, as a sharded executable reads them to
deal its suites out evenly (tests/integration/shard_costs.txt).

Each test's output goes to BUILD_DIR/Testing/cpu/<name>.log. Prints each
result as it ends, then all of them costliest first, each label's total
and the sum; exits 1 when a test failed.
"""

import argparse
import json
import os
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

SHARD_VARIABLES = ("GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_FILTER")
# What ./test.sh exports for every test.
HEADLESS = {"SDL_VIDEODRIVER": "offscreen", "ALSOFT_DRIVERS": "null", "ZT_UNATTENDED": "1"}


def chosen_tests(build, selection):
    listing = subprocess.check_output(["ctest", "--test-dir", build, "--show-only=json-v1"] + selection)
    tests = []
    for t in json.loads(listing)["tests"]:
        props = {p["name"]: p["value"] for p in t.get("properties", [])}
        env = {**HEADLESS, **os.environ}
        for assignment in props.get("ENVIRONMENT", []):
            name, value = assignment.split("=", 1)
            env[name] = value
        labels = props.get("LABELS", [])
        tests.append({"name": t["name"], "command": t["command"], "env": env,
                      "cwd": props.get("WORKING_DIRECTORY", build), "label": labels[0] if labels else "-"})
    return tests


def split_filter(gtest_filter):
    """A GoogleTest filter as its positive and negative pattern lists."""
    positive, _, negative = (gtest_filter or "*").partition("-")
    return positive or "*", negative


def suites_of(test):
    """One test per suite of a GoogleTest executable, within the test's filter."""
    env = dict(test["env"])
    positive, negative = split_filter(env.get("GTEST_FILTER"))
    for name in SHARD_VARIABLES:
        env.pop(name, None)
    listing = subprocess.run(test["command"] + ["--gtest_list_tests", f"--gtest_filter={positive}-{negative}"],
                             cwd=test["cwd"], env=env, capture_output=True, text=True)
    if listing.returncode != 0:
        return [test]
    heads = [line.split()[0] for line in listing.stdout.splitlines() if line and not line.startswith(" ")]
    # A script that ignores the option prints its own lines: it runs whole.
    if not heads or not all(head.endswith(".") for head in heads):
        return [test]
    suites = [head.rstrip(".") for head in heads]
    exclude = f"-{negative}" if negative else ""
    return [{**test, "name": suite, "env": env,
             "command": test["command"] + [f"--gtest_filter={suite}.*{exclude}"]} for suite in suites]


def run(test, logs):
    log = os.path.join(logs, test["name"].replace("/", "_") + ".log")
    start = time.monotonic()
    with open(log, "w") as out:
        child = subprocess.Popen(test["command"], cwd=test["cwd"], env=test["env"], stdout=out,
                                 stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(child.pid, 0)
    rc = os.waitstatus_to_exitcode(status)
    result = {**test, "user": usage.ru_utime, "system": usage.ru_stime, "wall": time.monotonic() - start, "rc": rc}
    print(f"{test['name']:50s} {result['user'] + result['system']:8.1f} CPU s "
          f"(user {result['user']:.1f}, system {result['system']:.1f}) {result['wall']:7.1f} s"
          + ("" if rc == 0 else f"  FAILED ({rc})"), flush=True)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("build")
    parser.add_argument("-j", type=int, default=2, help="tests side by side")
    parser.add_argument("--suites", action="store_true", help="each GoogleTest suite alone")
    parser.add_argument("--costs", metavar="FILE", help="with --suites: write each suite's CPU seconds to FILE")
    # The rest is ctest's, in its order.
    args, selection = parser.parse_known_args()
    tests = chosen_tests(args.build, selection)
    if args.suites:
        seen, split = set(), []
        for test in tests:
            key = tuple(test["command"]) + split_filter(test["env"].get("GTEST_FILTER"))
            if key not in seen:
                seen.add(key)
                split += suites_of(test)
        tests = split
    logs = os.path.join(args.build, "Testing", "cpu")
    os.makedirs(logs, exist_ok=True)
    with ThreadPoolExecutor(args.j) as pool:
        results = list(pool.map(lambda t: run(t, logs), tests))

    cpu = lambda r: r["user"] + r["system"]
    print("\nCostliest first (CPU s, user, system):")
    for r in sorted(results, key=cpu, reverse=True):
        print(f"{cpu(r):8.1f} {r['user']:8.1f} {r['system']:8.1f}  {r['name']} ({r['label']})")
    labels = {}
    for r in results:
        labels[r["label"]] = labels.get(r["label"], 0.0) + cpu(r)
    for label, total in sorted(labels.items()):
        print(f"label {label}: {total:.1f} CPU s")
    print(f"all: {sum(map(cpu, results)):.1f} CPU s in {len(results)} runs")
    failed = [r["name"] for r in results if r["rc"] != 0]
    if args.costs and args.suites:
        with open(args.costs, "w") as out:
            for r in sorted(results, key=lambda r: r["name"]):
                out.write(f"{r['name']} {cpu(r):.1f}\n")
    if failed:
        print("failed: " + " ".join(failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
