find_package(ZLIB REQUIRED)  # to forge PNG chunk checksums

# Tests of the PNG picture class, the image buttons, the artwork resources and the font mapping.
set(_buttons_tests ${CMAKE_CURRENT_LIST_DIR}/buttons)

corvina_add_gtest(decoration_png_object_tests
  SOURCES
    ${_buttons_tests}/PngObjectTest.cpp
    ${_buttons_tests}/PngDecodeTest.cpp
    ${_buttons_tests}/ReadyPixelsTest.cpp
    ${_buttons_tests}/PngFixtures.cpp
  LIBS corvina_png ZLIB::ZLIB)
target_include_directories(decoration_png_object_tests PRIVATE ${CMAKE_SOURCE_DIR})

corvina_add_gtest(decoration_image_button_tests
  SOURCES
    ${_buttons_tests}/ButtonFacesTest.cpp
    ${_buttons_tests}/ButtonPaintTest.cpp
    ${_buttons_tests}/ButtonEventsTest.cpp
    ${_buttons_tests}/ButtonFixture.cpp
    ${_buttons_tests}/PngFixtures.cpp
  LIBS corvina_buttons Qt6::Test ZLIB::ZLIB)
target_include_directories(decoration_image_button_tests PRIVATE ${CMAKE_SOURCE_DIR})

# The artwork checks compare data only: the sanitizer build leaves them out.
if(CORVINA_SANITIZE)
  return()
endif()
corvina_add_gtest(decoration_artwork_tests
  SOURCES ${_buttons_tests}/ArtworkTest.cpp
  LIBS corvina_artwork corvina_fonts corvina_buttons)
target_include_directories(decoration_artwork_tests PRIVATE ${CMAKE_SOURCE_DIR})
