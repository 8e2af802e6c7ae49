#!/bin/sh
# Installs what is missing, builds everything once with clang, with
# AddressSanitizer and UndefinedBehaviorSanitizer, and runs every test: the
# unit tests, the fuzz targets' seed and crash inputs (replayed by
# fuzz_replay in the same build) and the integration tests, which run the
# real game. Then every fuzz target is compiled with clang and libFuzzer
# (one is linked), to show that the fuzzing build still compiles, and the
# linked one replays its inputs there.
# Arguments go to each ctest run.
#
# Each phase's wall time is printed as it ends, and all of them at the end,
# after the ten tests that took longest.
set -e
cd "$(dirname "$0")"
jobs=$(nproc)
times=""
failed=""

cpu_file=$(mktemp)

# The CPU seconds (user and system) of every process this script has waited
# for so far, the tests' game runs among them. ctest's label times are wall
# seconds, which grow with whatever else the machine runs; these do not.
# Sets cpu to them: times counts for this shell only when it runs outside a
# pipe or a command substitution.
children_cpu() {
    times >"$cpu_file"
    cpu=$(awk 'NR == 2 { split($1, u, "m"); split($2, s, "m"); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$cpu_file")
}

# phase NAME COMMAND...: runs the command and notes how long it took, in
# wall and in CPU seconds.
phase() {
    name=$1
    shift
    echo "== test.sh: $name"
    t0=$(date +%s)
    children_cpu
    c0=$cpu
    rc=0
    "$@" || rc=$?
    t=$(($(date +%s) - t0))
    children_cpu
    c=$((cpu - c0))
    times="$times$(printf '%-26s %5d s  %6d CPU s' "$name" "$t" "$c")
"
    echo "== test.sh: $name took $t s, $c CPU s"
    return $rc
}

summary() {
    rc=$?
    [ -n "${costliest:-}" ] && printf '\n== test.sh: the ten costliest tests (s):\n%s\n' "$costliest"
    printf '\n== test.sh phase times (%s cores):\n%s' "$jobs" "$times"
    [ -n "$failed" ] && echo "== test.sh: failed:$failed"
    rm -f "$cpu_file"
    return $rc
}
trap summary EXIT

# With clang: it compiles the sanitized tree in about half GCC's CPU time,
# and the sanitized tests run as fast.
configure_test() {
    # A tree configured with another compiler (GCC, before the tests moved
    # to clang): CMake would wipe its cache for the new compiler and with it
    # the options below, building an unsanitized tree without a word.
    if [ -f build-test/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++$' build-test/CMakeCache.txt; then
        rm -rf build-test/CMakeCache.txt build-test/CMakeFiles
    fi
    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZT_SANITIZE=ON -DZT_WERROR=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
}
# Without debug information: this build shows that every fuzz target
# compiles with clang and replays one; its objects are not debugged here.
configure_fuzz() {
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZT_FUZZ=ON -DZT_BENCH=OFF -DZT_WERROR=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
        >/dev/null
}

phase "packages" ./deps.sh
phase "configure" configure_test
phase "build" cmake --build build-test

export SDL_VIDEODRIVER=offscreen ALSOFT_DRIVERS=null ZT_UNATTENDED=1
# The sanitizers' options and the shader cache, as cmake/Zt.cmake sets them
# for each test (why: there), from the file it writes.
. build-test/test_env.sh
# The unit tests run shuffled (cmake/Zt.cmake) in the order of this seed,
# a new one each run; GTEST_RANDOM_SEED=<seed> ./test.sh runs that order again.
seed=${GTEST_RANDOM_SEED:-$(($(date +%s) % 99999 + 1))}
export GTEST_RANDOM_SEED=$seed
echo "== test.sh: unit tests in the shuffled order of seed $seed"
# One ctest run for every label, so that the cores stay busy to the end:
# ctest starts the costliest tests first and prints each label's time.
# The label "chain" (minutes of the game played through in one run) stays
# out unless the arguments choose by label themselves (-L, -LE: ctest keeps
# only the last of each): ./test.sh -L chain.
labels="-LE chain"
for arg in "$@"; do
    case $arg in -L* | --label-*) labels="" ;; esac
done
phase "ctest" ctest --test-dir build-test --output-on-failure -j"$jobs" $labels "$@" || failed="$failed ctest(again in this order: GTEST_RANDOM_SEED=$seed ./test.sh)"
# The ten costliest tests of that run, by ctest's own timing (wall seconds).
costliest=$(awk '/^[0-9]+\/[0-9]+ Test: /{name=$3} /^Test time = /{print $4, name}' \
    build-test/Testing/Temporary/LastTest.log 2>/dev/null | sort -rn | head -n 10)

phase "configure clang fuzz" configure_fuzz
phase "build clang fuzz targets" cmake --build build-fuzz --target zt_fuzz_objects fuzz_effect_file
phase "ctest clang fuzz target" ctest --test-dir build-fuzz --output-on-failure -R '^fuzz_effect_file$' ||
    failed="$failed clang-fuzz"

[ -z "$failed" ]
