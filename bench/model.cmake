cadrel_benchmark(NAME model_bench SOURCES model_bench.cpp DEPS cadrel_model)
