# Project-wide compile settings, applied per target so that third-party code is left alone.

set(CORVINA_WARNINGS -Wall -Wextra -Wpedantic)
# GCC 12 at -O2 and above warns of an overlap in `"text" + std::string(...)` that cannot happen
# (GCC bug 105329, fixed in GCC 13); the warning stays on for every other compiler.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND CORVINA_WARNINGS -Wno-restrict)
endif()
set(CORVINA_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

# The sanitizer build optimises at -O1, the level AddressSanitizer's documentation advises: its
# reports stay exact, and it builds a quarter quicker than -O2.
if(CORVINA_SANITIZE)
  add_compile_options(${CORVINA_SANITIZER_FLAGS} $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1>)
  add_link_options(-fsanitize=address,undefined)
endif()

# Hardening, as Debian builds its packages, for every binary of the project: stack protector,
# stack clash protection, control-flow protection where the compiler has it, position independent
# executables, full RELRO with immediate binding. Fortified libc calls need optimisation and stay
# out of AddressSanitizer builds, whose interceptors they would bypass.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
add_compile_options(-fstack-protector-strong)
foreach(flag -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "CORVINA_HAS${flag}" has_flag)
  check_cxx_compiler_flag(${flag} ${has_flag})
  if(${has_flag})
    add_compile_options(${flag})
  endif()
endforeach()
if(NOT CORVINA_SANITIZE AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=[^ ]*address")
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)

# corvina_target(<target>): warnings for one of our own targets.
function(corvina_target target)
  target_compile_options(${target} PRIVATE ${CORVINA_WARNINGS})
endfunction()

# corvina_no_widgets(<target>): fails the configure step when <target> links Qt Widgets, directly
# or through one of its libraries. The client library and the pixel code must stay free of it.
function(corvina_no_widgets target)
  set_property(GLOBAL APPEND PROPERTY CORVINA_NO_WIDGETS_TARGETS ${target})
endfunction()

function(_corvina_links_widgets target result)
  set(found OFF)
  get_target_property(libs ${target} LINK_LIBRARIES)
  if(libs)
    foreach(lib IN LISTS libs)
      if(lib MATCHES "Qt6?::Widgets")
        set(found ON)
      elseif(TARGET ${lib})
        get_target_property(imported ${lib} IMPORTED)
        if(NOT imported)
          _corvina_links_widgets(${lib} sub)
          if(sub)
            set(found ON)
          endif()
        endif()
      endif()
    endforeach()
  endif()
  set(${result} ${found} PARENT_SCOPE)
endfunction()

function(_corvina_check_no_widgets)
  get_property(targets GLOBAL PROPERTY CORVINA_NO_WIDGETS_TARGETS)
  foreach(t IN LISTS targets)
    _corvina_links_widgets(${t} links)
    if(links)
      message(FATAL_ERROR "${t} must not depend on Qt Widgets")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _corvina_check_no_widgets)

# corvina_layers(<root> <layer>...): the folders <root>/<layer> are layers from the bottom up;
# fails the configure step when a file of one includes a header of a layer listed after it (or
# of a folder of <root> that is not a layer), so that each layer uses only those under it.
function(corvina_layers root)
  set(below "")
  foreach(layer IN LISTS ARGN)
    list(APPEND below ${layer})
    file(GLOB files "${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.h" "${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.cpp")
    foreach(file IN LISTS files)
      file(STRINGS ${file} includes REGEX "^#include \"${root}/")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"${root}/([^/\"]+)/.*" "\\1" used "${line}")
        if(NOT used IN_LIST below)
          message(FATAL_ERROR "${file}: layer ${layer} must not use ${root}/${used}")
        endif()
      endforeach()
    endforeach()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${files})
  endforeach()
endfunction()
