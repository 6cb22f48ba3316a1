# File utilities, compressed files, images and text.
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(SGFI_WEBP REQUIRED IMPORTED_TARGET libwebp)
pkg_check_modules(SGFI_MINIZIP REQUIRED IMPORTED_TARGET minizip)

add_library(sg2d_fixture_writers STATIC ${CMAKE_CURRENT_LIST_DIR}/fixture_writers.cpp)
target_include_directories(sg2d_fixture_writers PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(sg2d_fixture_writers PUBLIC sg2d_platform PRIVATE ZLIB::ZLIB PkgConfig::SGFI_WEBP
                      PkgConfig::SGFI_MINIZIP)

corvane_gtest(NAME sg2d_files_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/files_test.cpp
  LIBS sg2d_platform sg2d_fixture_writers
  LABELS sg2d_platform)

corvane_gtest(NAME sg2d_image_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/image_test.cpp
  LIBS sg2d_platform sg2d_fixture_writers
  LABELS sg2d_platform)
