# Helper functions for the project's targets. Each sets VORN_LOG_MODULE_NAME,
# the name the log stream writes into every record compiled into the target.

# vorn_add_module(<Name> SOURCES ... [LINK ...] [PRIVATE_LINK ...] [INCLUDE_DIRS ...])
# A shared library lib<Name>.so; its log records carry "<Name>". Include
# directories default to the calling folder.
function(vorn_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;PRIVATE_LINK;INCLUDE_DIRS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  if(NOT ARG_INCLUDE_DIRS)
    set(ARG_INCLUDE_DIRS ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE_DIRS})
  target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE ${ARG_PRIVATE_LINK})
  target_compile_definitions(${name} PRIVATE VORN_LOG_MODULE_NAME="${name}")
  # Calls between functions of one library stay inside it, so a header template
  # instantiated in two libraries runs each library's own copy (and logs its name).
  target_link_options(${name} PRIVATE LINKER:-Bsymbolic-functions)
endfunction()

# vorn_add_app(<Name> SOURCES ... [LINK ...])
# A command-line program in build/bin; its log records carry "main".
function(vorn_add_app name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  # Modules register their readers, writers and factories from static
  # initialisers: keep every library named even when no symbol of it is used.
  target_link_options(${name} PRIVATE LINKER:--no-as-needed)
  target_compile_definitions(${name} PRIVATE VORN_LOG_MODULE_NAME="main")
endfunction()

# vorn_add_plugin(<plugin.id> SOURCES ... [LINK ...])
# A GUI plug-in library named after its id with underscores, which is also the
# module name in its log records.
function(vorn_add_plugin id)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK" ${ARGN})
  string(REPLACE "." "_" name "${id}")
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/src/internal)
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  target_compile_definitions(${name} PRIVATE VORN_LOG_MODULE_NAME="${name}")
  target_link_options(${name} PRIVATE LINKER:-Bsymbolic-functions)
endfunction()

# vorn_add_test(<Name> SOURCES ... [LINK ...] [TIMEOUT seconds])
# One GoogleTest program per module; CTest lists its cases when the tests run
# (never at build time). Its log records carry "main".
function(vorn_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LINK" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} VornTestSupport GTest::gtest GTest::gtest_main)
  target_link_options(${name} PRIVATE LINKER:--no-as-needed)
  target_compile_definitions(${name} PRIVATE VORN_LOG_MODULE_NAME="main")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()
