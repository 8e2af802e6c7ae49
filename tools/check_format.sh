#!/bin/sh
# Fails when clang-format would change a C++ source git tracks: the tree is
# kept as .clang-format says, so no change carries another's reformatting.
# Usage: check_format.sh SOURCE_DIR CLANG_FORMAT
set -e
cd "$1"
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "check_format.sh: $1 is not a git checkout; nothing to check against" >&2
    exit 1
fi
git ls-files -z '*.cpp' '*.h' | xargs -0 -n 64 -P 2 "$2" --dry-run -Werror
