# Run at build time (cmake -P): writes OUTPUT, a header that includes every
# header the test files in SOURCES (a list) include, each once. The test
# program compiles its test files a batch at a time, each file wrapped in a
# namespace of its own so that helpers of the same name in two files do not
# clash; the headers must be seen before that, at file scope, and then the
# includes inside the namespace find them already included.
#
# Quoted includes are first looked for next to the file that names them, as
# the compiler does. The file is only rewritten when its text changes, so
# that editing a test rebuilds only its own batch unless its includes change.

cmake_minimum_required(VERSION 3.25)

# The files that open a named namespace were set apart when cmake last ran
# (ALONE, also kept in STAMP). One that has started to since, or stopped,
# needs cmake to run again: the stamp changes, which makes the next build
# re-run it.
set(alone "")
foreach(source IN LISTS SOURCES ALONE)
  file(STRINGS "${source}" named REGEX "${NAMED}")
  if(named)
    list(APPEND alone "${source}")
  endif()
endforeach()
list(SORT alone)
list(SORT ALONE)
if(NOT alone STREQUAL ALONE)
  file(WRITE "${STAMP}" "${alone}")
  message(FATAL_ERROR "The test files that open a named namespace changed; build again to re-run cmake.")
endif()

set(text "// Generated from the includes of the test files; do not edit.\n#pragma once\n")
set(seen "")
foreach(source IN LISTS SOURCES)
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  get_filename_component(dir "${source}" DIRECTORY)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(name "${CMAKE_MATCH_2}")
    if(CMAKE_MATCH_1 STREQUAL "\"")
      if(EXISTS "${dir}/${name}")
        get_filename_component(name "${dir}/${name}" ABSOLUTE)
      endif()
      set(include "#include \"${name}\"")
    else()
      set(include "#include <${name}>")
    endif()
    if(NOT include IN_LIST seen)
      list(APPEND seen "${include}")
      string(APPEND text "${include}\n")
    endif()
  endforeach()
endforeach()

if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
