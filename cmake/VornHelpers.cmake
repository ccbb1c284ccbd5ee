# Helper functions for the project's targets. Each sets VORN_LOG_MODULE_NAME,
# the name the log stream writes into every record compiled into the target,
# and US_MODULE_NAME, the same name as a bare token: the module identity of the
# us:: layer (us::GetModuleContext, the exported activator entry).

# Gathers the .cpp/.cxx files of the given folders (those that exist) into
# <out>_SOURCES and the folders themselves into <out>_DIRS.
function(_vorn_glob_dirs out)
  set(sources)
  set(dirs)
  foreach(dir IN LISTS ARGN)
    get_filename_component(dir "${dir}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(IS_DIRECTORY "${dir}")
      file(GLOB found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.cxx")
      list(APPEND sources ${found})
      list(APPEND dirs "${dir}")
    endif()
  endforeach()
  set(${out}_SOURCES ${sources} PARENT_SCOPE)
  set(${out}_DIRS ${dirs} PARENT_SCOPE)
endfunction()

# Programs and libraries link with --as-needed, so an outside library becomes a
# dependency only when it is called: every library named is loaded, and its
# initialisers run, by every program that loads the target. The project's own
# libraries are kept as dependencies even when no function of theirs is called
# (they register readers, writers, factories and ITK's image IO from static
# initialisers): each exports an anchor, and a generated source of every
# target refers to the anchors of the project libraries it names.
function(_vorn_link_own_and_needed target)
  set(anchors)
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib} AND lib MATCHES "^Vorn")
      get_target_property(type ${lib} TYPE)
      if(type STREQUAL "SHARED_LIBRARY")
        list(APPEND anchors vornModuleAnchor_${lib})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES anchors)
  set(text "// Generated: keeps the project libraries ${target} names as its dependencies.\n")
  set(refs "")
  foreach(anchor IN LISTS anchors)
    string(APPEND text "extern \"C\" const int ${anchor};\n")
    string(APPEND refs "&${anchor}, ")
  endforeach()
  if(anchors)
    string(APPEND text "__attribute__((used)) static const void *const vornKeepModules[] = {${refs}};\n")
  endif()
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_needed.cpp)
  file(CONFIGURE OUTPUT ${file} CONTENT "${text}")
  target_sources(${target} PRIVATE ${file})
  target_link_options(${target} PRIVATE LINKER:--as-needed)
endfunction()

# A target that links the core library links its VTK side too (libVornCoreVtk:
# the members of core classes that hand out VTK objects, surfaces, lookup
# tables), without an anchor: linked as needed, it is loaded only by programs
# and libraries that call it.
function(_vorn_link_core_vtk target scope)
  if("VornCore" IN_LIST ARGN AND NOT target STREQUAL "VornCoreVtk")
    target_link_libraries(${target} ${scope} VornCoreVtk)
  endif()
endfunction()

