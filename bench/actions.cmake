cadrel_benchmark(NAME actions_bench SOURCES actions_bench.cpp DEPS cadrel_actions)
