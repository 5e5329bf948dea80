# Fails when a strong symbol is defined by more than one object of the project's static libraries.
# The linker takes the first definition it meets and never looks at the other, so such a clash
# changes behaviour with the link order instead of failing the build.
#   cmake "-DLIBRARIES=<a.a>|<b.a>|..." -DNM=<nm> -P check_duplicate_symbols.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT NM)
  set(NM nm)
endif()
string(REPLACE "|" ";" _libraries "${LIBRARIES}")
if(NOT _libraries)
  message(FATAL_ERROR "no libraries to check")
endif()

set(_seen_names "")
set(_failures "")
foreach(_library IN LISTS _libraries)
  if(NOT EXISTS "${_library}")
    message(FATAL_ERROR "${_library} is not built")
  endif()
  get_filename_component(_library_name "${_library}" NAME)
  # -A prefixes each line with "library:member:"; only global, defined symbols are listed.
  execute_process(COMMAND ${NM} -A -g --defined-only "${_library}"
                  OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${_library}: ${_err}")
  endif()
  string(REPLACE ";" "\\;" _out "${_out}")
  string(REPLACE "\n" ";" _lines "${_out}")
  foreach(_line IN LISTS _lines)
    # "<library>:<member>: <address> <type> <name>"; weak (W, V), unique (u) and indirect (i)
    # definitions may legitimately repeat.
    if(NOT _line MATCHES "^.*:([^:]+): *[0-9a-fA-F]* ([TDBRGS]) (.+)$")
      continue()
    endif()
    set(_member "${CMAKE_MATCH_1}")
    set(_name "${CMAKE_MATCH_3}")
    # The sanitizers' per-object bookkeeping is not ours.
    if(_name MATCHES "^(__odr_asan|___asan|__asan|__ubsan|__sancov)")
      continue()
    endif()
    string(MD5 _hash "${_name}")
    set(_var "_def_${_hash}")
    if(DEFINED ${_var})
      string(APPEND _failures "${_name}\n  in ${${_var}}\n  and ${_library_name}(${_member})\n")
    else()
      set(${_var} "${_library_name}(${_member})")
    endif()
  endforeach()
endforeach()

if(_failures)
  message(FATAL_ERROR "strong symbols defined more than once (rename one, or make it internal):\n${_failures}")
endif()
message(STATUS "no strong symbol is defined twice in ${LIBRARIES}")
