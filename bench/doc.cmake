cadrel_benchmark(NAME doc_bench SOURCES doc_bench.cpp DEPS cadrel_doc)
