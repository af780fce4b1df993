# The generator of the command-id header over a small fixture of resources:
# menu items, keys, tool bar buttons and boxes (named by tooltip or by their
# bar's caption) and commands only the string table knows, while messages of
# two lines are left out. Run: cmake -DOUT=<file> -P command_ids_test.cmake
cmake_minimum_required(VERSION 3.25)
get_filename_component(here ${CMAKE_CURRENT_LIST_DIR} ABSOLUTE)
include(${here}/../cmake/command_ids.cmake)
set(CMAKE_SOURCE_DIR ${here}/command_ids_fixture)
set(fixture ${here}/command_ids_fixture)
file(REMOVE ${OUT})
kv_generate_command_ids(${OUT} ${fixture}/menus.txt ${fixture}/accels.txt ${fixture}/toolbar_table.h
                        ${fixture}/strings.txt)
file(READ ${OUT} got)
file(READ ${fixture}/expected.h want)
if(NOT got STREQUAL want)
  message(FATAL_ERROR "command_ids: the generated header differs from expected.h:\n${got}")
endif()
