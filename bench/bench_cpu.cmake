# Z80 core speed on ZEXDOC's instruction stream, one instruction per call and
# in steps as the scheduler runs it; side by side with libz80ex when it is
# installed.
quibel_bench(bench_cpu ${CMAKE_CURRENT_SOURCE_DIR}/bench_cpu.cpp)
find_library(QUIBEL_Z80EX_LIBRARY z80ex)
find_path(QUIBEL_Z80EX_INCLUDE z80ex/z80ex.h)
if(QUIBEL_Z80EX_LIBRARY AND QUIBEL_Z80EX_INCLUDE)
  target_include_directories(bench_cpu PRIVATE ${QUIBEL_Z80EX_INCLUDE})
  target_link_libraries(bench_cpu PRIVATE ${QUIBEL_Z80EX_LIBRARY})
  target_compile_definitions(bench_cpu PRIVATE QUIBEL_HAVE_Z80EX=1)
else()
  message(STATUS "libz80ex not found: bench_cpu runs without the comparison")
endif()