# vorn_add_module(<Name> [SOURCE_DIRS dir...] [SOURCES ...] [LINK ...] [PRIVATE_LINK ...] [LOG_NAME <name>]
#                 [ALONE file...])
# A shared library lib<Name>.so; its log records carry "<Name>" (or LOG_NAME: a
# companion library logs under the name of the library it serves). The .cpp/.cxx
# files of SOURCE_DIRS are compiled in and the folders become its public include
# directories; without SOURCE_DIRS, the SOURCES given (or else every .cpp of the
# calling folder) are compiled and the calling folder is the include directory. A module that so far holds only
# header templates becomes an interface library.
function(vorn_add_module name)
  cmake_parse_arguments(ARG "" "LOG_NAME" "SOURCE_DIRS;SOURCES;LINK;PRIVATE_LINK;ALONE" ${ARGN})
  if(NOT ARG_LOG_NAME)
    set(ARG_LOG_NAME ${name})
  endif()
  if(ARG_SOURCE_DIRS)
    _vorn_glob_dirs(found ${ARG_SOURCE_DIRS})
    list(APPEND ARG_SOURCES ${found_SOURCES})
    set(dirs ${found_DIRS})
  else()
    set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT ARG_SOURCES)
      _vorn_glob_dirs(found .)
      set(ARG_SOURCES ${found_SOURCES})
    endif()
  endif()
  if(NOT ARG_SOURCES)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${dirs})
    target_link_libraries(${name} INTERFACE ${ARG_LINK} ${ARG_PRIVATE_LINK})
    _vorn_link_core_vtk(${name} INTERFACE ${ARG_LINK} ${ARG_PRIVATE_LINK})
    return()
  endif()
  _vorn_unity_batches(${name} ARG_SOURCES PLAIN SOURCES ${ARG_SOURCES} ALONE ${ARG_ALONE})
  add_library(${name} SHARED ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${dirs})
  target_link_libraries(${name} PUBLIC ${ARG_LINK} PRIVATE ${ARG_PRIVATE_LINK})
  _vorn_link_core_vtk(${name} PUBLIC ${ARG_LINK} ${ARG_PRIVATE_LINK})
  set(anchor ${CMAKE_CURRENT_BINARY_DIR}/${name}_anchor.cpp)
  file(CONFIGURE OUTPUT ${anchor} CONTENT
    "// Generated: the symbol programs refer to so that they keep this library.\nextern \"C\" const int vornModuleAnchor_${name};\nextern \"C\" const int vornModuleAnchor_${name} = 0;\n")
  target_sources(${name} PRIVATE ${anchor})
  _vorn_link_own_and_needed(${name} ${ARG_LINK} ${ARG_PRIVATE_LINK})
  target_compile_definitions(${name} PRIVATE VORN_LOG_MODULE_NAME="${ARG_LOG_NAME}" US_MODULE_NAME=${name})
  # Calls between functions of one library stay inside it, so a header template
  # instantiated in two libraries runs each library's own copy (and logs its name).
  target_link_options(${name} PRIVATE LINKER:-Bsymbolic-functions)
endfunction()

# vorn_link_without_vtk(<target>)
# For a library that programs load without VTK (the core, the logging and
# command-line libraries, the tck stream): its link fails when it calls VTK.
# -z defs leaves no symbol to be found at run time in whatever the program
# loaded, and its dependencies (as needed: only those it calls) must name no
# VTK library. Sanitizer builds skip -z defs (their runtime is the program's).
find_program(VORN_READELF NAMES readelf REQUIRED)
function(vorn_link_without_vtk target)
  if(NOT VORN_SANITIZE)
    target_link_options(${target} PRIVATE LINKER:-z,defs)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=$<TARGET_FILE:${target}> -DFORBIDDEN=^libvtk -DREADELF=${VORN_READELF}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vornCheckNeeded.cmake
    VERBATIM)
endfunction()

