# The Linux platform layer: main loop, application, GL views (window through SDL's offscreen driver, and
# headless) and the SDL event pump.
find_package(SDL2 REQUIRED)

corvane_gtest(NAME sg2d_platform_test
  SOURCES director_caller_test.cpp application_test.cpp
  LIBS sg2d_platform
  LABELS sg2d)

corvane_gtest(NAME sg2d_platform_gl_test
  SOURCES view_test.cpp event_pump_test.cpp
  LIBS sg2d_platform corvane_glfixture SDL2::SDL2
  LABELS gl)

# A real window on a real X server (Xvfb) opens, draws and reads its pixels back.
add_executable(sg2d_window_smoke ${CMAKE_CURRENT_LIST_DIR}/window_smoke_main.cpp)
target_link_libraries(sg2d_window_smoke PRIVATE sg2d_platform)
find_program(CORVANE_XVFB_RUN xvfb-run)
if(CORVANE_XVFB_RUN)
  add_test(NAME sg2d_window_smoke_x11
           COMMAND ${CORVANE_XVFB_RUN} -a -s "-screen 0 800x600x24"
                   env SDL_VIDEODRIVER=x11 $<TARGET_FILE:sg2d_window_smoke>)
  set_tests_properties(sg2d_window_smoke_x11 PROPERTIES LABELS gl TIMEOUT 120)
endif()
