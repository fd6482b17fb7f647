quibel_fuzz(sd_port ${CMAKE_CURRENT_LIST_DIR}/fuzz_sd_port.cpp)
