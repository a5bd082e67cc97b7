# Fails when a layer includes one it must not know. The module (integrations/connectors) knows
# only its own files; the embedded host and the test host know only the module's host interfaces
# (integrations/connectors/host/), and the test host nothing of the embedded host either, so each
# can be replaced or used without the others.
# An installed header (any outside connectors/internal/) never includes an internal one.
# Run as: cmake -DSOURCE_DIR=<project folder> -P layer_includes.cmake
set(broken "")

function(check_layer layer forbidden)
  file(GLOB_RECURSE files ${SOURCE_DIR}/integrations/${layer}/*.hpp
       ${SOURCE_DIR}/integrations/${layer}/*.cpp)
  if(NOT files)
    message(FATAL_ERROR "no source file under integrations/${layer}")
  endif()
  foreach(file IN LISTS files)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"integrations/")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "\"([^\"]+)\"" quoted "${line}")
      set(included "${CMAKE_MATCH_1}")
      if(included MATCHES "^integrations/connectors/host/")
        continue()
      endif()
      if(included MATCHES "^integrations/(${forbidden})/")
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
        string(APPEND broken "\n  ${shown} includes ${included}")
      endif()
    endforeach()
  endforeach()
  set(broken "${broken}" PARENT_SCOPE)
endfunction()

check_layer(connectors "embedded_host|embedded_node|test_host")
check_layer(embedded_host "connectors|embedded_node|test_host")
check_layer(test_host "connectors|embedded_host|embedded_node")

    # The headers outside the module's internal/ folder are installed; they stand without it.
    file(GLOB_RECURSE headers ${SOURCE_DIR}/integrations/*.hpp)
    foreach(file IN LISTS headers)
      if(file MATCHES "/integrations/connectors/internal/")
        continue()
      endif()
      file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"integrations/connectors/internal/")
      foreach(line IN LISTS lines)
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${file})
        string(APPEND broken "\n  ${shown} is installed and includes an internal header: ${line}")
      endforeach()
    endforeach()
    
if(broken)
  message(FATAL_ERROR "a layer includes one it must not know:${broken}")
endif()
