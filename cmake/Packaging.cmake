# The Debian package, made from the build folder with `cpack -G DEB`: corvina_<version>_amd64.deb
# holding the default install component. Library dependencies are computed from the binaries
# (dpkg-shlibdeps); the font and the desktop opener are named here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvina)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Corvina team")
set(CPACK_PACKAGE_CONTACT "The Corvina team <packaging@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "downloader for the full Corvina installer package")
# Lines of the extended description, each within the 80 columns Debian allows.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A small graphical downloader for the full installer package of Corvina."
  "Pick one of two download lines and watch the percentage and the progress"
  "bar; an interrupted download continues from the data already on disk while"
  "the server's file is unchanged. When the package is complete, one click"
  "opens the installer."
  "Also contains corvina-fetch, which downloads one URL from the command line"
  "the same way.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY corvina)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL corvina)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-wqy-microhei | fonts-wqy-zenhei | fonts-noto-cjk | fonts-arphic-uming | fonts-droid-fallback, xdg-utils")
# The desktop's proxy settings and proxy scripts, which Qt's libproxy reads through these.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libproxy1-plugin-gsettings, libproxy1-plugin-webkit")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
