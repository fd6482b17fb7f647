quibel_fuzz(state_load ${CMAKE_CURRENT_LIST_DIR}/fuzz_state_load.cpp)
