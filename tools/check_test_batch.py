#!/usr/bin/env python3
"""check_test_batch.py COMPILE_COMMANDS TARGET

Parses every source of one test executable as a single translation unit
(syntax only), with the compile command the build gives its first source.
Builds that compile the test sources one by one run this as a test, so that
two sources whose file-level names would meet are found before a build that
compiles them in batches (ZT_UNITY) fails on them. Exits with the compiler's
status; its messages go to standard output.
"""
import json
import os
import shlex
import subprocess
import sys
import tempfile


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[0])
        return 2
    commands_path, target = sys.argv[1], sys.argv[2]
    try:
        with open(commands_path) as f:
            entries = json.load(f)
    except (OSError, ValueError) as e:
        print("check_test_batch: cannot read %s: %s" % (commands_path, e))
        return 2
    marker = "CMakeFiles/%s.dir/" % target
    sources, first = [], None
    for e in entries:
        args = shlex.split(e["command"]) if "command" in e else list(e["arguments"])
        out = args[args.index("-o") + 1] if "-o" in args else ""
        # Only the target's own sources: not its precompiled header.
        if marker not in out or not e["file"].endswith(".cpp") or e["file"] in sources:
            continue
        sources.append(e["file"])
        if first is None:
            first = (e["directory"], args)
    if not sources:
        print("check_test_batch: no sources of %s in %s" % (target, commands_path))
        return 2
    directory, args = first
    command = []
    skip = False
    for a in args:
        if skip:
            skip = False
        elif a in ("-o", "-c"):
            skip = True
        elif a != sources[0]:
            command.append(a)
    with tempfile.TemporaryDirectory() as tmp:
        batch = os.path.join(tmp, target + "_batch.cpp")
        with open(batch, "w") as f:
            f.writelines('#include "%s"\n' % s for s in sources)
        # GCC takes an included source's anonymous-namespace fixture for a
        # header's, as in the batched build (cmake/Zt.cmake); clang has no
        # such warning and is told not to mind its name.
        extra = ["-Wno-unknown-warning-option", "-Wno-subobject-linkage"]
        rc = subprocess.call(command + extra + ["-fsyntax-only", "-c", batch], cwd=directory)
    print("check_test_batch: %s, %d sources in one unit: %s" % (target, len(sources), "ok" if rc == 0 else "failed"))
    return 1 if rc else 0


if __name__ == "__main__":
    sys.exit(main())
