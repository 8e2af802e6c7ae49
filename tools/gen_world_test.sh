#!/bin/sh
# Runs the generators of the demo world's meshes, collision pieces, world
# pieces and camera ride, and of the player's arena and the yard, into a
# temporary directory and compares every file they write with the committed
# data, byte for byte. Arguments: the Python interpreter and the repository
# root.
set -e
python=$1
src=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/worlds"
# The ride generator rewrites the camera nodes of the hand-written path file.
cp "$src/data/worlds/test.bzr" "$tmp/worlds/test.bzr"
"$python" "$src/tools/gen_meshes.py" "$tmp" >/dev/null
"$python" "$src/tools/gen_physics.py" "$tmp" >/dev/null
"$python" "$src/tools/gen_world.py" "$tmp" >/dev/null
"$python" "$src/tools/gen_arena.py" "$tmp" >/dev/null
"$python" "$src/tools/gen_yard.py" "$tmp" >/dev/null
status=0
count=0
for f in $(cd "$tmp" && find . -type f | sort); do
    count=$((count + 1))
    if ! cmp -s "$tmp/$f" "$src/data/$f"; then
        echo "differs from the generator's output: data/${f#./}"
        status=1
    fi
done
echo "$count generated files compared"
exit $status
