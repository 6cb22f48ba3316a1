# The number of missions the sibling family's mission selection offers, fixed per build.
include(HFMissionCountCheck)
set(CORVANE_HF_MISSION_COUNT 7 CACHE STRING "Missions of the sibling family's mission selection (1..127)")
corvane_hf_mission_count_require("${CORVANE_HF_MISSION_COUNT}")
math(EXPR CORVANE_HF_MISSION_COUNT_VALUE "${CORVANE_HF_MISSION_COUNT}")  # without leading zeros
set(CORVANE_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_CURRENT_LIST_DIR}/hf_mission_count.h.in" "${CORVANE_GENERATED_DIR}/hf_mission_count.h" @ONLY)
