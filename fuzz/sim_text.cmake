quibel_fuzz(sim_text ${CMAKE_CURRENT_LIST_DIR}/fuzz_sim_text.cpp)