# vorn_add_app(<Name> SOURCES ... [LINK ...] [ALONE file...])
# A command-line program in build/bin; its log records carry "main".
# Every app waits passively in OpenMP unless the user says otherwise
# (Platform/CommandLine/AppStart/vornAppThreadDefaults.cpp).
set(VORN_APP_START_SOURCE ${CMAKE_CURRENT_LIST_DIR}/../Platform/CommandLine/AppStart/vornAppThreadDefaults.cpp)
function(vorn_add_app name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINK;ALONE" ${ARGN})
  _vorn_unity_batches(${name} ARG_SOURCES PLAIN SOURCES ${ARG_SOURCES} ALONE ${ARG_ALONE})
  if(NOT TARGET VornAppStart)
    # Compiled once for every app.
    add_library(VornAppStart OBJECT ${VORN_APP_START_SOURCE})
  endif()
  add_executable(${name} ${ARG_SOURCES} $<TARGET_OBJECTS:VornAppStart>)
  target_link_libraries(${name} PRIVATE ${ARG_LINK})
  _vorn_link_core_vtk(${name} PRIVATE ${ARG_LINK})
  _vorn_link_own_and_needed(${name} ${ARG_LINK})
  target_compile_definitions(${name} PRIVATE VORN_LOG_MODULE_NAME="main" US_MODULE_NAME=main)
  # The link check (Testing/DependencySmoke) proves that apps load no
  # rendering, GUI or interaction library; a program that must (the screenshot
  # app) sets the target property VORN_MAY_RENDER.
  set_property(GLOBAL APPEND PROPERTY VORN_APP_TARGETS ${name})
endfunction()

# vorn_add_plugin(<plugin.id> SOURCES ... [UI ...] [RESOURCES ...] [LINK ...] [OUTPUT_DIR dir] [ALONE file...])
# A GUI plug-in: lib<id with underscores>.so in build/plugins (or OUTPUT_DIR),
# where the workbench finds it. Its moc, forms (UI) and Qt resources (RESOURCES,
# .qrc files) are compiled in; it links libVornWorkbench and keeps the project
# libraries it names loaded (their anchors). The id with underscores is the
# module name in its log records and its us:: module name.
function(vorn_add_plugin id)
  cmake_parse_arguments(ARG "" "OUTPUT_DIR" "SOURCES;UI;RESOURCES;LINK;ALONE" ${ARGN})
  string(REPLACE "." "_" name "${id}")
  _vorn_unity_batches(${name} ARG_SOURCES PLAIN SOURCES ${ARG_SOURCES} ALONE ${ARG_ALONE})
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${CMAKE_BINARY_DIR}/plugins)
  endif()
  add_library(${name} SHARED ${ARG_SOURCES} ${ARG_UI} ${ARG_RESOURCES})
  set_target_properties(${name} PROPERTIES
    AUTOMOC ON AUTOUIC ON AUTORCC ON
    LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIR})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src ${CMAKE_CURRENT_SOURCE_DIR}/src/internal)
  target_link_libraries(${name} PRIVATE VornWorkbench ${ARG_LINK})
  _vorn_link_core_vtk(${name} PRIVATE ${ARG_LINK})
  _vorn_link_own_and_needed(${name} VornWorkbench ${ARG_LINK})
  target_compile_definitions(${name} PRIVATE VORN_LOG_MODULE_NAME="${name}" US_MODULE_NAME=${name})
  target_link_options(${name} PRIVATE LINKER:-Bsymbolic-functions)
endfunction()

# vorn_instrument(<target>)
# In a build with VORN_SANITIZE, compiles <target> with the sanitizers (and
# line numbers for their reports), a library at -O1 (a test program keeps its
# -Og); a header-only library is compiled in its users, so it needs nothing.
# Its warnings stay warnings: the sanitizer builds take VORN_WERROR from build/
# only so that the code they do not instrument is compiled exactly as there.
function(vorn_instrument target)
  get_target_property(type ${target} TYPE)
  if(VORN_SANITIZE AND NOT type STREQUAL "INTERFACE_LIBRARY")
    target_compile_options(${target} PRIVATE ${VORN_SANITIZE_FLAGS})
    if(VORN_WERROR)
      target_compile_options(${target} PRIVATE -Wno-error)
    endif()
    if(NOT type STREQUAL "EXECUTABLE")
      target_compile_options(${target} PRIVATE -O1)
    endif()
  endif()
endfunction()

# vorn_add_objects(<Name> LOG_NAME <name> SOURCES ... [LINK ...] [INCLUDE_DIRS dir...])
# Sources a plug-in shares with its tests or a benchmark, compiled once (at the
# product's optimisation; every object is position-independent) for every
# target that links <Name>; their log records carry LOG_NAME, the name of the
# plug-in they belong to. Only code that needs no us:: module of its own.
function(vorn_add_objects name)
  cmake_parse_arguments(ARG "" "LOG_NAME" "SOURCES;LINK;INCLUDE_DIRS" ${ARGN})
  _vorn_unity_batches(${name} ARG_SOURCES PLAIN SOURCES ${ARG_SOURCES})
  add_library(${name} OBJECT ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE_DIRS})
  target_link_libraries(${name} PUBLIC ${ARG_LINK})
  target_compile_definitions(${name} PRIVATE VORN_LOG_MODULE_NAME="${ARG_LOG_NAME}")
