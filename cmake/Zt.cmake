# Shared compile settings and the helpers that declare the project's libraries
# and test executables.
add_library(zt_options INTERFACE)
target_compile_options(zt_options INTERFACE -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(ZT_WERROR)
    target_compile_options(zt_options INTERFACE -Werror)
endif()
# Under the sanitizers two of UndefinedBehaviorSanitizer's checks go: null
# (every member access through a pointer checked; AddressSanitizer reports a
# null dereference already, with its stack) and, in the tests' own sources,
# alignment (nothing the tests do faults on this machine's loads). Together
# with line tables only (-g1: the reports' stacks need no more) they halved
# the sanitized build's compile time.
if(ZT_SANITIZE)
    target_compile_options(zt_options INTERFACE -fsanitize=address,undefined,float-cast-overflow -fno-sanitize=null
        -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow $<$<CONFIG:Debug>:-g1>)
    target_link_options(zt_options INTERFACE -fsanitize=address,undefined,float-cast-overflow)
    # The sanitized executables link at a fixed address: position-independent,
    # the game carried 570,000 relocations that the loader applied at every
    # start of it, in each of the tests' runs of the game (about 0.04 CPU
    # seconds and 4,000 of a start's 80,000 page faults). Nothing the
    # sanitizers check depends on where the program is loaded.
    target_link_options(zt_options INTERFACE -no-pie)
endif()
target_include_directories(zt_options INTERFACE ${CMAKE_SOURCE_DIR})

# Tests and benchmarks reach the sources and the game as ZT_SOURCE_DIR and
# ZT_BINARY. Both paths are compiled into one small library, not into every
# object, so that the objects of two checkouts are the same and a compiler
# cache with a base directory serves one checkout's objects to the other.
add_library(zt_build_paths_lib STATIC ${CMAKE_SOURCE_DIR}/tests/support/BuildPaths.cpp)
target_include_directories(zt_build_paths_lib PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(zt_build_paths_lib PRIVATE ZT_SOURCE_PATH="${CMAKE_SOURCE_DIR}"
    ZT_BINARY_PATH="$<TARGET_FILE:zt>")
add_library(zt_build_paths INTERFACE)
target_compile_definitions(zt_build_paths INTERFACE "ZT_SOURCE_DIR=support::SourceDir()"
    "ZT_BINARY=support::GameBinary()")
target_compile_options(zt_build_paths INTERFACE "SHELL:-include ${CMAKE_SOURCE_DIR}/tests/support/BuildPaths.h")
target_link_libraries(zt_build_paths INTERFACE zt_build_paths_lib)

# zt_library(name DIR folder USES ... DEPS ... [PCH ...]): a static library of every
# .cpp below the folder, except the folder's "main/" entry points. USES names
# the project libraries whose headers the folder's code includes, every one
# and no other (the layer check compares them), DEPS the external ones; both
# are public, so a library brings what it needs wherever it is linked. A
# library may use a higher layer only where tools/layer_allowlist.txt lists
# the include with its reason; such a use makes a cycle of static libraries,
# which CMake links by repeating the libraries of the cycle.
#
# With ZT_PCH, each library precompiles the standard headers below and the
# project headers in PCH (those most of its sources include, written as
# <folder/Header.h>): parsing them in every source cost about a tenth of a
# game source's compile time with GCC and half with clang. Sources with
# options of their own share it too: GCC and clang take it under each
# source's code-generation and sanitizer options.
#
# With ZT_UNITY the sources compile in batches as the tests' do
# (zt_batch_sources), added once the folder's CMakeLists.txt has run, so
# that the options it sets on a source afterwards still count. A source
# whose file-level names meet another's is left out of the batches with
# SKIP_UNITY_BUILD_INCLUSION, set in the folder's CMakeLists.txt.
set(ZT_LIBRARY_PCH <algorithm> <array> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring> <functional>
    <memory> <mutex> <string> <string_view> <unordered_map> <utility> <vector>)
function(zt_library name)
    cmake_parse_arguments(Z "" "DIR" "USES;DEPS;PCH" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${Z_DIR}/*.cpp)
    list(FILTER srcs EXCLUDE REGEX "^${Z_DIR}/main/")
    add_library(${name} STATIC)
    set_property(TARGET ${name} PROPERTY ZT_LIBRARY_SOURCES ${srcs})
    # A deferred call reads its arguments when it runs: the name goes in as text.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL zt_library_sources [[${name}]])")
    target_link_libraries(${name} PUBLIC zt_options ${Z_USES} ${Z_DEPS})
    zt_library_optimise(${name})
    if(ZT_PCH)
        target_precompile_headers(${name} PRIVATE ${ZT_LIBRARY_PCH} ${Z_PCH})
    endif()
endfunction()

function(zt_library_sources name)
    get_property(srcs TARGET ${name} PROPERTY ZT_LIBRARY_SOURCES)
    zt_batch_sources(srcs ${name} ${srcs})
    target_sources(${name} PRIVATE ${srcs})
endfunction()

# The libraries' own optimisation under the sanitizers. A Debug build with
# the sanitizers compiles the game's libraries at ZT_SANITIZED_LIB_OPT (-O1,
# as the sanitizers' makers advise): at -O0 every iterator step, accessor and
# small helper is a checked call, and the tests and the game runs they make
# spend most of their time there. -O1 keeps the checks and the frames of the
# reports; the tests' own sources stay at -O0. Set it empty to step through
# the libraries in a debugger. Optimised, GCC also guesses at snprintf's
# truncation, which the code means where it cuts a name to its field.
set(ZT_SANITIZED_LIB_OPT "-O1" CACHE STRING
    "Optimisation of the game's libraries in a Debug build with ZT_SANITIZE (empty: none)")
function(zt_library_optimise name)
    if(ZT_SANITIZE AND ZT_SANITIZED_LIB_OPT)
        target_compile_options(${name} PRIVATE "$<$<CONFIG:Debug>:${ZT_SANITIZED_LIB_OPT}>"
            "$<$<AND:$<CONFIG:Debug>,$<CXX_COMPILER_ID:GNU>>:-Wno-format-truncation>")
    endif()
endfunction()

# Everything the game executable links: the top layer brings the rest.
add_library(zt_all INTERFACE)
target_link_libraries(zt_all INTERFACE game)

# intercept_tls_get_addr=0: the sanitizer's own record of dynamically loaded
# libraries' thread-local blocks (Mesa's, through the GL tests) came out
# corrupted in some builds' memory layouts, and the leak check at exit then
# crashed in its scan after every test had passed. Without the record those
# blocks are not scanned; no leak report depends on them.
# allocator_release_to_os_interval_ms=-1: freed memory stays with the
# process instead of going back to the system every few seconds; the game's
# drawing frees and allocates large blocks every frame, and handing them back
# cost a sixth of the real-game tests' CPU time in page faults and TLB
# flushes. It checks nothing less.
# quarantine_size_mb=64 (the default 256): a freed block stays poisoned, and
# a use after its free is reported, until 64 MB of later frees have pushed
# it out: many frames of the game's own frees. Every block that waits there
# is one the next allocation cannot reuse, so the default made each game
# run map and fault in 800 MB of fresh memory, and 64 about 500 MB:
# a third of a level_01 run's page faults and about a fifth of its CPU.
# malloc_context_size stays at its 30 frames: unwinding them costs under 1 %.
set(ZT_ASAN_OPTIONS
    "detect_leaks=1:intercept_tls_get_addr=0:allocator_release_to_os_interval_ms=-1:quarantine_size_mb=64")
set(ZT_LEAK_OPTIONS "ASAN_OPTIONS=${ZT_ASAN_OPTIONS}"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/leaks.supp:print_suppressions=0")

# What every test runs under, here for ctest and written to test_env.sh in
# the build folder for ./test.sh, so both set the same. The GL driver keeps
# its compiled shaders in a cache of the build folder: llvmpipe compiles
# each shader the game uses with LLVM on first use, about 20 CPU seconds of
# a level_01 run without the cache (its own run costs about 20 with it), so
# every test after the first that draws a shader takes it from there. The
# folder is the build's own, not the user's (the default, under HOME), so
# a run where HOME cannot be written still reuses them; the game's own runs
# keep the driver's default.
set(ZT_TEST_ENV ${ZT_LEAK_OPTIONS} "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "MESA_SHADER_CACHE_DIR=${CMAKE_BINARY_DIR}/shader_cache")
set(testEnvScript "# Written by cmake/Zt.cmake: the tests' environment, for ./test.sh.\n")
foreach(assignment ${ZT_TEST_ENV})
    string(REGEX REPLACE "^([A-Z_]+)=(.*)$" "export \\1='\\2'\n" line "${assignment}")
    string(APPEND testEnvScript "${line}")
endforeach()
file(WRITE ${CMAKE_BINARY_DIR}/test_env.sh "${testEnvScript}")

# With ZT_UNITY, the sources of each library and test executable are
# compiled in batches of ZT_UNITY_BATCH files, one compiler run per batch:
# the headers a source includes (the game's, GoogleTest's), the templates it
# instantiates and the inline functions it emits are handled once per batch
# instead of once per file, which is most of a source's compile time. A
# test source's own helpers therefore never share a name with another's at
# file level: a source whose names would meet another's keeps its code in a
# namespace named after the file (a library's source is left out of the
# batches instead: zt_library). Off by default where a compiler cache serves
# the objects: a batch is compiled again whenever one of its files changes,
# and its object is not served to another checkout.
if(CMAKE_CXX_COMPILER_LAUNCHER)
    option(ZT_UNITY "Compile the libraries' and the tests' sources in batches" OFF)
else()
    option(ZT_UNITY "Compile the libraries' and the tests' sources in batches" ON)
endif()
set(ZT_UNITY_BATCH 16 CACHE STRING "Sources per batch with ZT_UNITY")
if(NOT ZT_UNITY_BATCH GREATER 0)
    message(FATAL_ERROR "ZT_UNITY_BATCH must be a number of sources, at least 1: ${ZT_UNITY_BATCH}")
endif()

# zt_batch_sources(var name source...): with ZT_UNITY, sets var to batch
# files (in the binary folder's name_batches/) that include the sources,
# ZT_UNITY_BATCH or fewer to a batch, in about equal batches in the sources'
# order: tests register, and are dealt out to shards, in the same order as
# when each source is compiled alone (CMake's own batches link last first).
# A source's COMPILE_DEFINITIONS are defined around its include only; one
# with COMPILE_OPTIONS of its own is compiled alone, and so is one with
# SKIP_UNITY_BUILD_INCLUSION (its file-level names meet another source's),
# which the check below leaves out. Without ZT_UNITY, var is the sources.
# In every build, with ZT_UNITY or not, the test name_batch checks that all
# the executable's sources still compile as one unit
# (tools/check_test_batch.py): a clash of file-level names that today's
# batches keep apart would fail a build whose batches fall otherwise (a
# source more, another ZT_UNITY_BATCH, another build type). Where the build's
# compiler is GCC, clang reads each unit first, in about a quarter less time
# (the script says how it stays as strict).
set(ZT_BATCH_CLANG)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    find_program(ZT_BATCH_CHECK_CLANG clang++)
    if(ZT_BATCH_CHECK_CLANG)
        set(ZT_BATCH_CLANG ${ZT_BATCH_CHECK_CLANG})
    endif()
endif()
function(zt_batch_sources var name)
    set(srcs)
    set(alone)
    set(skipped)
    foreach(src ${ARGN})
        get_filename_component(path ${src} ABSOLUTE)
        get_source_file_property(options ${src} COMPILE_OPTIONS)
        get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
        if(skip)
            list(APPEND alone ${path})
            list(APPEND skipped --alone=${path})
        elseif(options)
            list(APPEND alone ${path})
        else()
            list(APPEND srcs ${path})
        endif()
    endforeach()
    add_test(NAME ${name}_batch COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/check_test_batch.py
        ${skipped} ${CMAKE_BINARY_DIR}/compile_commands.json ${name} ${ZT_BATCH_CLANG})
    set_tests_properties(${name}_batch PROPERTIES LABELS unit)
    if(NOT ZT_UNITY)
        set(${var} ${ARGN} PARENT_SCOPE)
        return()
    endif()
    list(LENGTH srcs count)
    math(EXPR batches "(${count} + ${ZT_UNITY_BATCH} - 1) / ${ZT_UNITY_BATCH}")
    set(files)
    set(first 0)
    if(count GREATER 0)
        foreach(b RANGE 1 ${batches})
            math(EXPR end "${count} * ${b} / ${batches}")
            math(EXPR length "${end} - ${first}")
            list(SUBLIST srcs ${first} ${length} part)
            set(content "")
            foreach(src ${part})
                get_source_file_property(defs ${src} COMPILE_DEFINITIONS)
                set(undefs "")
                if(defs)
                    foreach(def ${defs})
                        string(REGEX MATCH "^([A-Za-z_][A-Za-z0-9_]*)(=(.*))?$" matched "${def}")
                        if(NOT matched)
                            message(FATAL_ERROR "${src}: a definition a batch cannot carry: ${def}")
                        endif()
                        set(value "${CMAKE_MATCH_3}")
                        if("${CMAKE_MATCH_2}" STREQUAL "")
                            set(value 1)
                        endif()
                        string(APPEND content "#define ${CMAKE_MATCH_1} ${value}\n")
                        string(APPEND undefs "#undef ${CMAKE_MATCH_1}\n")
                    endforeach()
                endif()
                string(APPEND content "#include \"${src}\"\n${undefs}")
            endforeach()
            set(batch ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches/batch_${b}.cpp)
            file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
            # GCC warns of a source's fixture in an anonymous namespace as
            # if the batch had taken it from a header.
            set_source_files_properties(${batch} PROPERTIES COMPILE_OPTIONS
                $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
            list(APPEND files ${batch})
            set(first ${end})
        endforeach()
    endif()
    set(${var} ${files} ${alone} PARENT_SCOPE)
endfunction()

# With ZT_PCH, the test executables share one precompiled header: GoogleTest,
# GoogleMock and the standard headers most tests include, which each test
# source would otherwise parse again (about a fifth of its compile time under
# the sanitizers).
add_library(zt_test_options INTERFACE)
if(ZT_SANITIZE)
    target_compile_options(zt_test_options INTERFACE -fno-sanitize=alignment)
endif()
if(ZT_PCH)
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/zt_test_pch.cpp CONTENT "")
    add_library(zt_test_pch OBJECT ${CMAKE_BINARY_DIR}/zt_test_pch.cpp)
    target_link_libraries(zt_test_pch PRIVATE zt_options zt_test_options zt_build_paths GTest::gtest GTest::gmock)
    target_precompile_headers(zt_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h> <algorithm> <cmath> <cstring>
        <filesystem> <fstream> <functional> <memory> <string> <vector>)
endif()

# zt_test(name DIR folder LINKS ... DEPS ... [SHARDS n [CHAIN filter]]
# [TIMEOUT s] [LABEL l] [OWN_MAIN]): one GoogleTest executable
# of every .cpp in the folder, linked against the project libraries in LINKS
# (the least its tests use) and the external DEPS, run by ctest from the
# build directory with the label l ("unit" when none is given); with SHARDS,
# as n ctest tests name_0 .. name_<n-1> that each run every n-th test, side
# by side. The tests matching the GoogleTest filter CHAIN run in none of
# them: zt_chain_test registers them. With OWN_MAIN the folder's
# sources hold the main, which may share the tests out among the shards
# itself.
function(zt_test name)
    cmake_parse_arguments(Z "OWN_MAIN" "DIR;SHARDS;CHAIN;TIMEOUT;LABEL" "LINKS;DEPS" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${Z_DIR}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    if(NOT Z_TIMEOUT)
        set(Z_TIMEOUT 600)
    endif()
    if(NOT Z_LABEL)
        set(Z_LABEL unit)
    endif()
    # Sharded, a suite runs in one shard whole (tests/support/Shards.h).
    if(Z_SHARDS AND NOT Z_OWN_MAIN)
        list(APPEND srcs ${CMAKE_SOURCE_DIR}/tests/support/ShardMain.cpp)
        set(Z_OWN_MAIN ON)
    endif()
    zt_batch_sources(srcs ${name} ${srcs})
    add_executable(${name} ${srcs})
    target_link_libraries(${name} PRIVATE zt_options zt_test_options zt_build_paths ${Z_LINKS} ${Z_DEPS} GTest::gtest GTest::gmock)
    if(NOT Z_OWN_MAIN)
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    if(ZT_PCH)
        target_precompile_headers(${name} REUSE_FROM zt_test_pch)
    endif()
    # Leaks fail the test; what the system's libraries keep is suppressed by
    # name (tests/leaks.supp). Tests run without a display. Beside others,
    # llvmpipe draws a test's frames on the one core ctest gives it, so that
    # tests side by side do not fight over the cores; a test run alone keeps
    # them all.
    set(env "${ZT_TEST_ENV};SDL_VIDEODRIVER=offscreen;ZT_UNATTENDED=1")
    # Unit tests share one process, so a test that leans on what an earlier
    # one left behind passes only in that order: they run shuffled, in the
    # order of GTEST_RANDOM_SEED in the caller's environment (test.sh picks,
    # prints and passes it on) or else of one GoogleTest picks and prints;
    # sharded, each shard its filter's share. The integration tests keep
    # their order: each checks a run of the real game.
    if(Z_LABEL STREQUAL "unit")
        set(env "${env};GTEST_SHUFFLE=1")
    endif()
    set(oneCore "LP_NUM_THREADS=1")
    if(NOT Z_SHARDS)
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES TIMEOUT ${Z_TIMEOUT} LABELS ${Z_LABEL} ENVIRONMENT "${env};${oneCore}")
        return()
    endif()
    set(shardEnv "${env};${oneCore};GTEST_TOTAL_SHARDS=${Z_SHARDS}")
    # A suite is sharded because it is long: on a fresh build folder ctest
    # has no timings of its own, and started last a long shard would run on
    # alone at the end. The real game's runs first, then the unit shards.
    if(Z_LABEL STREQUAL "integration")
        set(cost 1000)
    else()
        set(cost 100)
    endif()
    # What the shards leave out (the chain's runs), as a negative filter.
    if(Z_CHAIN)
        set(shardEnv "${shardEnv};GTEST_FILTER=-${Z_CHAIN}")
    endif()
    math(EXPR last "${Z_SHARDS} - 1")
    foreach(i RANGE ${last})
        add_test(NAME ${name}_${i} COMMAND ${name})
        set_tests_properties(${name}_${i} PROPERTIES TIMEOUT ${Z_TIMEOUT} LABELS ${Z_LABEL} COST ${cost}
            ENVIRONMENT "${shardEnv};GTEST_SHARD_INDEX=${i}")
    endforeach()
    # The shards, as the executable deals them, run every test once.
    set(shardFilter "*")
    if(Z_CHAIN)
        set(shardFilter "-${Z_CHAIN}")
    endif()
    add_test(NAME ${name}_shards COMMAND sh ${CMAKE_SOURCE_DIR}/tools/check_test_shards.sh
        $<TARGET_FILE:${name}> ${Z_SHARDS} "${shardFilter}")
    set_tests_properties(${name}_shards PROPERTIES LABELS unit ENVIRONMENT "${env}")
endfunction()

# zt_chain_test(executable suite [TIMEOUT s]): the GoogleTest suite of the
# test executable (one that zt_test made with SHARDS, its CHAIN filter
# matching the suite) as the ctest test chain_<suite>, labelled "chain":
# a long run of the real game, minutes of game time played through in one
# process. ./test.sh leaves the label out of its default run (and so does
# .ci/run); `./test.sh -L chain` runs those tests alone.
function(zt_chain_test exe suite)
    cmake_parse_arguments(Z "" "TIMEOUT" "" ${ARGN})
    if(NOT TARGET ${exe})
        return()
    endif()
    if(NOT Z_TIMEOUT)
        set(Z_TIMEOUT 1800)
    endif()
    add_test(NAME chain_${suite} COMMAND ${exe})
    set_tests_properties(chain_${suite} PROPERTIES TIMEOUT ${Z_TIMEOUT} LABELS chain
        ENVIRONMENT "${ZT_TEST_ENV};SDL_VIDEODRIVER=offscreen;ZT_UNATTENDED=1;LP_NUM_THREADS=1;GTEST_FILTER=${suite}.*")
endfunction()
