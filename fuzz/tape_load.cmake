quibel_fuzz(tape_load ${CMAKE_CURRENT_LIST_DIR}/fuzz_tape_load.cpp)
