# What `cmake --install` puts under the prefix. The program, corvina-fetch and the desktop files
# form the default component; corvina-mirror, a development tool, is installed only on request:
#   cmake --install build --component devtools --prefix P
include(GNUInstallDirs)

set(CORVINA_DESKTOP_DIR ${CMAKE_SOURCE_DIR}/shell/desktop)
set(CORVINA_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/corvina)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# corvina_gzip(<source> <name> <output variable>): <name>.gz in the build folder, compressed the
# Debian way (best, without name and time stamp, so the same input gives the same bytes).
function(corvina_gzip source name out)
  set(gz ${CMAKE_BINARY_DIR}/compressed/${name}.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/compressed
    COMMAND gzip -9 -n -c ${source} > ${gz}
    DEPENDS ${source} VERBATIM)
  set(${out} ${gz} PARENT_SCOPE)
endfunction()

corvina_gzip(${CORVINA_DESKTOP_DIR}/corvina.1 corvina.1 man_corvina)
corvina_gzip(${CMAKE_SOURCE_DIR}/cli/corvina-fetch.1 corvina-fetch.1 man_fetch)
corvina_gzip(${CMAKE_SOURCE_DIR}/tools/man/corvina-mirror.1 corvina-mirror.1 man_mirror)
corvina_gzip(${CMAKE_SOURCE_DIR}/cmake/debian/changelog changelog changelog)
add_custom_target(corvina_compressed_docs ALL
  DEPENDS ${man_corvina} ${man_fetch} ${man_mirror} ${changelog})

set(man1 ${CMAKE_INSTALL_MANDIR}/man1)
install(TARGETS corvina corvina-fetch RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT corvina)
install(FILES ${man_corvina} ${man_fetch} DESTINATION ${man1} COMPONENT corvina)
install(FILES ${CORVINA_DESKTOP_DIR}/corvina.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT corvina)
install(FILES ${CORVINA_DESKTOP_DIR}/org.example.corvina.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT corvina)
install(DIRECTORY ${CORVINA_DESKTOP_DIR}/icons/
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT corvina)
install(FILES ${CMAKE_SOURCE_DIR}/cmake/debian/copyright ${changelog}
  DESTINATION ${CORVINA_DOC_DIR} COMPONENT corvina)

install(TARGETS corvina-mirror RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  COMPONENT devtools EXCLUDE_FROM_ALL)
install(FILES ${man_mirror} DESTINATION ${man1} COMPONENT devtools EXCLUDE_FROM_ALL)
