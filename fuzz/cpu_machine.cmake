quibel_fuzz(cpu_machine ${CMAKE_CURRENT_LIST_DIR}/fuzz_cpu_machine.cpp)
