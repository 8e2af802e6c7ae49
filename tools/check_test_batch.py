#!/usr/bin/env python3
"""check_test_batch.py [--alone=SOURCE]... COMPILE_COMMANDS TARGET [CLANG]

Parses every source of one executable as a single translation unit (syntax
only), so that two sources whose file-level names would meet are found
however the build falls its sources into batches (ZT_UNITY): a clash that
today's batches keep apart fails a build whose batches fall otherwise (one
source more, another ZT_UNITY_BATCH, another build type). The sources are
read from the compile database: each source compiled alone, and each source
a batch file of the build includes. A source whose own options change the
language it is read in (another -std) stays out and is named; options that
do not (warnings, sanitizer checks, the precompiled header) do not keep a
source out. A source the build never batches (--alone: its file-level names
meet another's, and it is compiled on its own in every layout) stays out
too. Exits with the compiler's status; its messages go to standard output.

With CLANG (where the build's compiler is GCC), clang reads the unit first:
its front end does so in about a quarter less time. There only errors and
a macro defined twice fail, the diagnostics a unit adds to its sources;
clang's own warnings do not. Where clang fails, the build's compiler reads
the unit as well and decides, so a unit clang cannot read (a language
feature it lacks) costs more but fails nothing.
"""
import collections
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

# Options that change neither which names a source defines nor how it is
# parsed; the precompiled header is left out too, as each source includes
# what it uses.
IGNORED = re.compile(r"^(-W.*|-f(no-)?sanitize.*|-O.*|-g.*)$")
DEFINE = re.compile(r'^#define (\w+) ?(.*)$')
INCLUDE = re.compile(r'^#include "(.*)"$')


def parse_command(entry):
    """(definitions, options that matter, the whole command without -o/-c/file/-D)."""
    args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
    rest, defs, key = [], [], []
    skip = None
    for i, a in enumerate(args):
        if skip:
            skip = None
            continue
        if a in ("-o", "-c"):
            skip = a
        elif a == "-include" and i + 1 < len(args) and args[i + 1].endswith("cmake_pch.hxx"):
            skip = a
        elif a == "-Winvalid-pch":
            pass
        elif a.startswith("-D"):
            defs.append(a[2:])
        elif a != entry["file"]:
            rest.append(a)
            if i > 0 and not IGNORED.match(a):
                key.append(a)
    return defs, tuple(key), rest


def batch_sources(path):
    """The sources a batch file includes, each with the definitions around it."""
    sources, defs = [], []
    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            m = DEFINE.match(line)
            if m:
                defs.append(m.group(1) + "=" + m.group(2))
                continue
            m = INCLUDE.match(line)
            if m:
                sources.append((m.group(1), defs))
                defs = []
    return sources


def main():
    alone = {a.split("=", 1)[1] for a in sys.argv[1:] if a.startswith("--alone=")}
    args = [a for a in sys.argv[1:] if not a.startswith("--alone=")]
    if len(args) not in (2, 3):
        print(__doc__.strip().splitlines()[0])
        return 2
    commands_path, target = args[0], args[1]
    clang = args[2] if len(args) == 3 else None
    try:
        with open(commands_path) as f:
            entries = json.load(f)
    except (OSError, ValueError) as e:
        print("check_test_batch: cannot read %s: %s" % (commands_path, e))
        return 2
    marker = "CMakeFiles/%s.dir/" % target
    batch_dir = "/%s_batches/" % target
    units = []  # (source, its definitions, options that matter, command, directory)
    seen = set()
    for e in entries:
        args = shlex.split(e["command"]) if "command" in e else list(e["arguments"])
        out = args[args.index("-o") + 1] if "-o" in args else ""
        # Only the target's own sources: not its precompiled header.
        if marker not in out or not e["file"].endswith(".cpp") or e["file"] in seen:
            continue
        seen.add(e["file"])
        if e["file"] in alone:
            print("check_test_batch: %s left out: never batched" % e["file"])
            continue
        defs, key, rest = parse_command(e)
        if batch_dir in e["file"]:
            try:
                included = batch_sources(e["file"])
            except OSError as err:
                print("check_test_batch: cannot read %s: %s" % (e["file"], err))
                return 2
            for src, own in included:
                units.append((src, defs + own, key, rest, e["directory"]))
        else:
            units.append((e["file"], defs, key, rest, e["directory"]))
    if not units:
        print("check_test_batch: no sources of %s in %s" % (target, commands_path))
        return 2
    # The options most sources share are the unit's; definitions of one
    # source only are defined around its include, as the build's batches do.
    key = collections.Counter(u[2] for u in units).most_common(1)[0][0]
    joined = [u for u in units if u[2] == key]
    for u in units:
        if u[2] != key:
            print("check_test_batch: %s left out: compiled with options of its own" % u[0])
    common = [d for d in joined[0][1] if all(d in u[1] for u in joined)]
    command = joined[0][3] + ["-D" + d for d in common]
    directory = joined[0][4]
    text = ""
    for src, defs, _, _, _ in joined:
        own = [d.split("=", 1) for d in defs if d not in common]
        text += "".join("#define %s %s\n" % (d[0], d[1] if len(d) > 1 else "1") for d in own)
        text += '#include "%s"\n' % src
        text += "".join("#undef %s\n" % d[0] for d in own)
    with tempfile.TemporaryDirectory() as tmp:
        batch = os.path.join(tmp, target + "_batch.cpp")
        with open(batch, "w") as f:
            f.write(text)
        # GCC takes an included source's anonymous-namespace fixture for a
        # header's, as in the batched build (cmake/Zt.cmake); clang has no
        # such warning and is told not to mind its name.
        extra = ["-Wno-unknown-warning-option", "-Wno-subobject-linkage"]
        only = ["-fsyntax-only", "-c", batch]
        rc = 1
        if clang:
            quick = [clang] + command[1:] + ["-Wno-everything", "-Werror=macro-redefined"] + only
            read = subprocess.run(quick, cwd=directory, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
            rc = read.returncode
            if rc:
                print(read.stdout, end="")
                print("check_test_batch: %s failed on %s; %s decides" % (clang, target, command[0]), flush=True)
        if rc:
            rc = subprocess.call(command + extra + only, cwd=directory)
    print("check_test_batch: %s, %d sources in one unit: %s" % (target, len(joined), "ok" if rc == 0 else "failed"))
    return 1 if rc else 0


if __name__ == "__main__":
    sys.exit(main())
