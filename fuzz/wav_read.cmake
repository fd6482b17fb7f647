quibel_fuzz(wav_read ${CMAKE_CURRENT_LIST_DIR}/fuzz_wav_read.cpp)
