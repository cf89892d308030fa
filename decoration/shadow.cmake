# The form shadow: the pixel work (no windows, no Qt) and the shadow window that follows a form.
add_library(corvina_shadow_image STATIC
  ShadowBitmap.cpp
  ShadowBlur.cpp
  ShadowImage.cpp
)
corvina_target(corvina_shadow_image)
target_include_directories(corvina_shadow_image PUBLIC ${CMAKE_SOURCE_DIR})
corvina_no_widgets(corvina_shadow_image)

add_library(corvina_shadow STATIC
  f_ShadowFrame.cpp
  ShadowWindow.cpp
)
corvina_target(corvina_shadow)
target_include_directories(corvina_shadow PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(corvina_shadow PUBLIC corvina_shadow_image corvina_platform_gui Qt6::Widgets)
