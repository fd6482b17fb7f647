quibel_fuzz(snapshot_read ${CMAKE_CURRENT_LIST_DIR}/fuzz_snapshot_read.cpp)
