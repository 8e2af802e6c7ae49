#!/bin/sh
# Writes data/worlds/arena.w.pth as the game makes it: the game runs headless
# on a copy of data/ without the file (so it floods the arena's paths at level
# frame 60 and writes them), on the fixed clock the path test uses, until the
# file is there. Run after changing anything in the arena that the paths meet.
#   tools/gen_arena_pth.sh [game binary]   (default build/zt)
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
game=$(realpath "${1:-$root/build/zt}")
world=${2:-arena}
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
cp -r "$root/data" "$work/data"
rm -f "$work/data/worlds/$world.w.pth"
mkdir -p "$work/data/save"
printf 'StartMenu 0\nscreenwidth 320\nscreenheight 240\nrunworld worlds\\%s.w\n' "$world" >> "$work/data/zt.cfg"
cd "$work/data"
SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ZT_UNATTENDED=1 XDG_RUNTIME_DIR="$work/data" ZT_FRAME_TIME=0.033 \
    "$game" > /dev/null 2>&1 &
pid=$!
tries=0
# The file is written whole (renamed into place) once the graph is made.
until [ -f "worlds/$world.w.pth" ]; do
    tries=$((tries + 1))
    [ "$tries" -lt 600 ] || { echo "no path file after 300 s" >&2; exit 1; }
    kill -0 "$pid" 2>/dev/null || { echo "the game ended before writing the file" >&2; exit 1; }
    sleep 0.5
done
cp "worlds/$world.w.pth" "$root/data/worlds/$world.w.pth"
echo "wrote data/worlds/$world.w.pth"
