quibel_fuzz(settings_load ${CMAKE_CURRENT_LIST_DIR}/fuzz_settings_load.cpp)
