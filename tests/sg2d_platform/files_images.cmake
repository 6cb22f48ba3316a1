# File utilities, compressed files, images and text.
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SGFI_WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(SGFI_MINIZIP REQUIRED IMPORTED_TARGET minizip)

add_library(sg2d_fixture_writers STATIC ${CMAKE_CURRENT_LIST_DIR}/fixture_writers.cpp)
target_include_directories(sg2d_fixture_writers PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(sg2d_fixture_writers PUBLIC sg2d_platform ZLIB::ZLIB PRIVATE PkgConfig::SGFI_WEBP
                      PkgConfig::SGFI_MINIZIP)

corvane_gtest(NAME sg2d_files_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp ${CMAKE_CURRENT_LIST_DIR}/compressed_test.cpp ${CMAKE_CURRENT_LIST_DIR}/plist_test.cpp
  LIBS sg2d_platform sg2d_fixture_writers
  LABELS sg2d_platform)

corvane_gtest(NAME sg2d_image_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_test.cpp ${CMAKE_CURRENT_LIST_DIR}/text_test.cpp
  LIBS sg2d_platform sg2d_fixture_writers
  LABELS sg2d_platform)
# Text tests read the bundle's font aliases.
if(TARGET corvane_assets)
  add_dependencies(sg2d_image_test corvane_assets)
endif()

# Seed corpora for the fuzz targets below (sg2d_fuzz_seeds DIR).
add_executable(sg2d_fuzz_seeds ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds.cpp)
target_link_libraries(sg2d_fuzz_seeds PRIVATE sg2d_platform sg2d_fixture_writers)

# libFuzzer targets for the parsers of outside input; seeds come from sg2d_fuzz_seeds.
set(sg2d_fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
function(sg2d_platform_fuzz name source)
  corvane_fuzz(NAME ${name} SOURCES ${sg2d_fuzz_dir}/${source} LIBS sg2d_platform)
  if(TARGET ${name})
    target_include_directories(${name} PRIVATE ${sg2d_fuzz_dir})
  endif()
endfunction()
sg2d_platform_fuzz(sg2d_png_fuzz image_fuzz.cpp)
sg2d_platform_fuzz(sg2d_jpeg_fuzz image_fuzz.cpp)
sg2d_platform_fuzz(sg2d_webp_fuzz image_fuzz.cpp)
if(TARGET sg2d_png_fuzz)
  target_compile_definitions(sg2d_png_fuzz PRIVATE SG2D_FUZZ_KIND=0)
  target_compile_definitions(sg2d_jpeg_fuzz PRIVATE SG2D_FUZZ_KIND=1)
  target_compile_definitions(sg2d_webp_fuzz PRIVATE SG2D_FUZZ_KIND=2)
endif()
sg2d_platform_fuzz(sg2d_plist_fuzz plist_fuzz.cpp)
sg2d_platform_fuzz(sg2d_zip_fuzz zip_fuzz.cpp)
sg2d_platform_fuzz(sg2d_compressed_fuzz compressed_fuzz.cpp)
sg2d_platform_fuzz(sg2d_inflate_fuzz inflate_fuzz.cpp)
