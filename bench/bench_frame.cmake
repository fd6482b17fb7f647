quibel_bench(bench_frame ${CMAKE_CURRENT_SOURCE_DIR}/bench_frame.cpp)
