# Image decoding and text images.
add_executable(sg2d_image_bench ${CMAKE_CURRENT_LIST_DIR}/image_bench.cpp)
target_link_libraries(sg2d_image_bench PRIVATE sg2d_platform benchmark::benchmark_main)
target_compile_definitions(sg2d_image_bench PRIVATE CORVANE_BUNDLE_DIR="${CORVANE_BUNDLE_DIR}")
if(TARGET corvane_assets)
  add_dependencies(sg2d_image_bench corvane_assets)
endif()
