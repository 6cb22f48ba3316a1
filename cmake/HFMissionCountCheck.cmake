# The sibling family's mission count: a whole number from 1 to 128. Its missions are unlocked through one
# 128-bit flag file, and each one has a stage entry and a picture of its own.
#
# In script mode (cmake -DCOUNT=n -P HFMissionCountCheck.cmake) it checks COUNT and fails on a bad one.
function(corvane_hf_mission_count_valid value out)
  set(valid FALSE)
  string(LENGTH "${value}" digits)
  if(value MATCHES "^[0-9]+$" AND digits LESS_EQUAL 3)
    if(value GREATER_EQUAL 1 AND value LESS_EQUAL 128)
      set(valid TRUE)
    endif()
  endif()
  set(${out} ${valid} PARENT_SCOPE)
endfunction()

function(corvane_hf_mission_count_require value)
  corvane_hf_mission_count_valid("${value}" valid)
  if(NOT valid)
    message(FATAL_ERROR "Mission count outside 1..128: \"${value}\" (the sibling unlock flag file holds 128 flags)")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  corvane_hf_mission_count_require("${COUNT}")
  message(STATUS "The sibling mission count ${COUNT} is within 1..128")
endif()
