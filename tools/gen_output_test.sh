#!/bin/sh
# Runs data generators into a temporary directory and compares every file
# they write with the committed data, byte for byte.
#   gen_output_test.sh PYTHON ROOT [--seed DATA_FILE]... GENERATOR...
# A seed is copied from data/ first, for a generator that rewrites part of a
# hand-written file; generators are paths below tools/.
set -e
python=$1
src=$2
shift 2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
while [ "$1" = "--seed" ]; do
    mkdir -p "$tmp/$(dirname "$2")"
    cp "$src/data/$2" "$tmp/$2"
    shift 2
done
for generator in "$@"; do
    "$python" "$src/tools/$generator" "$tmp" >/dev/null
done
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
