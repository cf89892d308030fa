corvina_add_gtest(decoration_shadow_image_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShadowImageTest.cpp
  LIBS corvina_shadow_image)

corvina_add_gtest(decoration_shadow_frame_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShadowFrameTest.cpp
  LIBS corvina_shadow Qt6::Test)

# Starts its own Xvfb, and xcompmgr where it needs one. Qt's X11 start-up (libxkbcommon-x11)
# calls strndup on a string that is not terminated inside its buffer, which ASan's strict string
# checks report although strndup stops at the length given.
corvina_add_gtest(decoration_shadow_x11_tests DESKTOP
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShadowX11Test.cpp
  LIBS corvina_shadow Qt6::Test
  PROPERTIES ENVIRONMENT_MODIFICATION "ASAN_OPTIONS=string_append::strict_string_checks=0"
    RESOURCE_LOCK ${CORVINA_X_LOCK})
target_compile_definitions(decoration_shadow_x11_tests PRIVATE
  X_SERVER_SCRIPT="${CMAKE_SOURCE_DIR}/tests/support/x-server.sh")

# Not a test: shows the shadow on a real display, for a look by eye.
add_executable(shadow_demo ${CMAKE_CURRENT_LIST_DIR}/ShadowDemo.cpp)
corvina_target(shadow_demo)
target_link_libraries(shadow_demo PRIVATE corvina_shadow)
