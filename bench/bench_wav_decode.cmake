# Decoding crafted WAV recordings of 10, 40 and 160 MB from their files: the
# time per megabyte stays the same (linear time) and the memory the decoding
# takes stays small whatever the size.
quibel_bench(bench_wav_decode ${CMAKE_CURRENT_SOURCE_DIR}/bench_wav_decode.cpp)
