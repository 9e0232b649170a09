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
  gtest_discover_tests(${ARG_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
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
