#!/bin/sh
# check_device_members_test.sh SOURCE_DIR ALLOW_LIST
#
# Shows that the device-member check catches what it must: in a copy of the
# engine and game headers, a raw device-object member (one name or several,
# an array, a const one) fails the check until it is listed with a reason; a
# listed member without a reason and one listed but gone fail it too; a
# function that returns or takes a device object passes.
set -u
src=$1
allow=$2
check=$(dirname "$0")/check_device_members.sh
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
failures=0

. "$(dirname "$0")/allowlist.sh"

mkdir "$tmp/src"
for d in app sound world render physics skinmesh actors game; do
    [ -d "$src/$d" ] && cp -R "$src/$d" "$tmp/src/$d"
done
cp "$allow" "$tmp/allow"
expect pass "the tree as it is passes" "$tmp/allow"

probe="$tmp/src/render/DeviceProbe.h"
printf 'class Probe {\n    gfx::Texture* Borrowed() const { return nullptr; }\n    void Use(gfx::Surface* s);\n};\n' >"$probe"
expect pass "functions that return or take a device object pass" "$tmp/allow"

for member in \
    '    gfx::Surface* m_pKept = nullptr;' \
    '    gfx::VertexBuffer* m_pBuffers[2] = {};' \
    '    const gfx::Texture* pShown;' \
    '    gfx::IndexBuffer *m_pA, *m_pB; // two at once'; do
    printf 'class Probe {\n%s\n};\n' "$member" >"$probe"
    expect fail "a raw member fails: $member" "$tmp/allow"
done
names "the header and the member" "render/DeviceProbe.h m_pB"

printf 'class Probe {\n    gfx::Surface* m_pKept = nullptr;\n};\n' >"$probe"
cp "$tmp/allow" "$tmp/allow-reason"
echo "render/DeviceProbe.h m_pKept a probe of the check" >>"$tmp/allow-reason"
expect pass "listed with a reason, it passes" "$tmp/allow-reason"

cp "$tmp/allow" "$tmp/allow-bare"
echo "render/DeviceProbe.h m_pKept" >>"$tmp/allow-bare"
expect fail "a listed member without a reason fails" "$tmp/allow-bare"

rm "$probe"
expect fail "a listed member that is gone fails" "$tmp/allow-reason"
names "the stale member" "render/DeviceProbe.h m_pKept"

printf 'class Probe {\n    gfx::Ref<gfx::Surface> m_pKept;\n};\n' >"$probe"
expect pass "a member held by gfx::Ref passes" "$tmp/allow"

[ $failures -eq 0 ] && echo "all cases behave" || echo "$failures case(s) misbehave"
exit $failures
