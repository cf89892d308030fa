find_package(ZLIB REQUIRED)  # to forge PNG chunk checksums

# Tests of the PNG picture class, the image buttons, the artwork resources and the font mapping.
set(_buttons_tests ${CMAKE_CURRENT_LIST_DIR}/buttons)

corvina_add_gtest(png_object_test
  SOURCES ${_buttons_tests}/PngObjectTest.cpp ${_buttons_tests}/PngFixtures.cpp
  LIBS corvina_png ZLIB::ZLIB)
target_include_directories(png_object_test PRIVATE ${CMAKE_SOURCE_DIR})

corvina_add_gtest(image_button_test
  SOURCES
    ${_buttons_tests}/ButtonFacesTest.cpp
    ${_buttons_tests}/ButtonPaintTest.cpp
    ${_buttons_tests}/ButtonEventsTest.cpp
    ${_buttons_tests}/ButtonFixture.cpp
    ${_buttons_tests}/PngFixtures.cpp
  LIBS corvina_buttons Qt6::Test)
target_include_directories(image_button_test PRIVATE ${CMAKE_SOURCE_DIR})

corvina_add_gtest(artwork_test
  SOURCES ${_buttons_tests}/ArtworkTest.cpp
  LIBS corvina_artwork corvina_fonts corvina_buttons)
target_include_directories(artwork_test PRIVATE ${CMAKE_SOURCE_DIR})
