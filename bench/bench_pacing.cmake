# The desktop program's main window paced in real time by its sound device:
# underruns, speed and CPU use over a given time. Needs the host build.
if(TARGET quibel_host)
  quibel_bench(bench_pacing ${CMAKE_CURRENT_SOURCE_DIR}/bench_pacing.cpp)
  target_link_libraries(bench_pacing PRIVATE quibel_host)
endif()