endfunction()

# Unity batches: the sources of a target are compiled a few at a time in one
# unit each, so that the toolkits' headers are parsed, and their common
# templates instantiated and optimised, once a batch instead of once a file.
# A batch names its files by relative path, so that a clone in another folder
# still hits ccache. VORN_UNITY_BUILD=OFF compiles every source on its own.
#
# Test programs: the generated unit first includes every header its sources
# include, then each source inside a namespace of its own: the headers are
# guarded, so they are not read again there, and each file's local helpers
# (anonymous namespace, statics) stay its own, as in a unit of its own. A
# source that declares anything outside its own unit (named namespaces,
# explicit instantiations, main), defines macros or includes conditionally, or
# has Qt meta-objects, is compiled on its own, as are the ALONE files.
#
# Libraries, plug-ins and apps (PLAIN): the sources are included one after the
# other at file scope, as they declare into the project's namespaces. Their
# file-local names therefore share the unit: two files with one local name do
# not compile together (give one of them another name). A using-directive at
# namespace scope would reach every later source of the batch: the sources
# with such lines come last, and a batch ends before a source that does not
# have every such line of the sources before it. A source that defines
# or undefines macros, sets pragmas, includes generated Qt files (forms, moc
# output), has Qt meta-objects of its own, instantiates templates explicitly
# (a heavy unit of its own) or includes Eigen itself (the system's Eigen and
# the copy inside ITK share include guards, so one unit takes only one) is
# compiled on its own, as are the ALONE files (a file with compile options of
# its own must be named there: configuring fails when a batched source has any).
#
# Every source read here is a configure dependency: a change to one re-cuts
# the batches at the next build.
option(VORN_UNITY_BUILD "Compile the sources of each target in batches" ON)
set(VORN_UNITY_BATCH_SIZE 48 CACHE STRING "Sources per unity batch of a library, plug-in or app")
set(VORN_UNITY_TEST_BATCH_SIZE 24 CACHE STRING "Sources per unity batch of a test program")

# ITK 5.2 keeps the extern template declarations of these headers outside
# their include guards: a unit makes them once, with its headers, and then
# defines these macros so that its sources do not open them again.
set(_VORN_UNITY_ITK_ONCE "")
foreach(_vorn_itk_header IN ITEMS CompositeTransformIOHelper HDF5TransformIO MatlabTransformIO MetaDataObject
    ObjectToObjectOptimizerBaseTemplate TransformBase TransformFileReader TransformFileWriter
    TransformIOBase TransformIOFactory TxtTransformIO)
  string(APPEND _VORN_UNITY_ITK_ONCE "#define ITK_TEMPLATE_EXPLICIT_${_vorn_itk_header}\n")
endforeach()

# What puts a source in a unit of its own: in any batch (macros defined,
# Qt meta-objects, explicit instantiations, main), in a plain batch (macros
# undefined, pragmas, generated Qt files included, Eigen included), and where
# each source goes into a namespace of its own (conditional includes, extern
# templates, the us:: service and activator macros; named namespaces and
# file-scope declarations are found in the function, as their patterns hold a
# ';', which a list cannot).
set(_VORN_UNITY_ALONE_ALWAYS
  "(^|\n)[ \t]*#[ \t]*define[ \t]"
  "Q_OBJECT|Q_GADGET"
  "(^|\n)[ \t]*template[ \t]+(class|struct)[ \t]"
  "int[ \t]+main[ \t]*\\(")
