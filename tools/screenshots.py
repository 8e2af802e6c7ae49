#!/usr/bin/env python3
"""Takes pictures of a world with the real game, for docs/screenshots/.

    tools/screenshots.py [--game BIN] [--size WxH] [--frame-time S]
                         [--cfg LINE]... [--input LINE]... WORLD OUT_DIR FRAME:NAME...

Runs the game on a copy of data/ in a virtual X display (Xvfb), with the
bundled zt.cfg but for the picture size, the world and the start menu,
which would stand in front of every picture (and any --cfg lines
added at its end, e.g. --cfg "SimpleRender 1"), a fixed frame time
and an input script that presses the screenshot key (F8) on each given level
frame, so that every run takes the same frames. --input adds a line of its
own to that script (ZT_INPUT_SCRIPT's form, e.g. --input "440 console Gimme
rlauncher"), to show what a player does. Each picture is written as
OUT_DIR/NAME.png. A picture that is mostly one colour (its commonest colour
over 30 % of the view, or fewer than 2,000 distinct colours) fails the run:
a world that went back to flat colours is caught.

Each picture's line also gives its clipped share (every channel at 250 or
more) and its dark share (no channel above 25, about 10 % grey), the
figures by which a world's light is tuned.
"""

import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
F8 = 66  # the screenshot key's code
MAX_COMMON = 0.30
MIN_COLOURS = 2000
CLIPPED = 250  # every channel at least this: clipped at white
DARK = 26  # no channel at least this: below about 10 % grey


def read_bmp(path):
    """Width, height and rows of (r, g, b) bytes, top row first."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 54 or data[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP")
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    if bits not in (24, 32) or width <= 0 or height == 0:
        raise ValueError(f"{path}: {bits}-bit {width}x{height} is not a picture this reads")
    step = bits // 8
    stride = (width * step + 3) & ~3
    rows = []
    for y in range(abs(height)):
        src = y if height < 0 else abs(height) - 1 - y
        start = offset + src * stride
        line = data[start:start + width * step]
        if len(line) < width * step:
            raise ValueError(f"{path}: cut short")
        row = bytearray(width * 3)
        row[0::3] = line[2::step]
        row[1::3] = line[1::step]
        row[2::3] = line[0::step]
        rows.append(bytes(row))
    return width, abs(height), rows


def write_png(path, width, height, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def flat_colour_fault(width, height, rows):
    """Why the picture is mostly one colour, or None."""
    counts = {}
    for row in rows:
        for i in range(0, len(row), 3):
            key = row[i:i + 3]
            counts[key] = counts.get(key, 0) + 1
    common = max(counts.values()) / (width * height)
    if common > MAX_COMMON:
        return f"its commonest colour covers {common:.0%} of the view"
    if len(counts) < MIN_COLOURS:
        return f"only {len(counts)} distinct colours"
    return None


def light_shares(width, height, rows):
    """The clipped and the dark share of the picture's pixels."""
    clipped = dark = 0
    for row in rows:
        for i in range(0, len(row), 3):
            r, g, b = row[i], row[i + 1], row[i + 2]
            if min(r, g, b) >= CLIPPED:
                clipped += 1
            elif max(r, g, b) < DARK:
                dark += 1
    return clipped / (width * height), dark / (width * height)


def start_xvfb(width, height):
    """The server and its display name; it picks a free display itself."""
    read, write = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
        pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        part = os.read(read, 16)
        if not part:
            break
        number += part
    os.close(read)
    if not number.strip():
        server.kill()
        raise RuntimeError("Xvfb did not start")
    return server, ":" + number.decode().strip()


def parse_shots(args):
    shots = []
    for arg in args:
        frame, _, name = arg.partition(":")
        if not frame.isdigit() or not name or "/" in name:
            raise SystemExit(f"{arg}: expected LEVEL_FRAME:NAME")
        shots.append((int(frame), name))
    shots.sort()
    if len({f for f, _ in shots}) != len(shots):
        raise SystemExit("two pictures on one frame")
    return shots


