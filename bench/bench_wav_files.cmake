# Large WAV recordings through their files: decoding crafted recordings of
# 10, 40 and 160 MB (the time per megabyte stays the same: linear time) and
# exporting a 2 MB tape, with the memory each takes.
quibel_bench(bench_wav_files ${CMAKE_CURRENT_SOURCE_DIR}/bench_wav_files.cpp)
