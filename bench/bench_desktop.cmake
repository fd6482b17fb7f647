# The desktop program's share of the host while BASIC idles: the sound pump
# (which runs the machine) and the frame presentation. Needs the host build.
if(TARGET quibel_host)
  quibel_bench(bench_desktop ${CMAKE_CURRENT_SOURCE_DIR}/bench_desktop.cpp)
  target_link_libraries(bench_desktop PRIVATE quibel_host)
endif()
