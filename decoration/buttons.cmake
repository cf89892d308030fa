# The PNG picture class, the font mapping, the compiled-in artwork and the PNG image buttons.

# TPNGObject: PNG pictures over libpng, drawn through Qt Gui; the name of a picture's sharp drawing.
add_library(corvina_png STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PngDecode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PngObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PngObjectCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharpDrawing.cpp
)
corvina_target(corvina_png)
target_include_directories(corvina_png PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(corvina_png PUBLIC Qt6::Gui PRIVATE PNG::PNG)
corvina_no_widgets(corvina_png)

# The family name the windows ask for, mapped onto the installed CJK font.
add_library(corvina_fonts STATIC ${CMAKE_CURRENT_LIST_DIR}/Fonts.cpp)
corvina_target(corvina_fonts)
target_include_directories(corvina_fonts PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(corvina_fonts PUBLIC Qt6::Gui PRIVATE Fontconfig::Fontconfig)
corvina_no_widgets(corvina_fonts)

# Every picture of the windows as Qt resources (":/artwork/..."), drawn by tools/artwork.
add_library(corvina_artwork STATIC
  ${CMAKE_CURRENT_LIST_DIR}/artwork/Artwork.cpp
  ${CMAKE_CURRENT_LIST_DIR}/artwork/ArtworkPreload.cpp
  ${CMAKE_CURRENT_LIST_DIR}/artwork/artwork.qrc
)
corvina_target(corvina_artwork)
target_include_directories(corvina_artwork PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(corvina_artwork PUBLIC Qt6::Gui PRIVATE corvina_png Threads::Threads)
corvina_no_widgets(corvina_artwork)

# TPNGImageButton and TPNGImageButtonEx.
add_library(corvina_buttons STATIC
  ${CMAKE_CURRENT_LIST_DIR}/f_BrelImageButton.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_BrelImageButton.h
  ${CMAKE_CURRENT_LIST_DIR}/f_BrelImageButtonEx.cpp
  ${CMAKE_CURRENT_LIST_DIR}/f_BrelImageButtonPaint.cpp
)
corvina_target(corvina_buttons)
target_include_directories(corvina_buttons PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(corvina_buttons PUBLIC corvina_png Qt6::Widgets)
