# Shared helpers for every folder of the project.

set(KV_LSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/tests/lsan.supp)

# Our own code builds with warnings as errors where tests are built (the
# developers' and CI's builds); third-party headers are included as SYSTEM so
# their warnings never stop the build. A user's release build reports
# warnings but does not stop on them: the optimiser's flow warnings
# (-Wmaybe-uninitialized, -Wrestrict) misfire inside libstdc++ at -O3 and
# vary from one compiler release to the next.
function(kv_warnings target)
  # GCC 12's -Wrestrict misfires inside libstdc++'s std::string at -O3
  # (GCC bug 105329).
  target_compile_options(${target} PRIVATE -Wall -Wextra $<$<BOOL:${KV_TESTS}>:-Werror>
    $<$<COMPILE_LANGUAGE:CXX>:-Wno-missing-field-initializers>
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endfunction()

# kv_hidden_visibility(TARGET): symbols of TARGET are local unless marked
# for export (the library's export macro; extension entry points looked up
# by name with __attribute__((visibility("default"))) directly).
function(kv_hidden_visibility target)
  set_target_properties(${target} PROPERTIES C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# kv_library(NAME SHARED|STATIC SOURCES ... [PUBLIC_INCLUDE dir] [LIBS ...])
function(kv_library name kind)
  cmake_parse_arguments(A "" "" "SOURCES;PUBLIC_INCLUDE;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} ${kind} ${A_SOURCES})
  kv_warnings(${name})
  # A shared library exports only what its headers mark with its export
  # macro (<lib>_export.h); everything else stays inside it.
  if(kind STREQUAL "SHARED" OR kind STREQUAL "MODULE")
    kv_hidden_visibility(${name})
  endif()
  foreach(inc IN LISTS A_PUBLIC_INCLUDE)
    target_include_directories(${name} PUBLIC ${inc})
  endforeach()
  if(A_LIBS)
    target_link_libraries(${name} PUBLIC ${A_LIBS})
  endif()
  if(A_PRIVATE_LIBS)
    target_link_libraries(${name} PRIVATE ${A_PRIVATE_LIBS})
  endif()
endfunction()

# Environment every test runs in: sanitizers report and stop, Qt draws
# offscreen, nothing of the user's settings is read. The sanitizer runtime
# of GCC 12 misreads glibc 2.36's dynamic TLS blocks of loaded libraries and
# the leak check then crashes at exit (depending on where they land), so it
# does not track them.
set(KV_TEST_ENV
  "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:intercept_tls_get_addr=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "LSAN_OPTIONS=suppressions=${KV_LSAN_SUPPRESSIONS}:print_suppressions=0"
  "QT_QPA_PLATFORM=offscreen"
  "XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/xdg-runtime"
  "XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/xdg-config"
  "KV_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data"
  "KV_BIN_DIR=${CMAKE_BINARY_DIR}/bin")
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/xdg-runtime)
# Qt warns on standard error about a runtime folder others may read, and
# tests that compare a program's standard error would see the warning.
file(CHMOD ${CMAKE_BINARY_DIR}/xdg-runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

# kv_gtest(NAME SOURCES ... LIBS ... [SHARDS N]): one GoogleTest program, one CTest
# entry per test case ("Suite.Case"), each run in a process of its own, so a
# long program spreads over the parallel jobs instead of setting the wall
# time. CTest lists the cases (--gtest_list_tests) when it starts and the
# program is newer than its list.
include(GoogleTest)
function(kv_gtest name)
  if(NOT KV_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "SHARDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  kv_warnings(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  # SHARDS N: a program whose every case starts a whole desktop (Qt, the
  # sanitizers, the language libraries) pays that start once per shard
  # instead of once per case: N entries NAME/i, each running every N-th case.
  if(A_SHARDS)
    math(EXPR last "${A_SHARDS} - 1")
    foreach(i RANGE ${last})
      add_test(NAME ${name}/${i} COMMAND ${name})
      set_tests_properties(${name}/${i} PROPERTIES
        ENVIRONMENT "${KV_TEST_ENV};GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${i}"
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} LABELS ${name})
    endforeach()
    return()
  endif()
  # Listing the cases runs the program in CTest's own process environment:
  # give it the tests' one first (sanitizer options, offscreen Qt).
  kv_ctest_environment_file(${name}_list_env.cmake)
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${name}
    TEST_LIST ${name}_TESTS
    DISCOVERY_TIMEOUT 120
    DISCOVERY_MODE PRE_TEST)
  # PROPERTIES cannot carry a list value through CMake 3.25's discovery
  # (its items arrive as separate arguments), so the environment is set on
  # the listed cases by an include file CTest reads after the list.
  set(props ${CMAKE_CURRENT_BINARY_DIR}/${name}_env.cmake)
  file(WRITE ${props} "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${KV_TEST_ENV}]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${props})
endfunction()

# Writes a file CTest includes (in the current folder's order) that puts
# KV_TEST_ENV into CTest's process environment.
function(kv_ctest_environment_file file)
  set(path ${CMAKE_CURRENT_BINARY_DIR}/${file})
  set(text "")
  foreach(entry IN LISTS KV_TEST_ENV)
    string(FIND "${entry}" "=" eq)
    string(SUBSTRING "${entry}" 0 ${eq} var)
    math(EXPR at "${eq} + 1")
    string(SUBSTRING "${entry}" ${at} -1 value)
    string(APPEND text "set(ENV{${var}} [==[${value}]==])\n")
  endforeach()
  file(WRITE ${path} "${text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${path})
endfunction()

# kv_test_command(NAME COMMAND ...): a test that runs a program or script.
#
# Each such test carries a label of its kind, so that `ctest -L KIND` runs
# one kind: unit (scripts with expected output), cli (a tool's runs and the
# example scripts), gui (the desktop program or the session bus), tree
# (checks of the source tree), and also slow for those of 15 s and more.
# KIND names it; without KIND a tool's name (kvpage_, kvdata_, kvbiff_,
# kvtestbed_, cfbtool_, gfxdemo_, example_, ..._cli, ..._runs) gives cli and
# anything else unit.
set(KV_SLOW_TESTS tool_conventions tool_special_files damaged_files kvpage_diagram example_eight_diagrams data_dialects
  lmlib_long_call_signal lmlib_signal_waits
  name_door name_door_marked numbers_locale locale_mixed netcdf_extremes saved_ids_roundtrip)
function(kv_test_command name)
  if(NOT KV_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "KIND" "COMMAND" ${ARGN})
  if(NOT A_KIND)
    if(name MATCHES "^(kvpage|kvdata|kvbiff|kvtestbed|cfbtool|gfxdemo|example)_" OR name MATCHES "_(cli|runs)$")
      set(A_KIND cli)
    else()
      set(A_KIND unit)
    endif()
  endif()
  if(NOT A_KIND MATCHES "^(unit|cli|gui|tree)$")
    message(FATAL_ERROR "kv_test_command(${name}): KIND ${A_KIND} is not unit, cli, gui or tree")
  endif()
  set(labels ${A_KIND})
  if(name IN_LIST KV_SLOW_TESTS)
    list(APPEND labels slow)
  endif()
  add_test(NAME ${name} COMMAND ${A_COMMAND})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${KV_TEST_ENV}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} LABELS "${labels}")
  # A slow test starts first, so that a parallel run does not end waiting
  # on it alone (CTest starts the tests of the highest cost first).
  if(name IN_LIST KV_SLOW_TESTS)
    set_tests_properties(${name} PROPERTIES COST 1000)
  endif()
endfunction()

# kv_blas_kernel_tests(NAME COMMAND ...): the test once more under each of
# two OpenBLAS kernels (NAME@Haswell, NAME@SkylakeX). Results of LAPACK and
# BLAS differ in their last bits between kernels; these copies keep expected
# outputs from hanging on them. A kernel the processor cannot run is skipped.
set(KV_BLAS_KERNELS Haswell SkylakeX)
function(kv_blas_kernel_tests name)
  if(NOT KV_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "" "COMMAND" ${ARGN})
  foreach(kernel IN LISTS KV_BLAS_KERNELS)
    add_test(NAME ${name}@${kernel}
             COMMAND ${CMAKE_SOURCE_DIR}/tests/blas_kernel.sh ${kernel} ${A_COMMAND})
    set_tests_properties(${name}@${kernel} PROPERTIES ENVIRONMENT "${KV_TEST_ENV}"
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} SKIP_RETURN_CODE 77 LABELS blas_kernel)
  endforeach()
endfunction()

# kv_fuzz_target(NAME SOURCE file LIBS ... CORPUS dir): a libFuzzer target
# (LLVMFuzzerTestOneInput). With KV_FUZZ (a clang++ build folder of its own,
# see ./build.sh fuzz) it is a real fuzzer that CTest runs for a few seconds
# over the seed corpus; otherwise the same file is linked with a replay main
# and CTest feeds it every seed file, so g++ builds check the seeds too.
option(KV_FUZZ "Build fuzz targets as libFuzzer programs (needs clang++)" OFF)
function(kv_fuzz_target name)
  if(NOT KV_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "SOURCE;CORPUS" "LIBS" ${ARGN})
  if(KV_FUZZ)
    add_executable(${name} ${A_SOURCE})
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus)
    file(MAKE_DIRECTORY ${work})
    # KV_FUZZ_SEED fixes the mutations, so that a run (CI's) is the same
    # every time; without it each run explores anew.
    set(seed)
    if(NOT "${KV_FUZZ_SEED}" STREQUAL "")
      set(seed -seed=${KV_FUZZ_SEED})
    endif()
    if(KV_FUZZ_SECONDS GREATER 0)
      add_test(NAME ${name} COMMAND ${name} -max_total_time=${KV_FUZZ_SECONDS} -timeout=10
               -rss_limit_mb=2048 ${seed} ${work} ${A_CORPUS})
    else()
      # Every seed once, no fuzzing: what CI replays.
      add_test(NAME ${name} COMMAND ${name} -runs=0 -timeout=10 -rss_limit_mb=2048 ${A_CORPUS})
    endif()
  else()
    add_executable(${name} ${A_SOURCE} ${CMAKE_SOURCE_DIR}/cmake/fuzz_replay_main.cpp)
    add_test(NAME ${name} COMMAND ${name} ${A_CORPUS})
  endif()
  kv_warnings(${name})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  if(NOT TARGET fuzz_targets)
    add_custom_target(fuzz_targets)
    # Targets that draw or name things read their texts from the language
    # libraries beside them; without those each input would try to load them
    # again and fuzz texts that are all empty.
    add_dependencies(fuzz_targets lm_res_e lm_res_g)
  endif()
  add_dependencies(fuzz_targets ${name})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${KV_TEST_ENV}" LABELS fuzz
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
set(KV_FUZZ_SECONDS 5 CACHE STRING "Seconds each fuzz target runs under CTest")
