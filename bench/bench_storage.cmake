# Storage peripherals: SD card block reads over the bit-banged port, tape
# trap reads, the recordings list of a long tape, snapshot images.
quibel_bench(bench_storage ${CMAKE_CURRENT_SOURCE_DIR}/bench_storage.cpp)
