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
    units = []  # (source, its own definitions, the rest of its command)
    for e in entries:
        args = shlex.split(e["command"]) if "command" in e else list(e["arguments"])
        out = args[args.index("-o") + 1] if "-o" in args else ""
        # Only the target's own sources: not its precompiled header.
        if marker not in out or not e["file"].endswith(".cpp") or any(u[0] == e["file"] for u in units):
            continue
        rest, defs, skip = [], [], False
        for a in args:
            if skip:
                skip = False
            elif a in ("-o", "-c"):
                skip = True
            elif a.startswith("-D"):
                defs.append(a[2:])
            elif a != e["file"]:
                rest.append(a)
        units.append((e["file"], defs, rest, e["directory"]))
    if not units:
        print("check_test_batch: no sources of %s in %s" % (target, commands_path))
        return 2
    # As the build batches them: definitions of one source only are defined
    # around its include; a source with options of its own stays out.
    common = [d for d in units[0][1] if all(d in u[1] for u in units)]
    command = units[0][2] + ["-D" + d for d in common]
    directory = units[0][3]
    text = ""
    sources = []
    for src, defs, rest, _ in units:
        if rest != units[0][2]:
            continue
        sources.append(src)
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
        rc = subprocess.call(command + extra + ["-fsyntax-only", "-c", batch], cwd=directory)
    print("check_test_batch: %s, %d sources in one unit: %s" % (target, len(sources), "ok" if rc == 0 else "failed"))
    return 1 if rc else 0


if __name__ == "__main__":
    sys.exit(main())
