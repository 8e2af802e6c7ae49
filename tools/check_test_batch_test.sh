#!/bin/sh
# check_test_batch_test.sh PYTHON CXX [CLANG]
#
# Shows that the batch check catches what a batched build fails on: two
# sources of one executable with the same constant, or the same helper, in
# their anonymous namespaces fail it; so does a name a file-level using
# brings in that meets another source's own. The same sources pass once one
# of them keeps its code in a namespace named after the file. Sources of
# another executable are not taken into the unit. The same holds where the
# build batches the sources (a clash between two batch files' sources fails)
# and for a source with options of its own that leave its language alone; a
# source read as another language stays out. A macro two sources define
# fails too. A source the build compiles alone in every layout (--alone)
# stays out, and only it. With CLANG, all of it holds once more where clang reads each
# unit first, and a unit clang cannot read is decided by CXX.
set -u
python=$1
cxx=$2
clang=${3:-}
reader=
alone=
check=$(dirname "$0")/check_test_batch.py
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
failures=0

# commands FILE...: a compile database of FILEs as sources of test_a, and of
# other.cpp as test_b's. FILE may carry options of its own after a colon
# (a.cpp:-fno-sanitize=vptr); a FILE named test_a_batches/* is a batch file
# of the build.
commands() {
    {
        echo "["
        for f in "$@" other.cpp; do
            t=test_a
            [ "$f" = other.cpp ] && t=test_b
            own=
            case $f in *:*) own=${f#*:} f=${f%%:*} ;; esac
            echo "{\"directory\": \"$tmp\", \"file\": \"$tmp/$f\","
            echo " \"command\": \"$cxx -std=c++20 -Wall -Werror $own -o CMakeFiles/$t.dir/$f.o -c $tmp/$f\"},"
        done
        echo "{\"directory\": \"$tmp\", \"file\": \"$tmp/none.cpp\", \"command\": \"$cxx -o x.o -c none.cpp\"}]"
    } >"$tmp/cc.json"
}

expect() { # expect pass|fail WHAT FILE...
    want=$1
    what=$2
    shift 2
    commands "$@"
    if "$python" "$check" $alone "$tmp/cc.json" test_a $reader >"$tmp/out" 2>&1; then got=pass; else got=fail; fi
    if [ "$got" = "$want" ]; then
        echo "ok: $what${reader:+ (clang first)}"
    else
        echo "FAILED: $what${reader:+ (clang first)} (expected $want, got $got)"
        sed 's/^/    /' "$tmp/out"
        failures=$((failures + 1))
    fi
}

# A source of test_b that would meet every source below: never in test_a's unit.
printf 'namespace { constexpr int kSize = 3; int Twice(int v) { return v + v; } }\nint B() { return kSize; }\n' \
    >"$tmp/other.cpp"
printf 'namespace {\nconstexpr int kSize = 4;\n}\nint A() { return kSize; }\n' >"$tmp/a.cpp"
printf 'namespace {\nconstexpr int kSize = 8;\n}\nint C() { return kSize; }\n' >"$tmp/c.cpp"
printf 'namespace c_test {\nnamespace {\nconstexpr int kSize = 8;\n}\nint C() { return kSize; }\n} // namespace c_test\n' \
    >"$tmp/c_own.cpp"
printf 'namespace {\nint Twice(int v) { return 2 * v; }\n}\nint D() { return Twice(1); }\n' >"$tmp/d.cpp"
printf 'namespace {\nint Twice(int v) { return v << 1; }\n}\nint E() { return Twice(2); }\n' >"$tmp/e.cpp"
printf 'namespace sizes {\nconstexpr int kSize = 16;\n}\nusing namespace sizes;\nint F() { return kSize; }\n' >"$tmp/f.cpp"
printf 'namespace f_test {\nnamespace sizes {\nconstexpr int kSize = 16;\n}\nusing namespace sizes;\nint F() { return kSize; }\n} // namespace f_test\n' \
    >"$tmp/f_own.cpp"

printf '#define kLimit 4\nint G() { return kLimit; }\n' >"$tmp/g.cpp"
printf '#define kLimit 8\nint H() { return kLimit; }\n' >"$tmp/h.cpp"
printf '#ifdef __clang__\n#error a feature clang lacks\n#endif\nint K() { return 1; }\n' >"$tmp/k.cpp"

# batch FILE SOURCE...: a batch file that includes the sources, as the build writes them.
batch() {
    out=$tmp/$1
    shift
    mkdir -p "$(dirname "$out")"
    : >"$out"
    for src in "$@"; do printf '#include "%s"\n' "$tmp/$src" >>"$out"; done
}
batch test_a_batches/batch_1.cpp a.cpp d.cpp
batch test_a_batches/batch_2.cpp c.cpp
batch test_a_batches/batch_3.cpp c_own.cpp e_own.cpp
printf 'namespace e_test {\nnamespace {\nint Twice(int v) { return v << 1; }\n}\nint E() { return Twice(2); }\n} // namespace e_test\n' \
    >"$tmp/e_own.cpp"

cases() {
    expect pass "sources with names of their own" a.cpp d.cpp
    expect fail "one constant in two sources' anonymous namespaces" a.cpp c.cpp
    expect fail "one helper in two sources' anonymous namespaces" d.cpp e.cpp
    expect fail "a name a file-level using brings in meets another source's" a.cpp f.cpp
    expect pass "the constant kept in a namespace named after its file" a.cpp c_own.cpp
    expect pass "the using kept in a namespace named after its file" a.cpp f_own.cpp
    expect fail "one constant in sources of two batch files" test_a_batches/batch_1.cpp test_a_batches/batch_2.cpp
    expect fail "a batch file's source meets a source compiled alone" test_a_batches/batch_1.cpp e.cpp
    expect pass "batch files whose sources keep their names apart" test_a_batches/batch_1.cpp test_a_batches/batch_3.cpp
    expect fail "a source with sanitizer options of its own still meets" a.cpp d.cpp c.cpp:-fno-sanitize=vptr
    expect fail "a source with warnings of its own still meets" a.cpp d.cpp c.cpp:-Wno-unused
    expect pass "a source read as another language stays out" a.cpp d.cpp c.cpp:-std=gnu++17
    expect fail "an executable without sources"
    expect fail "one macro defined in two sources" g.cpp h.cpp
    alone="--alone=$tmp/c.cpp"
    expect pass "a source the build never batches stays out" a.cpp d.cpp c.cpp
    alone="--alone=$tmp/d.cpp"
    expect fail "a source left alone hides no other clash" a.cpp d.cpp c.cpp
    alone=
}

cases
if [ -n "$clang" ]; then
    reader=$clang
    cases
    expect pass "a unit clang cannot read, decided by the build's compiler" a.cpp k.cpp
    if ! grep -q "decides" "$tmp/out"; then
        echo "FAILED: the build's compiler was not asked after clang failed"
        failures=$((failures + 1))
    fi
fi
[ "$failures" -eq 0 ]
