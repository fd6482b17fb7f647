quibel_fuzz(basic_tokenize ${CMAKE_CURRENT_LIST_DIR}/fuzz_basic_tokenize.cpp)
