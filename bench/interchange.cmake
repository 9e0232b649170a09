# Import and export of spreadsheet files at the sizes the limits allow, and
# the whole program importing a workbook of lookups, and the same import in
# process, stage by stage.
if(TARGET cadrel_interchange)
  cadrel_benchmark(NAME interchange_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/interchange_bench.cpp DEPS cadrel_interchange)
  if(TARGET cadrel_app)
    target_link_libraries(interchange_bench PRIVATE cadrel_app)
    target_compile_definitions(interchange_bench PRIVATE CADREL_APP_LINKED)
  endif()
  if(TARGET cadrel)
    target_compile_definitions(interchange_bench PRIVATE CADREL_BINARY="$<TARGET_FILE:cadrel>")
    add_dependencies(interchange_bench cadrel)
  endif()
endif()
