# Shared by the source checks that keep an allow-list and by their
# self-tests: sourced, not run.
#
# read_allowlist LIST WHAT OUT: the first two words of each line of LIST,
# sorted and unique, into OUT; every line needs a reason after them (blank
# lines and lines starting with '#' are ignored). Fails naming the line.
read_allowlist() {
    awk -v list="$1" -v what="$2" '
        /^[[:space:]]*(#|$)/ { next }
        NF < 3 { printf "%s:%d: an allowed %s needs a reason: %s\n", list, NR, what, $0 > "/dev/stderr"; bad = 1; next }
        { print $1, $2 }
        END { exit bad }' "$1" >"$3.unsorted" || return 1
    LC_ALL=C sort -u "$3.unsorted" >"$3"
}

# compare_with_allowlist FOUND ALLOWED NEW_TITLE STALE_TITLE: prints what
# was found and is not allowed, and what is allowed and no longer found
# (the list only shrinks), each under its title; fails when either is not
# empty.
compare_with_allowlist() {
    LC_ALL=C comm -23 "$1" "$2" >"$1.new"
    LC_ALL=C comm -13 "$1" "$2" >"$1.stale"
    if [ -s "$1.new" ]; then
        echo "$3"
        sed 's/^/  /' "$1.new"
    fi
    if [ -s "$1.stale" ]; then
        echo "$4"
        sed 's/^/  /' "$1.stale"
    fi
    [ ! -s "$1.new" ] && [ ! -s "$1.stale" ]
}

# The self-tests of these checks, sourced with `check` (the check's script),
# `tmp` (the copied sources in $tmp/src) and `failures` set:
#
# expect pass|fail WHAT ARG...: runs the check on $tmp/src with ARGs, its
# report in $tmp/out; a case that ends otherwise is shown with its report and
# counted in failures.
expect() {
    want=$1
    what=$2
    shift 2
    if sh "$check" "$tmp/src" "$@" >"$tmp/out" 2>&1; then got=pass; else got=fail; fi
    if [ "$got" = "$want" ]; then
        echo "ok: $what"
    else
        echo "FAILED: $what (expected $want, got $got)"
        sed 's/^/    /' "$tmp/out"
        failures=$((failures + 1))
    fi
}

# names WHAT TEXT: the last report holds TEXT.
names() {
    grep -q "$2" "$tmp/out" || {
        echo "FAILED: the report names $1"
        failures=$((failures + 1))
    }
}
