# Fails when a source folder includes a header of a folder above it. Each folder may include its own
# headers and those of the folders listed after it, and nothing else of src/.
#   cmake -DSRC=<repo>/src -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
set(LAYERS
  "platform:"
  "runtime:platform"
  "data:runtime platform"
  "archive:data runtime platform"
  "world:archive data runtime platform"
  "room:world archive data runtime platform"
  "gfx:room world archive data runtime platform"
  "draw:gfx room world archive data runtime platform"
  "audio:room world archive data runtime platform"
  "input:room world archive data runtime platform"
  "runner:input draw gfx audio room world archive data runtime platform")

set(_known "")
foreach(_entry IN LISTS LAYERS)
  string(REPLACE ":" ";" _parts "${_entry}")
  list(GET _parts 0 _folder)
  list(APPEND _known ${_folder})
endforeach()

set(_failures "")
file(GLOB _folders LIST_DIRECTORIES true RELATIVE ${SRC} ${SRC}/*)
foreach(_folder IN LISTS _folders)
  if(IS_DIRECTORY ${SRC}/${_folder} AND NOT _folder IN_LIST _known)
    string(APPEND _failures "src/${_folder} has no place in the layer table of cmake/check_layers.cmake\n")
  endif()
endforeach()

foreach(_entry IN LISTS LAYERS)
  string(FIND "${_entry}" ":" _colon)
  string(SUBSTRING "${_entry}" 0 ${_colon} _folder)
  math(EXPR _rest "${_colon} + 1")
  string(SUBSTRING "${_entry}" ${_rest} -1 _below)
  separate_arguments(_allowed UNIX_COMMAND "${_folder} ${_below}")
  list(JOIN _allowed " " _shownAllowed)
  file(GLOB_RECURSE _files ${SRC}/${_folder}/*.h ${SRC}/${_folder}/*.cpp)
  foreach(_file IN LISTS _files)
    file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_0-9]+/")
    foreach(_line IN LISTS _lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([a-z_0-9]+)/.*$" "\\1" _target "${_line}")
      if(_target IN_LIST _known AND NOT _target IN_LIST _allowed)
        file(RELATIVE_PATH _rel ${SRC}/.. ${_file})
        string(STRIP "${_line}" _shown)
        string(APPEND _failures "${_rel}: ${_shown} (src/${_folder} may include only: ${_shownAllowed})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_failures)
  message(FATAL_ERROR "Upward includes:\n${_failures}")
endif()
