# Recalculation benchmarks of the formula engine.
if(TARGET cadrel_formula)
  cadrel_benchmark(NAME formula_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/formula_bench.cpp DEPS cadrel_formula)
endif()
