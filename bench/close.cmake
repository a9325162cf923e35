# Closing benchmark (run by hand): one module of each model logged in, idle or
# busy, then the main window closed; how long until the window is hidden and
# the process has ended.
#   build-bench/bench/bench_close PORT [idle|busy] [rounds=1]
if(TARGET zavix_shell)
  add_executable(bench_close ${CMAKE_CURRENT_LIST_DIR}/bench_close.cpp)
  # The tests' event-pumping wait.
  target_include_directories(bench_close PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(bench_close PRIVATE zavix_shell)
endif()
