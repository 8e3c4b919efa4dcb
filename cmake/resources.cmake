# The font and the picture are made at build time from our own sources, and
# the built zelm carries them inside itself (its first run appends them), so
# the program starts from any folder. zelm-fresh is the linked program before
# that first run, for the tests of the installation.
#
# Included from the top CMakeLists; run with -P it is the post-build step.

if(CMAKE_SCRIPT_MODE_FILE)
  # cmake -DPROGRAM=... -DFRESH=... [-DSTRIP=...] -P resources.cmake, in the
  # folder that holds STDFNT.QFN and ZELM1.PCX. The linked PROGRAM is kept as
  # FRESH first; with STRIP, PROGRAM is made from FRESH, stripped, instead.
  if(STRIP)
    execute_process(COMMAND "${STRIP}" --strip-all --remove-section=.comment --remove-section=.note
                            -o "${PROGRAM}" "${FRESH}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${STRIP} could not strip ${FRESH}")
    endif()
  else()
    file(COPY_FILE "${PROGRAM}" "${FRESH}")
  endif()
  execute_process(COMMAND "${PROGRAM}" MUTE --headless --frames 1 --input silence --card none
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "Adding second file ZELM1.PCX")
    file(REMOVE "${PROGRAM}")
    message(FATAL_ERROR "zelm could not take in its font and picture (exit ${rc}):\n${out}${err}")
  endif()
  return()
endif()

add_executable(zelm_mkfont tools/mkfont.cpp)
add_executable(zelm_mkpicture tools/mkpicture.cpp)

set(ZELM_FONT_FILE ${CMAKE_BINARY_DIR}/STDFNT.QFN)
set(ZELM_PICTURE_FILE ${CMAKE_BINARY_DIR}/ZELM1.PCX)
add_custom_command(OUTPUT ${ZELM_FONT_FILE}
  COMMAND zelm_mkfont ${CMAKE_SOURCE_DIR}/assets/stdfnt.txt ${ZELM_FONT_FILE}
  DEPENDS zelm_mkfont ${CMAKE_SOURCE_DIR}/assets/stdfnt.txt
  COMMENT "Making the font STDFNT.QFN")
add_custom_command(OUTPUT ${ZELM_PICTURE_FILE}
  COMMAND zelm_mkpicture ${CMAKE_SOURCE_DIR}/assets/stdfnt.txt ${ZELM_PICTURE_FILE}
  DEPENDS zelm_mkpicture ${CMAKE_SOURCE_DIR}/assets/stdfnt.txt
  COMMENT "Drawing the picture ZELM1.PCX")
add_custom_target(zelm_resources DEPENDS ${ZELM_FONT_FILE} ${ZELM_PICTURE_FILE})
add_dependencies(zelm zelm_resources)

# A new font or picture relinks zelm, and every link installs them afresh
# (the linker writes a program that has not taken them in yet).
set_property(TARGET zelm APPEND PROPERTY LINK_DEPENDS ${ZELM_FONT_FILE} ${ZELM_PICTURE_FILE})
add_custom_command(TARGET zelm POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E env ${ZELM_SANITIZE_ENV}
          ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:zelm> -DFRESH=${CMAKE_BINARY_DIR}/zelm-fresh
          -P ${CMAKE_CURRENT_LIST_DIR}/resources.cmake
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  COMMENT "Installing the font and the picture into zelm")
