# Small helpers so that every folder declares its library and tests the same way.
#
#   cadrel_library(NAME name SOURCES ... DEPS ...)
#   cadrel_test(NAME name SOURCES ... DEPS ...)
#   cadrel_fuzzer(NAME name SOURCES ... DEPS ...)
#
# With CADREL_FUZZ a fuzzer is a libFuzzer target; without it, it is the
# executable <name>_replay and the ctest <name>_corpus, which runs every kept
# input in fuzz/corpus/<name> through the target, so the release and sanitizer
# trees guard every input a fuzz run ever kept.

# The build's pace (kBuildSlowdown, read from the header that states it): the
# test scripts, and ctest's listing of the C++ tests, wait that many times
# longer on a slower build.
file(STRINGS ${PROJECT_SOURCE_DIR}/runtime/base/build_pace.h cadrel_pace_lines
     REGEX "kBuildSlowdown = [0-9]+;")
list(LENGTH cadrel_pace_lines cadrel_pace_count)
if(NOT cadrel_pace_count EQUAL 2)
  message(FATAL_ERROR "runtime/base/build_pace.h must state kBuildSlowdown on two lines, sanitized first")
endif()
if(CADREL_SANITIZE)
  list(GET cadrel_pace_lines 0 cadrel_pace_line)
else()
  list(GET cadrel_pace_lines 1 cadrel_pace_line)
endif()
string(REGEX REPLACE ".*kBuildSlowdown = ([0-9]+);.*" "\\1" CADREL_BUILD_SLOWDOWN "${cadrel_pace_line}")

function(cadrel_library)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_library(${ARG_NAME} STATIC ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PUBLIC ${ARG_DEPS})
endfunction()

function(cadrel_test)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  if(CADREL_FUZZ)
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  math(EXPR listing_bound "60 * ${CADREL_BUILD_SLOWDOWN}")
  gtest_discover_tests(${ARG_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${listing_bound})
endfunction()

# A new corpus folder (a fuzz run makes one for a target that had none) reconfigures.
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/fuzz/corpus)

function(cadrel_fuzzer)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;DEPS" ${ARGN})
  if(NOT CADREL_FUZZ)
    set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${ARG_NAME})
    if(IS_DIRECTORY ${corpus})
      add_executable(${ARG_NAME}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
      target_link_libraries(${ARG_NAME}_replay PRIVATE ${ARG_DEPS})
      add_test(NAME ${ARG_NAME}_corpus COMMAND ${ARG_NAME}_replay ${corpus})
    endif()
    return()
  endif()
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_compile_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${ARG_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_DEPS})
endfunction()

# Gives every test added so far in the calling folder the build's pace as
# CADREL_BUILD_SLOWDOWN; a folder of test scripts calls it after its add_test.
function(cadrel_pace_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  if(tests)
    set_property(TEST ${tests} APPEND PROPERTY ENVIRONMENT CADREL_BUILD_SLOWDOWN=${CADREL_BUILD_SLOWDOWN})
  endif()
endfunction()
