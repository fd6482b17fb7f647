quibel_fuzz(load_rom ${CMAKE_CURRENT_LIST_DIR}/fuzz_load_rom.cpp)
