# Tape conversions: decoding a 10-minute 44.1 kHz WAV recording, exporting
# a K7 image as WAV, crunching a BASIC listing.
quibel_bench(bench_tape ${CMAKE_CURRENT_SOURCE_DIR}/bench_tape.cpp)
