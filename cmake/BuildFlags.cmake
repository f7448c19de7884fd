# Debian's hardening flags for the optimised builds (the package is made from one): the flags
# dpkg-buildflags gives with DEB_BUILD_MAINT_OPTIONS=hardening=+all (on Debian 12: the stack
# protector, _FORTIFY_SOURCE, format checks, full RELRO and immediate binding; PIE is the
# compiler's default). The build type keeps choosing the optimisation and debug information.
# A packager's DEB_*_APPEND variables reach dpkg-buildflags as usual.
#
# In optimised builds the build and source paths are mapped away too, so that the binary, its
# debug information and with them its build ID do not depend on where the tree was built
# (Debug builds keep them, for the debugger).
option(SORVEL_HARDENING "Build optimised builds with Debian's hardening flags (dpkg-buildflags)"
       ON)

set(SORVEL_OPTIMISED OFF)
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(SORVEL_OPTIMISED ON)
  add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}=."
                      "-ffile-prefix-map=${CMAKE_BINARY_DIR}=.")
endif()

if(SORVEL_HARDENING AND SORVEL_OPTIMISED AND NOT SORVEL_SANITIZE)
  find_program(SORVEL_DPKG_BUILDFLAGS dpkg-buildflags)
  if(SORVEL_DPKG_BUILDFLAGS)
    foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
      execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${SORVEL_DPKG_BUILDFLAGS} --get ${kind}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed (${status})")
      endif()
      separate_arguments(flags UNIX_COMMAND "${flags}")
      # Its path map names the directory it ran in; the maps above take its place.
      list(FILTER flags EXCLUDE REGEX "^-f(file|debug|macro)-prefix-map=|^-O|^-g$")
      if(kind STREQUAL LDFLAGS)
        add_link_options(${flags})
      else()
        add_compile_options(${flags})
      endif()
      list(JOIN flags " " SORVEL_HARDENING_${kind})
    endforeach()
    message(STATUS "Hardening flags: ${SORVEL_HARDENING_CPPFLAGS} ${SORVEL_HARDENING_CXXFLAGS} "
                   "${SORVEL_HARDENING_LDFLAGS}")
  else()
    message(STATUS "dpkg-buildflags not found (package dpkg-dev): built without hardening flags")
  endif()
endif()
