# What `cmake --install` puts in place under any prefix, and the Debian
# package CPack makes of it (scripts/package). The installed zelm has been
# given its font and picture at build time, so it never writes to itself; the
# manual page takes its options from the program's own help, and the icon is
# drawn from the program's picture.
include(GNUInstallDirs)

add_executable(zelm_mkman tools/mkman.cpp)
target_link_libraries(zelm_mkman PRIVATE zelm_host zelm_system)
add_executable(zelm_mkicon tools/mkicon.cpp)
target_link_libraries(zelm_mkicon PRIVATE PkgConfig::PNG)

set(ZELM_MAN_PAGE ${CMAKE_BINARY_DIR}/zelm.1)
set(ZELM_ICON ${CMAKE_BINARY_DIR}/zelm.png)
add_custom_command(OUTPUT ${ZELM_MAN_PAGE}
  COMMAND zelm_mkman ${CMAKE_SOURCE_DIR}/assets/zelm.1.in ${ZELM_MAN_PAGE}
  DEPENDS zelm_mkman ${CMAKE_SOURCE_DIR}/assets/zelm.1.in
  COMMENT "Writing the manual page zelm.1")
add_custom_command(OUTPUT ${ZELM_ICON}
  COMMAND zelm_mkicon ${ZELM_PICTURE_FILE} 256 ${ZELM_ICON}
  DEPENDS zelm_mkicon ${ZELM_PICTURE_FILE}
  COMMENT "Drawing the icon zelm.png")
add_custom_target(zelm_installables DEPENDS ${ZELM_MAN_PAGE} ${ZELM_ICON})
add_dependencies(zelm zelm_installables)

# The program's own version (zelm --version), the package's and the changelog's.
set(ZELM_VERSION 1.42.23111998)
# Who answers for the package; a packager sets their own address.
set(ZELM_MAINTAINER "zelm developers <zelm@users.noreply.invalid>" CACHE STRING
  "The package's maintainer field and changelog signature")

# What is installed is stripped: the program from its fresh link, before its
# first run takes in the font and the picture (a strip after that would cut
# off what the run appended), and the module. The build's own copies keep
# their debug information. The manual page and the changelog are gzipped.
find_program(ZELM_GZIP gzip REQUIRED)
set(ZELM_INSTALLED ${CMAKE_BINARY_DIR}/installed)
file(MAKE_DIRECTORY ${ZELM_INSTALLED})
configure_file(${CMAKE_SOURCE_DIR}/assets/changelog.in ${ZELM_INSTALLED}/changelog @ONLY)
add_custom_command(OUTPUT ${ZELM_INSTALLED}/zelm
  COMMAND ${CMAKE_COMMAND} -E env ${ZELM_SANITIZE_ENV}
          ${CMAKE_COMMAND} -DPROGRAM=${ZELM_INSTALLED}/zelm -DFRESH=${CMAKE_BINARY_DIR}/zelm-fresh
          -DSTRIP=${CMAKE_STRIP} -P ${CMAKE_SOURCE_DIR}/cmake/resources.cmake
  DEPENDS zelm ${CMAKE_SOURCE_DIR}/cmake/resources.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Stripping the installed zelm and installing the font and the picture into it")
add_custom_command(OUTPUT ${ZELM_INSTALLED}/zelm-media.so
  COMMAND ${CMAKE_STRIP} --strip-unneeded --remove-section=.comment --remove-section=.note
          -o ${ZELM_INSTALLED}/zelm-media.so $<TARGET_FILE:zelm_media>
  DEPENDS zelm_media
  COMMENT "Stripping the installed recording module")
add_custom_command(OUTPUT ${ZELM_INSTALLED}/zelm.1.gz ${ZELM_INSTALLED}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${ZELM_MAN_PAGE} ${ZELM_INSTALLED}/zelm.1
  COMMAND ${ZELM_GZIP} -9 -n -f ${ZELM_INSTALLED}/zelm.1
  COMMAND ${ZELM_GZIP} -9 -n -f -k ${ZELM_INSTALLED}/changelog
  DEPENDS ${ZELM_MAN_PAGE} ${ZELM_INSTALLED}/changelog
  COMMENT "Compressing the manual page and the changelog")
add_custom_target(zelm_installed ALL DEPENDS ${ZELM_INSTALLED}/zelm ${ZELM_INSTALLED}/zelm-media.so
  ${ZELM_INSTALLED}/zelm.1.gz ${ZELM_INSTALLED}/changelog.gz)

install(PROGRAMS ${ZELM_INSTALLED}/zelm DESTINATION ${CMAKE_INSTALL_BINDIR})
# Loaded by the program with its first recording (src/host/record/media_module.cpp).
install(FILES ${ZELM_INSTALLED}/zelm-media.so DESTINATION ${CMAKE_INSTALL_LIBDIR}/zelm)
install(FILES ${ZELM_INSTALLED}/zelm.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/assets/zelm.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZELM_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${CMAKE_SOURCE_DIR}/assets/copyright ${ZELM_INSTALLED}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelm)
set(CPACK_PACKAGE_VERSION ${ZELM_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audio visualiser: a late-1990s DOS program on an emulated PC")
set(CPACK_PACKAGE_DESCRIPTION "zelm shows what the computer plays, a microphone or an audio file
in 320x200 and 256 colours: fifteen scenes of scopes, spectra, comets, a
cube, blur and palette effects, and a flash on loud beats, drawn by a DOS
program that runs on a small emulated PC with a Sound Blaster. It can
render a song to a video headless.")
set(CPACK_PACKAGE_CONTACT "${ZELM_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The runtime libraries, as dpkg-shlibdeps finds them in the executable.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
