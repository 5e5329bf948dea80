# Fails when a source folder includes a header of a folder above it, on a src/ file over 1,000
# lines (split it by job), and on a builtin called by name from src/. Each folder may include its own
# headers and those of the folders listed after it, and nothing else of src/. The game (game/, one
# library above the runner) sees the runner only through the headers of GAME_HEADERS; nothing in
# src/ includes the game.
#   cmake -DSRC=<repo>/src [-DGAME=<repo>/game] -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
set(LAYERS
  "platform:"
  "runtime:platform"
  "data:runtime platform"
  "archive:data runtime platform"
  "world:archive data runtime platform"
  "room:world archive data runtime platform"
  "gfx:world archive data runtime platform"
  "draw:gfx room world archive data runtime platform"
  "audio:room world archive data runtime platform"
  "http:world archive data runtime platform"
  "sockets:world archive data runtime platform"
  "steam:http world archive data runtime platform"
  "extensions:http world archive data runtime platform"
  "input:http gfx room world archive data runtime platform"
  "scriptobj:world archive data runtime platform"
  "vm:scriptobj room world archive data runtime platform"
  "devtools:vm scriptobj sockets draw gfx room world archive data runtime platform"
  "physics:draw gfx room world archive data runtime platform"
  "actions:draw audio input http gfx room world archive data runtime platform"
  "runner:actions physics devtools vm steam extensions sockets http scriptobj input draw gfx audio room world archive data runtime platform")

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

# The game's folders: their own headers and game/, plus the runtime's one header for compiled code
# (which also carries the with-statement).
set(GAME_HEADERS "runtime/game_api.h")
if(GAME)
  file(GLOB_RECURSE _game_files ${GAME}/*.h ${GAME}/*.cpp)
  foreach(_file IN LISTS _game_files)
    file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_0-9]+/")
    foreach(_line IN LISTS _lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" _header "${_line}")
      string(REGEX REPLACE "/.*$" "" _target "${_header}")
      if(_target IN_LIST _known AND NOT _header IN_LIST GAME_HEADERS)
        file(RELATIVE_PATH _rel ${GAME}/.. ${_file})
        string(APPEND _failures "${_rel}: includes ${_header} (game code sees the runner only through: ${GAME_HEADERS})\n")
      endif()
    endforeach()
  endforeach()
endif()
file(GLOB_RECURSE _src_files ${SRC}/*.h ${SRC}/*.cpp)
foreach(_file IN LISTS _src_files)
  file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"game/")
  if(_lines)
    file(RELATIVE_PATH _rel ${SRC}/.. ${_file})
    string(APPEND _failures "${_rel}: includes the game, which lies above every library of src/\n")
  endif()
endforeach()

foreach(_file IN LISTS _src_files)
  file(READ ${_file} _text)
  string(REGEX REPLACE "[^\n]" "" _newlines "${_text}")
  string(LENGTH "${_newlines}" _count)
  if(_count GREATER 1000)
    file(RELATIVE_PATH _rel ${SRC}/.. ${_file})
    string(APPEND _failures "${_rel}: ${_count} lines (at most 1,000: split it by job)\n")
  endif()
endforeach()

# No builtin is called by name from C++: a library calls another's builtin through the handler its
# header exports. Names are looked up only for script code: by the runtime (the builtin table, the
# compiled game's link, method values, the game API's calls), the code chunks' loader and the
# debugger's watch expressions (bytecode the debugger compiled, naming its calls).
set(BY_NAME_ALLOWED "archive/code_chunks.cpp" "devtools/debug_watch.cpp")
foreach(_file IN LISTS _src_files)
  file(RELATIVE_PATH _inSrc ${SRC} ${_file})
  file(STRINGS ${_file} _literal REGEX "(BuiltinFunction_FindId|Code_CallBuiltin)[ \t]*\\([ \t]*\"")
  if(_literal)
    string(APPEND _failures "src/${_inSrc}: calls a builtin by a written name (call its handler)\n")
    continue()
  endif()
  if(_inSrc MATCHES "^runtime/" OR _inSrc IN_LIST BY_NAME_ALLOWED)
    continue()
  endif()
  file(STRINGS ${_file} _lookups REGEX "(BuiltinFunction_FindId|Code_CallBuiltin)[ \t]*\\(")
  if(_lookups)
    string(APPEND _failures "src/${_inSrc}: looks a builtin up by name (call the handler its library exports)\n")
  endif()
endforeach()

if(_failures)
  message(FATAL_ERROR "Upward includes, long files and builtins called by name:\n${_failures}")
endif()
