# Digital panels benchmark (run by hand): 32 simulated digital modules in a
# child process, their panels open in this one; CPU time per minute of
# polling and resident memory.
#   build-bench/bench/bench_digital_panels [seconds=60] [shown=all|one]
if(TARGET zavix_shell)
  add_executable(bench_digital_panels ${CMAKE_CURRENT_LIST_DIR}/bench_digital_panels.cpp)
  target_link_libraries(bench_digital_panels PRIVATE zavix_shell kvl_sim)
endif()
