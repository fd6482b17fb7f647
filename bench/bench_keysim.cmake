quibel_bench(bench_keysim ${CMAKE_CURRENT_SOURCE_DIR}/bench_keysim.cpp)
