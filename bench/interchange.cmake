# Import and export of spreadsheet files at the sizes the limits allow.
if(TARGET cadrel_interchange)
  cadrel_benchmark(NAME interchange_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/interchange_bench.cpp DEPS cadrel_interchange)
endif()
