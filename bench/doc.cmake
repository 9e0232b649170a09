cadrel_benchmark(NAME doc_bench SOURCES doc_bench.cpp steady_heap.cpp DEPS cadrel_doc)