set(_VORN_UNITY_ALONE_PLAIN
  "(^|\n)[ \t]*#[ \t]*(undef|pragma)[ \t]"
  "#[ \t]*include[ \t]*[<\"](ui_[^>\"]*|[^>\"]*\\.moc|moc_[^>\"]*)[>\"]"
  "Q_NAMESPACE"
  "#[ \t]*include[ \t]*[<\"](unsupported/)?Eigen/")
set(_VORN_UNITY_ALONE_WRAPPED
  "(^|\n)[ \t]*#[ \t]*(if|define)"
  "(^|\n)[ \t]*extern[ \t]+template[ \t]+(class|struct)[ \t]"
  "US_DECLARE_SERVICE_INTERFACE|US_EXPORT_MODULE_ACTIVATOR")

# _vorn_unity_batches(<target> <out> [PLAIN] SOURCES file... [ALONE file...])
# Sets <out> to the sources to compile: the batches, and the rest as they are.
# The headers named like a batched source are added too, for AUTOMOC.
function(_vorn_unity_batches target out)
  cmake_parse_arguments(ARG "PLAIN" "" "SOURCES;ALONE" ${ARGN})
  if(NOT VORN_UNITY_BUILD)
    set(${out} ${ARG_SOURCES} PARENT_SCOPE)
    return()
  endif()
  set(alone)
  foreach(file IN LISTS ARG_ALONE)
    get_filename_component(file "${file}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    list(APPEND alone "${file}")
  endforeach()
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_unity)
  set(result)
  set(batch)
  set(headers "")
  set(bodies "")
  set(index 0)
  # Plain batches are the product's, wrapped ones the test programs'.
  set(once "${_VORN_UNITY_ITK_ONCE}")
  set(size ${VORN_UNITY_TEST_BATCH_SIZE})
  if(ARG_PLAIN)
    set(once "")
    set(size ${VORN_UNITY_BATCH_SIZE})
  endif()
  # Plain batches: the sources with using-directives go last, grouped
  # by those lines, so that they cut the batches as little as they can.
  if(ARG_PLAIN)
    set(plain_first)
    set(plain_last)
    foreach(source IN LISTS ARG_SOURCES)
      get_filename_component(file "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      _vorn_file_scope_usings(usings "${file}")
      if(usings)
        string(REPLACE ";" "|" key "${usings}")
        list(APPEND plain_last "${key}<file>${source}")
      else()
        list(APPEND plain_first "${source}")
      endif()
    endforeach()
    list(SORT plain_last)
    set(ARG_SOURCES ${plain_first})
    foreach(entry IN LISTS plain_last)
      string(REGEX REPLACE "^.*<file>" "" entry "${entry}")
      list(APPEND ARG_SOURCES "${entry}")
    endforeach()
  endif()
  set(batch_usings)
  set(plain_batched)
  list(APPEND ARG_SOURCES "<end>")
  foreach(source IN LISTS ARG_SOURCES)
    if(NOT source STREQUAL "<end>")
      get_filename_component(file "${source}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
      set(own_unit FALSE)
      if(file IN_LIST alone OR NOT file MATCHES "\\.(cpp|cxx)$" OR NOT EXISTS "${file}")
        set(own_unit TRUE)
      else()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${file}")
        file(READ "${file}" text)
        set(patterns ${_VORN_UNITY_ALONE_ALWAYS})
        if(ARG_PLAIN)
          list(APPEND patterns ${_VORN_UNITY_ALONE_PLAIN})
        else()
          list(APPEND patterns ${_VORN_UNITY_ALONE_WRAPPED})
          # A definition at file scope of something a namespace declares
          # (vorn::X::Y() { ... }) must stay outside any namespace; so must a
          # declaration at file scope of a function defined elsewhere, or
          # anything extern.
          string(REGEX MATCHALL
            "\n([A-Za-z_][^(\n]*[a-z]::[A-Za-z_~][A-Za-z_0-9:]*[ \t]*[(;=]|[A-Za-z_][^=\n]*\\)[ \t]*;|extern[ \t])"
            file_scope "\n${text}")
          # (a match that ends in ';' leaves an empty list item behind)
          list(FILTER file_scope EXCLUDE REGEX "^(\n(using|namespace|typedef|static_assert|TEST|TYPED_TEST|INSTANTIATE).*)?$")
          if(file_scope OR text MATCHES "(^|[\n;{}])[ \t]*namespace[ \t\r\n]+[A-Za-z_][A-Za-z_0-9:]*[ \t\r\n]*{")
            set(own_unit TRUE)
          endif()
        endif()
        foreach(pattern IN LISTS patterns)
          if(text MATCHES "${pattern}")
            set(own_unit TRUE)
            break()
          endif()
        endforeach()
      endif()
      if(own_unit)
        list(APPEND result "${source}")
        continue()
      endif()
      if(ARG_PLAIN)
        # A using-directive of an earlier source would reach this one
        # unless this one has it too: the batch ends first.
        _vorn_file_scope_usings(usings "${file}")
        set(reached FALSE)
        foreach(line IN LISTS batch_usings)
          if(NOT line IN_LIST usings)
            set(reached TRUE)
          endif()
        endforeach()
        if(reached)
          _vorn_write_batch()
        endif()
        list(APPEND batch_usings ${usings})
        list(REMOVE_DUPLICATES batch_usings)
      endif()
      get_filename_component(file_dir "${file}" DIRECTORY)
      get_filename_component(file_base "${file}" NAME_WLE)
      foreach(suffix IN ITEMS .h .hpp .hxx)
        if(EXISTS "${file_dir}/${file_base}${suffix}")
          list(APPEND result "${file_dir}/${file_base}${suffix}")
        endif()
      endforeach()
      list(LENGTH batch part)
      list(APPEND batch "${file}")
      file(RELATIVE_PATH source_path "${dir}" "${file}")
      if(ARG_PLAIN)
        string(APPEND bodies "#include \"${source_path}\"\n")
      else()
        # Its headers go to the top of the unit (quoted ones found beside it
        # named by relative path), the file itself into its own namespace.
        string(REGEX MATCHALL "\n[ \t]*#[ \t]*include[ \t]*[<\"][^>\"\n]*[>\"]" includes "\n${text}")
        foreach(line IN LISTS includes)
          string(REGEX MATCH "[<\"][^>\"]*[>\"]" name "${line}")
          if(name MATCHES "^\"(.*)\"$")
            set(header "${file_dir}/${CMAKE_MATCH_1}")
            if(EXISTS "${header}" AND NOT IS_DIRECTORY "${header}")
              file(RELATIVE_PATH relative "${dir}" "${header}")
              set(name "\"${relative}\"")
            endif()
          endif()
          string(APPEND headers "#include ${name}\n")
        endforeach()
        string(APPEND bodies "namespace vorn_unit_${part}\n{\n#include \"${source_path}\"\n}\n")
      endif()
    endif()
    list(LENGTH batch count)
    if(count EQUAL size OR source STREQUAL "<end>")
      _vorn_write_batch()
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
  set_property(GLOBAL APPEND PROPERTY VORN_UNITY_BATCHED ${plain_batched})
endfunction()

# (a macro of _vorn_unity_batches: its variables are the function's)
# Writes the batch gathered so far and starts the next.
macro(_vorn_write_batch)
  list(LENGTH batch _vorn_count)
  if(_vorn_count EQUAL 1)
    list(APPEND result ${batch})
  elseif(_vorn_count GREATER 1)
    file(CONFIGURE OUTPUT "${dir}/unity_${index}.cpp"
      CONTENT "// Generated: one unit of ${target}'s sources.\n${headers}${once}${bodies}")
    list(APPEND result "${dir}/unity_${index}.cpp")
    math(EXPR index "${index} + 1")
    foreach(_vorn_file IN LISTS batch)
      list(APPEND plain_batched "${_vorn_file}|${CMAKE_CURRENT_SOURCE_DIR}")
    endforeach()
  endif()
  set(batch)
  set(batch_usings)
  set(headers "")
  set(bodies "")
endmacro()

# Sets <out> to the using-directives of the file that may stand at namespace
# scope: those at the start of a line or indented once
# (the project's layout indents what stands inside a namespace once; a few in
# function bodies are taken too, which only cuts a batch more often).
function(_vorn_file_scope_usings out file)
  set(found)
  if(EXISTS "${file}")
    file(STRINGS "${file}" lines REGEX "^(  )?using[ \t]+namespace[ \t][^=]*;")
    foreach(line IN LISTS lines)
      string(STRIP "${line}" line)
      string(REGEX REPLACE "[ \t]+" " " line "${line}")
      string(REGEX REPLACE "[ \t]*;.*" "" line "${line}")
      list(APPEND found "${line}")
    endforeach()
    list(REMOVE_DUPLICATES found)
    list(SORT found)
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# At the end of configuring: a batched source with compile settings of its own
# (set_source_files_properties) would lose them in its batch. Such a file must
# be named after ALONE.
function(_vorn_check_batched_sources)
  get_property(entries GLOBAL PROPERTY VORN_UNITY_BATCHED)
  foreach(entry IN LISTS entries)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 file)
    list(GET parts 1 directory)
    foreach(property IN ITEMS COMPILE_OPTIONS COMPILE_FLAGS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES)
      get_source_file_property(value "${file}" DIRECTORY "${directory}" ${property})
      if(value)
        message(FATAL_ERROR "${file} has ${property} of its own (${value}), which its unity batch would not "
                            "apply: name it after ALONE where its target is added")
      endif()
    endforeach()
  endforeach()
endfunction()
if(VORN_UNITY_BUILD)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _vorn_check_batched_sources)
endif()

