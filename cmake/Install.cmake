# Installation and the Debian package.
#
#   cmake --install build --strip [--prefix /usr/local]
#       bin/sorvel, share/man/man6/sorvel.6.gz, share/applications/sorvel.desktop, the icon
#       in share/icons/hicolor, share/metainfo/org.sorvel.sorvel.metainfo.xml, and
#       share/doc/sorvel/copyright and changelog.gz
#   cpack --config build/CPackConfig.cmake -G DEB
#       sorvel_<version>_<arch>.deb for /usr
#
# The package is reproducible: with SOURCE_DATE_EPOCH set, two builds of one tree give the
# same bytes, wherever they were built (cmake/BuildFlags.cmake maps the build paths away).
#
# The library dependencies of the package come from dpkg-shlibdeps (package dpkg-dev) when it
# is there; the fonts are run-time data that no linker sees, so they are named here.
include(GNUInstallDirs)

set(SORVEL_PACKAGING_DIR ${CMAKE_CURRENT_LIST_DIR}/../packaging)
set(SORVEL_PACKAGE_MAINTAINER "Sorvel developers <sorvel@sorvel.invalid>"
    CACHE STRING "The package's maintainer, \"Name <address>\"; a packager sets their own")
set(SORVEL_HOMEPAGE "https://sorvel.invalid/"
    CACHE STRING "The project's homepage, named in the AppStream metainfo; a packager sets the real one")
set(SORVEL_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/sorvel)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
    GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The man page and the changelog go compressed, as Debian wants them: gzip -9n leaves the name
# and time out of the header, so the same text gives the same bytes.
find_program(SORVEL_GZIP gzip REQUIRED)
configure_file(${SORVEL_PACKAGING_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
# The homepage goes into XML text.
string(REPLACE "&" "&amp;" SORVEL_HOMEPAGE_XML "${SORVEL_HOMEPAGE}")
string(REPLACE "<" "&lt;" SORVEL_HOMEPAGE_XML "${SORVEL_HOMEPAGE_XML}")
configure_file(${SORVEL_PACKAGING_DIR}/org.sorvel.sorvel.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/packaging/org.sorvel.sorvel.metainfo.xml @ONLY)
set(SORVEL_COMPRESSED)
foreach(source ${SORVEL_PACKAGING_DIR}/sorvel.6 ${CMAKE_BINARY_DIR}/packaging/changelog)
  get_filename_component(name ${source} NAME)
  set(output ${CMAKE_BINARY_DIR}/packaging/${name}.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${SORVEL_GZIP} -9n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  list(APPEND SORVEL_COMPRESSED ${output})
endforeach()
add_custom_target(sorvel-compressed-docs ALL DEPENDS ${SORVEL_COMPRESSED})

if(TARGET sorvel)
  install(TARGETS sorvel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # As Debian strips programs: the compiler's notes go as well as the symbols.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/sorvel\"
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"strip failed on bin/sorvel (\${status})\")
      endif()
    endif()")
endif()
install(FILES ${CMAKE_BINARY_DIR}/packaging/sorvel.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${SORVEL_PACKAGING_DIR}/sorvel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_BINARY_DIR}/packaging/org.sorvel.sorvel.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${SORVEL_PACKAGING_DIR}/icons/sorvel.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 48 64 128 256)
  install(FILES ${SORVEL_PACKAGING_DIR}/icons/sorvel-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME sorvel.png)
endforeach()
install(FILES ${SORVEL_PACKAGING_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${SORVEL_DOC_DIR})
install(FILES ${SORVEL_PACKAGING_DIR}/sorvel.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sorvel)
set(CPACK_PACKAGE_VENDOR "the Sorvel developers")
set(CPACK_PACKAGE_CONTACT "${SORVEL_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SORVEL_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen calming display of gliding colours and phrases")
# The long description as written, wrapped to fit Debian's 80 columns.
set(CPACK_PACKAGE_DESCRIPTION_FILE ${SORVEL_PACKAGING_DIR}/description.txt)
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_LIST_DIR}/../LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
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
      "libpixman-1-0, libfreetype6, libfontconfig1, libxcb1, libxcb-shm0, libxcb-randr0, "
      "libxcb-xkb1, libxkbcommon0, libxkbcommon-x11-0, libwayland-client0, "
      "${SORVEL_FONT_PACKAGES}")
  string(REPLACE ";" "" CPACK_DEBIAN_PACKAGE_DEPENDS "${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xautolock | swayidle")

# --- sorvel-idle ------------------------------------------------------------------------------
#   bin/sorvel-idle, share/man/man1/sorvel-idle.1.gz, the systemd user unit
#   lib/systemd/user/sorvel-idle.service (not enabled), and the XDG autostart entry
#   share/sorvel/sorvel-idle.desktop, kept out of the autostart folders until the user copies it
#   to ~/.config/autostart.
if(TARGET sorvel-idle)
  install(TARGETS sorvel-idle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/sorvel-idle\"
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"strip failed on bin/sorvel-idle (\${status})\")
      endif()
    endif()")
  # The unit names the program by the prefix it is installed to, which CPack sets only then.
  install(CODE "
    set(SORVEL_IDLE_PATH \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/sorvel-idle\")
    configure_file(\"${SORVEL_PACKAGING_DIR}/sorvel-idle.service.in\"
                   \"${CMAKE_BINARY_DIR}/packaging/install/sorvel-idle.service\" @ONLY)")
  set(SORVEL_IDLE_MAN ${CMAKE_BINARY_DIR}/packaging/sorvel-idle.1.gz)
  add_custom_command(
    OUTPUT ${SORVEL_IDLE_MAN}
    COMMAND ${SORVEL_GZIP} -9n -c ${SORVEL_PACKAGING_DIR}/sorvel-idle.1 > ${SORVEL_IDLE_MAN}
    DEPENDS ${SORVEL_PACKAGING_DIR}/sorvel-idle.1
    COMMENT "Compressing sorvel-idle.1"
    VERBATIM)
  add_custom_target(sorvel-idle-man ALL DEPENDS ${SORVEL_IDLE_MAN})
  install(FILES ${SORVEL_IDLE_MAN} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${CMAKE_BINARY_DIR}/packaging/install/sorvel-idle.service
          DESTINATION lib/systemd/user)
  install(FILES ${SORVEL_PACKAGING_DIR}/sorvel-idle.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/sorvel)
  # Without dpkg-shlibdeps the libraries it links are named by hand, as above for sorvel's.
  if(NOT CPACK_DEBIAN_PACKAGE_SHLIBDEPS)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libsystemd0, libxcb-screensaver0")
  endif()
endif()

include(CPack)

