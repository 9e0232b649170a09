cadrel_benchmark(NAME persist_bench SOURCES persist_bench.cpp steady_heap.cpp DEPS cadrel_app cadrel_doc)
