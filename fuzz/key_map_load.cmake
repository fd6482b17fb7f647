quibel_fuzz(key_map_load ${CMAKE_CURRENT_LIST_DIR}/fuzz_key_map_load.cpp)