# vorn_add_test(<Name> [SOURCE_DIRS dir...] [SOURCES ...] [LINK ...] [TIMEOUT seconds] [LABELS label...]
#               [ALONE file...] [OPTIMIZE])
# One GoogleTest program per module, from the .cpp files of SOURCE_DIRS (default:
# the calling folder) and SOURCES; CTest lists its cases when the tests run
# (never at build time). Its log records carry "main".
function(vorn_add_test name)
  cmake_parse_arguments(ARG "OPTIMIZE" "TIMEOUT" "SOURCE_DIRS;SOURCES;LINK;LABELS;ALONE" ${ARGN})
  set(labels)
  if(ARG_LABELS)
    set(labels LABELS "${ARG_LABELS}")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  if(NOT ARG_SOURCE_DIRS AND NOT ARG_SOURCES)
    set(ARG_SOURCE_DIRS .)
  endif()
  _vorn_glob_dirs(found ${ARG_SOURCE_DIRS})
  list(APPEND ARG_SOURCES ${found_SOURCES})
  if(NOT ARG_SOURCES)
    return()
  endif()
  _vorn_unity_batches(${name} ARG_SOURCES SOURCES ${ARG_SOURCES} ALONE ${ARG_ALONE})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINK} VornTestSupport GTest::gtest GTest::gtest_main)
  _vorn_link_core_vtk(${name} PRIVATE ${ARG_LINK})
  target_link_options(${name} PRIVATE LINKER:--no-as-needed)
  target_compile_definitions(${name} PRIVATE VORN_LOG_MODULE_NAME="main" US_MODULE_NAME=main)
  # The test programs themselves are compiled at -Og (the libraries, plug-ins
  # and apps they test keep -O2): their units are mostly template
  # instantiations, which the optimising passes spend most of a build's time
  # on (-Og takes a quarter less time than -O1). A program whose cases run
  # heavy template code of their own (OPTIMIZE) is compiled at -O1.
  if(ARG_OPTIMIZE)
    target_compile_options(${name} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-O1>)
  else()
    target_compile_options(${name} PRIVATE $<$<CONFIG:Release,RelWithDebInfo>:-Og>)
  endif()
  if(VORN_SANITIZE_ONLY)
    vorn_instrument(${name})
  endif()
  if(VORN_UNITY_BUILD)
    # In a batch, a test class (in the source's own namespace) derives from a
    # fixture in the source's anonymous namespace: GCC warns about that in any
    # file but the unit's own, though nothing else sees either class.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} ${labels})
