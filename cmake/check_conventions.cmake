# Fails when a source file breaks one of the plug-in conventions:
#  - builtin handlers are defined only in *_builtins.cpp files;
#  - builtins read arguments through the kit's typed readers, never through local aliases of them;
#  - the vertex layouts are defined once, in gfx/vertex.h;
#  - files are opened, listed and renamed only by the platform layers and the file layer.
#   cmake -DSRC=<repo>/src -P check_conventions.cmake
cmake_minimum_required(VERSION 3.25)

set(_failures "")
file(GLOB_RECURSE _files RELATIVE ${SRC} ${SRC}/*.h ${SRC}/*.cpp)

# Files that may touch the file system directly.
set(_file_access_owners "data/file_layer.cpp" "data/file_handles.cpp")

foreach(_rel IN LISTS _files)
  set(_path ${SRC}/${_rel})
  get_filename_component(_name ${_rel} NAME)

  if(NOT _name MATCHES "_builtins\\.cpp$")
    file(STRINGS ${_path} _lines REGEX "^RZL_BUILTIN\\([A-Za-z_0-9]+\\)[ \t]*{")
    foreach(_line IN LISTS _lines)
      string(APPEND _failures "src/${_rel}: a builtin handler outside a *_builtins.cpp file: ${_line}\n")
    endforeach()
  endif()

  if(NOT _rel MATCHES "^runtime/(builtin_kit|convert)\\.")
    file(STRINGS ${_path} _lines
         REGEX "\\((const )?RValue\\*[ \t]*args,[ \t]*int32_t[ \t]+i\\)[ \t]*{[ \t]*return Arg_Get[A-Za-z0-9]+\\(args,[ \t]*i\\);[ \t]*}")
    foreach(_line IN LISTS _lines)
      string(STRIP "${_line}" _shown)
      string(APPEND _failures "src/${_rel}: a local alias of an argument reader: ${_shown}\n")
    endforeach()
  endif()

  if(NOT _rel STREQUAL "gfx/vertex.h")
    file(STRINGS ${_path} _lines REGEX "struct[ \t]+(Colour|Textured|NormalTextured)Vertex[ \t]*{")
    foreach(_line IN LISTS _lines)
      string(STRIP "${_line}" _shown)
      string(APPEND _failures "src/${_rel}: a vertex layout defined outside gfx/vertex.h: ${_shown}\n")
    endforeach()
  endif()

  if(NOT _rel MATCHES "^platform/" AND NOT _rel IN_LIST _file_access_owners)
    file(STRINGS ${_path} _lines
         REGEX "std::fopen|[^_A-Za-z]fopen\\(|std::filesystem|<filesystem>|<fstream>|std::rename\\(|std::remove\\(|opendir\\(")
    foreach(_line IN LISTS _lines)
      string(STRIP "${_line}" _shown)
      string(APPEND _failures "src/${_rel}: file access beside the file layer (data/file_layer.h) and src/platform: ${_shown}\n")
    endforeach()
  endif()
endforeach()

if(_failures)
  message(FATAL_ERROR "Convention breaches:\n${_failures}")
endif()
