# Recalculation benchmarks of the formula engine: whole sheets, and one
# changed input recalculated, and sheets of formulas that count their own cell.
if(TARGET cadrel_formula)
  cadrel_benchmark(NAME formula_bench
                   SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/formula_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/formula_edit_bench.cpp
                           ${CMAKE_CURRENT_SOURCE_DIR}/formula_cycle_bench.cpp
                   DEPS cadrel_formula)
endif()
