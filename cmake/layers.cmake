# The layer table, read by the build (CMakeLists.txt links each library of src/ to the ones listed
# after its folder) and by the layering checks. A library links only libraries it takes a symbol
# from (check_links.py holds it over the built archives) and may include the headers of its own
# folder and of every library it reaches through its links (check_layers.cmake); nothing links or
# includes upward. Lowest first.
set(LUMENAR_LAYERS
  "platform:"
  "runtime:platform"
  "data:runtime"
  "archive:data"
  "world:archive"
  "room:world"
  # The back end reads its chunks through the archive and asks the cameras through the world table.
  "gfx:world"
  # Fonts read the FONT chunk.
  "draw:gfx room archive"
  "audio:room"
  # The request list and HTTP; sockets beside them; Steam and the extensions post through the list.
  "http:world"
  "sockets:world"
  "steam:http"
  "extensions:http"
  # The dialogs beside the window queue as records of the request list.
  "input:gfx room http"
  "scriptobj:data"
  "vm:scriptobj world"
  "devtools:draw vm sockets"
  "physics:draw"
  "actions:draw audio input"
  "runner:actions devtools vm steam extensions sockets http scriptobj input room gfx draw audio physics")

# <out> = the folders <folder> links.
function(lumenar_layer_links folder out)
  set(_links "")
  foreach(_entry IN LISTS LUMENAR_LAYERS)
    if(_entry MATCHES "^${folder}:(.*)$")
      separate_arguments(_links UNIX_COMMAND "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out} ${_links} PARENT_SCOPE)
endfunction()

# <out> = the folders <folder> reaches through its links, itself excluded.
function(lumenar_layer_reach folder out)
  set(_reach "")
  lumenar_layer_links(${folder} _todo)
  while(_todo)
    list(POP_FRONT _todo _next)
    if(NOT _next IN_LIST _reach)
      list(APPEND _reach ${_next})
      lumenar_layer_links(${_next} _more)
      list(APPEND _todo ${_more})
    endif()
  endwhile()
  set(${out} ${_reach} PARENT_SCOPE)
endfunction()
