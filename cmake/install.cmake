# What `cmake --install` puts in place under any prefix, and the Debian
# package CPack makes of it (scripts/package). The installed zelm is the one
# the build already gave its font and picture, so it never writes to itself;
# the manual page takes its options from the program's own help, and the icon
# is drawn from the program's picture.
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

# PROGRAMS, not TARGETS: a stripped copy would lose what the build appended.
install(PROGRAMS $<TARGET_FILE:zelm> DESTINATION ${CMAKE_INSTALL_BINDIR})
# Loaded by the program with its first recording (src/host/record/media_module.cpp).
install(TARGETS zelm_media LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/zelm)
install(FILES ${ZELM_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/assets/zelm.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${ZELM_ICON} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelm)
set(CPACK_PACKAGE_VERSION 1.42.23111998)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audio visualiser: a late-1990s DOS program on an emulated PC")
set(CPACK_PACKAGE_DESCRIPTION "zelm shows what the computer plays, a microphone or an audio file in 320x200 and
256 colours: fifteen scenes of scopes, spectra, comets, a cube, blur and palette
effects, and a flash on loud beats, drawn by a DOS program that runs on a small
emulated PC with a Sound Blaster. It can render a song to a video headless.")
set(CPACK_PACKAGE_CONTACT "zelm developers <zelm@localhost>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The runtime libraries, as dpkg-shlibdeps finds them in the executable.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES OFF)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
