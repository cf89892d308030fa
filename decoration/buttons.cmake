# The PNG picture class, the font mapping, the compiled-in artwork and the PNG image buttons.

# TPNGObject: PNG pictures over libpng, drawn through Qt Gui; the name of a picture's sharp drawing;
# pictures as ready-to-draw pixels.
add_library(corvina_png STATIC
  ${CMAKE_CURRENT_LIST_DIR}/PngDecode.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PngObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PngObjectCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReadyPixels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SharpDrawing.cpp
)
corvina_target(corvina_png)
target_include_directories(corvina_png PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(corvina_png PUBLIC Qt6::Gui PRIVATE PNG::PNG)
corvina_no_widgets(corvina_png)

# The part of the stand-in CJK font that the program's own texts need, embedded (":/fonts/..."):
# it stands in where no CJK font is installed. Made from the installed font at build time.
set(CORVINA_CJK_FONT /usr/share/fonts/truetype/wqy/wqy-microhei.ttc CACHE FILEPATH
    "The CJK font (WenQuanYi Micro Hei) whose subset the program embeds")
find_program(CORVINA_PYFTSUBSET pyftsubset REQUIRED)
file(GLOB _text_sources CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/forms/*.cpp ${CMAKE_SOURCE_DIR}/forms/*.h ${CMAKE_SOURCE_DIR}/shell/*.cpp
  ${CMAKE_SOURCE_DIR}/public/face/ProgressText.cpp)
set(_font_dir ${CMAKE_CURRENT_BINARY_DIR}/fonts)
add_custom_command(OUTPUT ${_font_dir}/ui-subset.ttf
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_font_dir}
  COMMAND bash ${CMAKE_SOURCE_DIR}/tools/fonts/make-font-subset.sh ${CORVINA_CJK_FONT}
    ${_font_dir}/ui-subset.ttf ${_text_sources}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/fonts/make-font-subset.sh ${CORVINA_CJK_FONT} ${_text_sources}
  COMMENT "The CJK font subset of the program's texts" VERBATIM)
file(CONFIGURE OUTPUT ${_font_dir}/ui_font.qrc CONTENT
  "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/fonts\">\n    <file>ui-subset.ttf</file>\n  </qresource>\n</RCC>\n")
set_source_files_properties(${_font_dir}/ui-subset.ttf PROPERTIES GENERATED TRUE)
qt_add_resources(_font_sources ${_font_dir}/ui_font.qrc)

# The family name the windows ask for, mapped onto the installed CJK font, or onto the embedded
# subset where none is installed.
add_library(corvina_fonts STATIC ${CMAKE_CURRENT_LIST_DIR}/Fonts.cpp ${_font_sources})
corvina_target(corvina_fonts)
target_include_directories(corvina_fonts PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(corvina_fonts PUBLIC Qt6::Gui)
corvina_no_widgets(corvina_fonts)

# The pictures of the main window's first frame also as ready-to-draw pixels (":/ready/....argb",
# decoration/ReadyPixels.h), made from their PNG files at build time: the first frame draws them
# where they lie in the program, with no decoding. Kept uncompressed, so that they stay in place.
set(_ready_dir ${CMAKE_CURRENT_BINARY_DIR}/ready)
set(_ready_qrc_files "")
foreach(name main/banner main/download_now_normal main/line_telecom main/line_unicom)
  foreach(scale "" "@2x")
    set(_png ${CMAKE_CURRENT_LIST_DIR}/artwork/${name}${scale}.png)
    set(_argb ${_ready_dir}/${name}${scale}.argb)
    add_custom_command(OUTPUT ${_argb}
      COMMAND corvina_ready_pixels ${_png} ${_argb}
      DEPENDS corvina_ready_pixels ${_png}
      COMMENT "Ready-to-draw pixels of ${name}${scale}.png" VERBATIM)
    string(APPEND _ready_qrc_files "    <file>${name}${scale}.argb</file>\n")
  endforeach()
endforeach()
file(CONFIGURE OUTPUT ${_ready_dir}/ready.qrc CONTENT
  "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/ready\">\n@_ready_qrc_files@  </qresource>\n</RCC>\n"
  @ONLY)
qt_add_resources(_ready_sources ${_ready_dir}/ready.qrc OPTIONS --no-compress)

# Every picture of the windows as Qt resources (":/artwork/..."), drawn by tools/artwork.
add_library(corvina_artwork STATIC
  ${CMAKE_CURRENT_LIST_DIR}/artwork/Artwork.cpp
  ${CMAKE_CURRENT_LIST_DIR}/artwork/artwork.qrc
  ${_ready_sources}
)
corvina_target(corvina_artwork)
target_include_directories(corvina_artwork PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(corvina_artwork PUBLIC Qt6::Gui PRIVATE corvina_png)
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
