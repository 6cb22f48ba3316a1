# The CTest properties corvane_gtest gives a suite's cases: a cost without labels stays a cost, and no
# property name ever lands where a value belongs.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/Corvane.cmake)

set(failures 0)
# Each case: timeout | labels (comma-separated) | cost | the property list expected (space-separated);
# "-" is an argument not given.
foreach(entry
    "-|-|-|TIMEOUT 600"
    "-|-|20|TIMEOUT 600 COST 20"
    "-|m68000|-|TIMEOUT 600 LABELS m68000"
    "60|m68000|-|TIMEOUT 60 LABELS m68000"
    "1800|slow|90|TIMEOUT 1800 LABELS slow COST 90"
    "300|netplay,slow|45|TIMEOUT 300 LABELS netplay-slow COST 45")
  string(REPLACE "|" ";" fields "${entry}")
  list(GET fields 0 timeout)
  list(GET fields 1 labels)
  list(GET fields 2 cost)
  list(GET fields 3 expected)
  foreach(arg timeout labels cost)
    if(${arg} STREQUAL "-")
      set(${arg} "")
    endif()
  endforeach()
  string(REPLACE "," ";" labels "${labels}")
  string(REPLACE " " ";" expected "${expected}")
  corvane_gtest_properties(got "${timeout}" "${labels}" "${cost}")
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "timeout '${timeout}', labels '${labels}', cost '${cost}': got '${got}', want '${expected}'")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of corvane_gtest_properties failed")
endif()
message(STATUS "corvane_gtest_properties: every case holds")
