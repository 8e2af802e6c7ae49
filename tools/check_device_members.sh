#!/bin/sh
# check_device_members.sh SOURCE_DIR ALLOW_LIST
#
# The ownership rule: a device object the code keeps is held by gfx::Ref.
# Fails when a header of the engine or game folders (everything above
# platform/, whose gfx layer makes the holders) declares a member that is a
# raw pointer to a device object (surface, texture, buffer, vertex
# declaration, program, query) and the member is not in the allow-list, and
# when the allow-list names a member that no longer exists (the list only
# shrinks). Pointers a function returns or takes are borrowed and not checked.
#
# Allow-list lines: "folder/Header.h member reason...", for the records whose
# layout is pinned and the members that only borrow what a record holds.
# Every line needs its reason; blank lines and lines starting with '#' are
# ignored.
set -eu
src=$1
allow=$2
[ -d "$src" ] || { echo "check_device_members: no source directory $src" >&2; exit 2; }
[ -f "$allow" ] || { echo "check_device_members: no allow-list $allow" >&2; exit 2; }
folders="app sound world render physics skinmesh actors game"
types="Surface|Texture|CubeTexture|VolumeTexture|BaseTexture|VertexBuffer|IndexBuffer|VertexDeclaration|Program|Query"

. "$(dirname "$0")/allowlist.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM

# "header member" for every declaration "gfx::T* name[...] = ...;" (one or
# more names) that stands on a line of its own, indented as a member.
cd "$src"
# shellcheck disable=SC2086
find $folders -name '*.h' 2>/dev/null | LC_ALL=C sort |
    xargs -r awk -v types="$types" '
    $0 ~ "^[ \t]+(const[ \t]+)?gfx::(" types ")[ \t]*\\*" && $0 ~ /;[ \t]*(\/\/.*)?$/ && $0 !~ /\(/ {
        s = $0; sub(/^[^*]*\*+/, "", s); sub(/;.*/, "", s)
        n = split(s, names, ",")
        for (i = 1; i <= n; ++i) {
            name = names[i]; sub(/^[ \t*]*/, "", name); sub(/[ \t\[=].*/, "", name)
            if (name != "") print FILENAME, name
        }
    }' | LC_ALL=C sort -u >"$tmp/found"
cd - >/dev/null

read_allowlist "$allow" member "$tmp/allowed" || exit 1

status=0
compare_with_allowlist "$tmp/found" "$tmp/allowed" \
    "Raw device-object members (hold them in gfx::Ref, or list them in $allow):" \
    "Allowed members that no longer exist (remove them from $allow):" || status=1
[ $status -eq 0 ] && echo "$(wc -l <"$tmp/found") raw device-object members, all allowed."
exit $status
