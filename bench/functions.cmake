# Benchmarks of the evaluated sheet snapshot and the function library.
if(TARGET cadrel_formula)
  cadrel_benchmark(NAME functions_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/functions_bench.cpp DEPS cadrel_formula)
endif()
