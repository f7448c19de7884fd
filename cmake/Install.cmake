# Installation and the Debian package.
#
#   cmake --install build --prefix /usr/local   bin/sorvel, share/man/man6/sorvel.6,
#                                               share/applications/sorvel.desktop
#   cpack --config build/CPackConfig.cmake -G DEB
#                                               sorvel_<version>_<arch>.deb for /usr
#
# The library dependencies of the package come from dpkg-shlibdeps (package dpkg-dev) when it
# is there; the fonts are run-time data that no linker sees, so they are named here.
include(GNUInstallDirs)

set(SORVEL_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)

if(TARGET sorvel)
  install(TARGETS sorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(FILES ${SORVEL_PACKAGING_DIR}/sorvel.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${SORVEL_PACKAGING_DIR}/sorvel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${SORVEL_PACKAGING_DIR}/sorvel.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvel)
set(CPACK_PACKAGE_VENDOR "Sorvel developers")
set(CPACK_PACKAGE_CONTACT "Sorvel developers <sorvel@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen calming display of gliding colours and phrases")
set(CPACK_PACKAGE_DESCRIPTION
    "Sorvel covers the whole screen, hides the pointer and slowly glides the colour of the\n"
    "entire screen through a rainbow of 2401 colours. Now and then a short encouraging\n"
    "phrase glides across the screen. Any key ends it. It takes no options and keeps no\n"
    "settings, and can be started by an idle watcher such as xautolock or swayidle.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(SORVEL_FONT_PACKAGES "fonts-liberation2, fonts-urw-base35, fonts-dejavu-core, fonts-dejavu-extra")
# CPack reads the libraries' dependencies with dpkg-shlibdeps, and needs file(1) for it.
find_program(SORVEL_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(SORVEL_FILE file)
if(SORVEL_DPKG_SHLIBDEPS AND SORVEL_FILE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "${SORVEL_FONT_PACKAGES}")
else()
  message(STATUS "dpkg-shlibdeps or file not found: the package names its libraries by hand")
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libsdl2-2.0-0, libpixman-1-0, libfreetype6, libfontconfig1, ${SORVEL_FONT_PACKAGES}")
endif()
# SDL shows message boxes on Wayland through zenity; without it the failure text still goes to
# standard error.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "zenity, xautolock | swayidle")

include(CPack)
