quibel_fuzz(ef9345 ${CMAKE_CURRENT_LIST_DIR}/fuzz_ef9345.cpp)
