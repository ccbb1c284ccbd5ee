# cmake -DLIBRARY=<file> -DFORBIDDEN=<regex> -DREADELF=<readelf> -P vornCheckNeeded.cmake
# Fails (and removes the file, so that the next build links it again) when the
# library depends on a library whose name matches FORBIDDEN. Everything links
# with --as-needed, so a library lists another only where it calls it.
execute_process(COMMAND ${READELF} -d ${LIBRARY} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "Cannot read the dynamic section of ${LIBRARY}")
endif()
string(REGEX MATCHALL "\\(NEEDED\\)[^\n]*\\[[^]\n]*\\]" needed "${dynamic}")
foreach(line IN LISTS needed)
  string(REGEX REPLACE ".*\\[(.*)\\]" "\\1" name "${line}")
  if(name MATCHES "${FORBIDDEN}")
    file(REMOVE ${LIBRARY})
    message(FATAL_ERROR "${LIBRARY} calls into ${name}, which it must not load: "
                        "move the call to the library's VTK side (see the build conventions in docs/development.md)")
  endif()
endforeach()
