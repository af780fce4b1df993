# Configures the tree as ./build.sh build does (Release, KV_TESTS=OFF) into a
# scratch folder and fails with CMake's own words when that does not work.
#   cmake -DSOURCE=TREE -DOUT=FOLDER -P release_configuration_test.cmake
file(REMOVE_RECURSE ${OUT})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${OUT} -G Ninja -DCMAKE_BUILD_TYPE=Release -DKV_TESTS=OFF
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
file(REMOVE_RECURSE ${OUT})
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the release configuration (KV_TESTS=OFF) fails:\n${err}")
endif()
message(STATUS "the release configuration is made")
