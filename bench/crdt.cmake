cadrel_benchmark(NAME crdt_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/crdt_bench.cpp ${CMAKE_CURRENT_SOURCE_DIR}/steady_heap.cpp DEPS crdt)
