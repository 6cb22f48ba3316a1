# The sibling family's mission count: a whole number from 1 to 127. Its missions are unlocked through one
# 128-bit flag file where flag n opens mission n; mission 1 is always open and the file's last flag is 127, so
# a 128th mission could never open. Each mission has a stage entry and a picture of its own.
#
# In script mode (cmake -DCOUNT=n -P HFMissionCountCheck.cmake) it checks COUNT and fails on a bad one.
function(corvane_hf_mission_count_valid value out)
  set(valid FALSE)
  string(LENGTH "${value}" digits)
  if(value MATCHES "^[0-9]+$" AND digits LESS_EQUAL 3)
    if(value GREATER_EQUAL 1 AND value LESS_EQUAL 127)
      set(valid TRUE)
    endif()
  endif()
  set(${out} ${valid} PARENT_SCOPE)
endfunction()

function(corvane_hf_mission_count_require value)
  corvane_hf_mission_count_valid("${value}" valid)
  if(NOT valid)
    message(FATAL_ERROR "Mission count outside 1..127: \"${value}\" (flag n of the sibling unlock file opens "
      "mission n, and its last flag is 127)")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  corvane_hf_mission_count_require("${COUNT}")
  message(STATUS "The sibling mission count ${COUNT} is within 1..127")
endif()
