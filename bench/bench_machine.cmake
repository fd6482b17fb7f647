quibel_bench(bench_machine ${CMAKE_CURRENT_SOURCE_DIR}/bench_machine.cpp)
