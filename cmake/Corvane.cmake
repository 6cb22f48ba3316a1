# Shared build helpers.

macro(corvane_optional_subdirectory dir)
  if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt")
    add_subdirectory(${dir})
  endif()
endmacro()

# Adds every immediate sub-folder that has a CMakeLists.txt (tests/, bench/, tools/).
function(corvane_add_all_subdirectories)
  file(GLOB children LIST_DIRECTORIES true RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# corvane_gtest(NAME name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [COST s] [THREADS])
# One GoogleTest executable registered with CTest, one CTest entry per test case. THREADS marks a suite
# whose point is concurrency: scripts/tsan.sh builds it under ThreadSanitizer (target corvane_threaded_tests)
# and runs it from the list build/threaded-tests.txt. COST (about the seconds its longest case takes) makes a
# parallel CTest start the suite's cases first while it has no times of its own yet (a fresh checkout): a long
# case started last would leave the other cores idle until it ends.
function(corvane_gtest)
  cmake_parse_arguments(T "THREADS" "NAME;TIMEOUT;COST" "SOURCES;LIBS;LABELS" ${ARGN})
  corvane_gtest_properties(properties "${T_TIMEOUT}" "${T_LABELS}" "${T_COST}")
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    CORVANE_TESTDATA_DIR="${CORVANE_TESTDATA_DIR}"
    CORVANE_BUNDLE_DIR="${CORVANE_BUNDLE_DIR}"
    CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(T_THREADS)
    add_dependencies(corvane_threaded_tests ${T_NAME})
    set_property(GLOBAL APPEND PROPERTY CORVANE_THREADED_TESTS ${T_NAME})
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
endfunction()

# The CTest properties of a corvane_gtest suite's cases, as the name-value list gtest_discover_tests takes:
# TIMEOUT (600 when not given), LABELS only when there are labels, COST only when there is a cost. The list
# holds no empty value: one would shift every name after it onto the value before.
function(corvane_gtest_properties out timeout labels cost)
  if(NOT timeout)
    set(timeout 600)
  endif()
  set(properties TIMEOUT ${timeout})
  if(NOT labels STREQUAL "")
    # One label: a list would be split into stray property names.
    list(JOIN labels "-" label)
    list(APPEND properties LABELS ${label})
  endif()
  if(NOT cost STREQUAL "")
    list(APPEND properties COST ${cost})
  endif()
  set(${out} ${properties} PARENT_SCOPE)
endfunction()

set(CORVANE_FUZZ_SECONDS 15 CACHE STRING "Seconds each fuzz target runs under CTest")

# corvane_fuzz(NAME name SOURCES ... LIBS ... [DEPENDS targets] [SEEDS dir] [SECONDS s])
# A libFuzzer target, built only in clang builds with -DCORVANE_FUZZ=ON (scripts/fuzz.sh). CTest runs it
# under the label "fuzz" for a bounded time over its seeds; a sanitizer report or crash fails the test.
function(corvane_fuzz)
  cmake_parse_arguments(F "" "NAME;SEEDS;SECONDS" "SOURCES;LIBS;DEPENDS" ${ARGN})
  if(NOT (CORVANE_FUZZ AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
    return()
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS ${CORVANE_FUZZ_SECONDS})
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  # Left out of corvane_unit_tests: scripts/fuzz.sh builds and runs these.
  set_target_properties(${F_NAME} PROPERTIES CORVANE_FUZZ_TARGET ON)
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  target_compile_definitions(${F_NAME} PRIVATE
    CORVANE_BUNDLE_DIR="${CORVANE_BUNDLE_DIR}" CORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_dependencies(corvane_fuzzers ${F_NAME})
  if(F_DEPENDS)
    add_dependencies(${F_NAME} ${F_DEPENDS})
  endif()
  set(corpus "${CMAKE_BINARY_DIR}/fuzz-corpus/${F_NAME}")
  file(MAKE_DIRECTORY "${corpus}")
  set(dirs "${corpus}")
  if(F_SEEDS)
    list(APPEND dirs "${F_SEEDS}")
  endif()
  add_test(NAME ${F_NAME}
    COMMAND ${F_NAME} -max_total_time=${F_SECONDS} -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 ${dirs})
  math(EXPR limit "${F_SECONDS} + 120")
  set_tests_properties(${F_NAME} PROPERTIES LABELS fuzz TIMEOUT ${limit})
endfunction()
