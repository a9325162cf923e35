# CSV logging bar and list pages benchmark (run by hand): time per CSV line
# and per list row, and the user-interface thread's CPU share at 250 lines
# and rows per second.
#   build-bench/bench/bench_analog_lists [seconds=10] [lines=20000]
if(TARGET zavix_panels)
  add_executable(bench_analog_lists ${CMAKE_CURRENT_LIST_DIR}/bench_analog_lists.cpp)
  target_link_libraries(bench_analog_lists PRIVATE zavix_panels)
endif()