endfunction()

# vorn_link_vtk_rendering(<target> [PUBLIC|PRIVATE] [TESTING])
# Links VTK's rendering side (vorn::VTKRendering, with TESTING also VTK's
# regression-image testing) and runs vtk_module_autoinit on the target:
# without the generated initialisers vtkRenderWindow::New() yields the
# abstract base, which reports no OpenGL.
function(vorn_link_vtk_rendering target)
  cmake_parse_arguments(ARG "PUBLIC;PRIVATE;TESTING" "" "" ${ARGN})
  set(scope PRIVATE)
  if(ARG_PUBLIC)
    set(scope PUBLIC)
  endif()
  set(libs vorn::VTKRendering)
  set(modules VTK::RenderingCore VTK::RenderingOpenGL2 VTK::RenderingFreeType VTK::RenderingVolume
    VTK::RenderingVolumeOpenGL2 VTK::InteractionStyle)
  if(ARG_TESTING)
    set(libs vorn::VTKTestingRendering)
    list(APPEND modules VTK::TestingRendering)
  endif()
  target_link_libraries(${target} ${scope} ${libs})
  vtk_module_autoinit(TARGETS ${target} MODULES ${modules})
  # VTK names its generated initialiser header by absolute path in a
  # definition, which ccache cannot rewrite: a fresh clone in another folder
  # would then miss the cache for every unit of the target. The bare name,
  # found through an include directory (which ccache does rewrite), hits.
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  string(REPLACE "\"${CMAKE_BINARY_DIR}/CMakeFiles/vtkModuleAutoInit_" "\"vtkModuleAutoInit_" definitions "${definitions}")
  set_target_properties(${target} PROPERTIES COMPILE_DEFINITIONS "${definitions}")
  target_include_directories(${target} PRIVATE ${CMAKE_BINARY_DIR}/CMakeFiles)
