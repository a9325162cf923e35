# The program with 64 modules: time from "连接设备" to the node, resident
# memory (run by hand): build-bench/bench/link_bench [modules=64]
if(TARGET zavix_shell)
  find_package(Qt6 REQUIRED COMPONENTS Widgets)
  add_executable(link_bench ${CMAKE_CURRENT_LIST_DIR}/link_bench.cpp)
  target_link_libraries(link_bench PRIVATE zavix_shell kvl_sim Qt6::Widgets)
endif()
