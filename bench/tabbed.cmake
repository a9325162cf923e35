# Tabbed analog panels benchmark (run by hand): a KVL-P7174S panel at 4 ms
# (cycles per second, cycle period), eight KVL-P7178S panels at 50 ms with
# their lists shown and CSV saving on (CPU share, resident memory).
#   build-bench/bench/bench_tabbed_panels [pacing|eight] [seconds=60]
if(TARGET zavix_shell)
  add_executable(bench_tabbed_panels ${CMAKE_CURRENT_LIST_DIR}/bench_tabbed_panels.cpp)
  target_link_libraries(bench_tabbed_panels PRIVATE zavix_shell kvl_sim)
endif()