endfunction()

# vorn_add_resources(<target> MODULE <name> [ROOT dir] FILES file...)
# Embeds the files (paths relative to ROOT, default the calling folder) into
# <target> at build time; while the library is loaded they are the resources
# of the us:: module <name> under those paths: us::ModuleRegistry::GetModule(<name>)
# ->GetResource("Interactions/x.xml"). A companion library may name the module
# of the library it serves.
function(vorn_add_resources target)
  cmake_parse_arguments(ARG "" "MODULE;ROOT" "FILES" ${ARGN})
  if(NOT ARG_MODULE OR NOT ARG_FILES)
    message(FATAL_ERROR "vorn_add_resources(${target}) needs MODULE and FILES")
  endif()
  if(NOT ARG_ROOT)
    set(ARG_ROOT ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  get_filename_component(ARG_ROOT "${ARG_ROOT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  set(inputs)
  foreach(file IN LISTS ARG_FILES)
    list(APPEND inputs "${ARG_ROOT}/${file}")
  endforeach()
  string(MAKE_C_IDENTIFIER "${ARG_MODULE}" id)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources_${id}.cpp)
  string(REPLACE ";" "|" files "${ARG_FILES}")
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DMODULE=${ARG_MODULE} -DROOT=${ARG_ROOT} "-DFILES=${files}" -DOUTPUT=${output}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vornEmbedResources.cmake
    DEPENDS ${inputs} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vornEmbedResources.cmake
    COMMENT "Embedding the resources of module ${ARG_MODULE} into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