def input_frame(line):
    frame = line.split(" ", 1)[0]
    if not frame.isdigit():
        raise SystemExit(f"{line}: an input line starts with its level frame")
    return int(frame)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--game", default=os.path.join(ROOT, "build", "zt"))
    ap.add_argument("--size", default="1024x768")
    ap.add_argument("--frame-time", default="0.033333")
    ap.add_argument("--timeout", type=float, default=900.0, help="seconds for the whole run")
    ap.add_argument("--cfg", action="append", default=[], metavar="LINE",
                    help="a line added to the end of zt.cfg (repeatable)")
    ap.add_argument("--input", action="append", default=[], metavar="LINE",
                    help="a line added to the input script (repeatable)")
    ap.add_argument("world", help="as zt.cfg's runworld names it, e.g. worlds\\test.w")
    ap.add_argument("out")
    ap.add_argument("shots", nargs="+", metavar="FRAME:NAME")
    args = ap.parse_args()
    width, height = (int(v) for v in args.size.split("x"))
    shots = parse_shots(args.shots)

    work = tempfile.mkdtemp(prefix="zt_screenshots_")
    server = game = None
    try:
        data = os.path.join(work, "data")
        shutil.copytree(os.path.join(ROOT, "data"), data)
        os.makedirs(os.path.join(data, "save"), exist_ok=True)
        with open(os.path.join(ROOT, "data", "zt.cfg"), newline="") as f:
            kept = [l for l in f.read().splitlines()
                    if l.split(" ")[0].lower() not in ("screenwidth", "screenheight", "runworld", "startmenu")]
        with open(os.path.join(data, "zt.cfg"), "w", newline="") as f:
            f.write("\r\n".join([f"screenwidth {width}", f"screenheight {height}"] + kept + args.cfg +
                                [f"runworld {args.world}"]) + "\r\n")
        with open(os.path.join(data, "shots.txt"), "w") as f:
            lines = [(frame, f"{frame} key {F8} down\n{frame + 1} key {F8} up\n") for frame, _ in shots]
            lines += [(input_frame(line), line + "\n") for line in args.input]
            # The script goes by level frames in order.
            f.write("".join(text for _, text in sorted(lines, key=lambda l: l[0])))

        server, display = start_xvfb(width, height)
        env = dict(os.environ, DISPLAY=display, ZT_UNATTENDED="1", ALSOFT_DRIVERS="null",
                   ZT_INPUT_SCRIPT=os.path.join(data, "shots.txt"), ZT_FRAME_TIME=args.frame_time,
                   XDG_RUNTIME_DIR=data)
        env.pop("SDL_VIDEODRIVER", None)
        game = subprocess.Popen([os.path.abspath(args.game)], cwd=data, env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        files = [os.path.join(data, f"zt_screen{i:04d}.bmp") for i in range(len(shots))]
        end = time.monotonic() + args.timeout
        # A file is whole once the next exists, or once the game has gone
        # on for a moment after the last.
        while not os.path.exists(files[-1]):
            if game.poll() is not None:
                raise RuntimeError(f"the game ended ({game.returncode}) before the last picture")
            if time.monotonic() > end:
                raise RuntimeError("the pictures were not all taken in time")
            time.sleep(0.2)
        time.sleep(1.0)
        game.send_signal(signal.SIGTERM)
        game.wait(timeout=120)

        os.makedirs(args.out, exist_ok=True)
        faults = []
        for (frame, name), path in zip(shots, files):
            w, h, rows = read_bmp(path)
            write_png(os.path.join(args.out, name + ".png"), w, h, rows)
            fault = flat_colour_fault(w, h, rows)
            clipped, dark = light_shares(w, h, rows)
            print(f"{name}.png: level frame {frame}, {w}x{h}, clipped {clipped:.1%}, dark {dark:.1%}" +
                  (f": {fault}" if fault else ""))
            if fault:
                faults.append(name)
        if faults:
            print("mostly one colour: " + ", ".join(faults), file=sys.stderr)
            return 1
        return 0
    except (RuntimeError, ValueError, OSError) as e:
        log = os.path.join(work, "data", "!console.txt")
        if os.path.exists(log):
            with open(log, errors="replace") as f:
                sys.stderr.write("".join(f.readlines()[-20:]))
        print(f"screenshots: {e}", file=sys.stderr)
        return 1
    finally:
        for p in (game, server):
            if p and p.poll() is None:
                p.kill()
                p.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
