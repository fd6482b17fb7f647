# Key press to sound and picture through the desktop program's sound queue,
# in a simulated timeline, and underruns over long runs. Needs the host build.
if(TARGET quibel_host)
  quibel_bench(bench_latency ${CMAKE_CURRENT_SOURCE_DIR}/bench_latency.cpp)
  target_link_libraries(bench_latency PRIVATE quibel_host)
endif()
