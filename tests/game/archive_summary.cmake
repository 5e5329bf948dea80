# Compares what the game ships with the committed summary: `lumarc summary` of the archive (its
# chunks with their entry counts, the header, the options), then the files of the program folder
# beside the programs (the music tracks and the room file). LUMENAR_UPDATE_GOLDENS=1 in the
# environment rewrites the summary.
# -DLUMARC=<program> -DARCHIVE=<file> -DPROGRAM_DIR=<folder> -DSUMMARY=<committed file>
execute_process(COMMAND ${LUMARC} summary ${ARCHIVE} OUTPUT_VARIABLE _got RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "lumarc summary failed (${_rc}): ${_err}")
endif()
file(GLOB _tracks RELATIVE ${PROGRAM_DIR} ${PROGRAM_DIR}/music/*)
list(SORT _tracks)
foreach(_track IN LISTS _tracks)
  string(APPEND _got "program ${_track}\n")
endforeach()
if(EXISTS ${PROGRAM_DIR}/EXPLORE.ini)
  string(APPEND _got "program EXPLORE.ini\n")
endif()
if(DEFINED ENV{LUMENAR_UPDATE_GOLDENS})
  file(WRITE ${SUMMARY} "${_got}")
  message(STATUS "rewrote ${SUMMARY}")
  return()
endif()
file(READ ${SUMMARY} _want)
if(NOT _got STREQUAL _want)
  get_filename_component(_name ${SUMMARY} NAME)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${_name}.got "${_got}")
  message(FATAL_ERROR "the archive's summary differs from ${SUMMARY}; what it is now: "
                      "${CMAKE_CURRENT_BINARY_DIR}/${_name}.got\n${_got}")
endif()
