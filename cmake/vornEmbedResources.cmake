# Run by vorn_add_resources at build time (cmake -P): writes OUTPUT, a C++
# source that holds each file of FILES (paths relative to ROOT, separated by
# '|') as bytes and registers it under MODULE while its library is loaded.
set(text "// Generated from the resource files of module ${MODULE}; do not edit.\n#include \"usModuleResource.h\"\n\nnamespace\n{\n")
string(REPLACE "|" ";" files "${FILES}")
set(index 0)
foreach(file IN LISTS files)
  file(READ "${ROOT}/${file}" hex HEX)
  string(LENGTH "${hex}" length)
  math(EXPR size "${length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "((0x..,){24})" "\\1\n  " bytes "${bytes}")
  # One extra byte, so that an empty file still gives a valid array.
  string(APPEND text "  const unsigned char data${index}[] = {\n  ${bytes}0x00};\n")
  string(APPEND text "  const us::ModuleResourceRegistration resource${index}(\"${MODULE}\", \"${file}\", data${index}, ${size});\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND text "} // namespace\n")
file(WRITE "${OUTPUT}.tmp" "${text}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
