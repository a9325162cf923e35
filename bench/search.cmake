# Search benchmark (run by hand, as root): build-bench/bench/search_bench [searches=5]
add_executable(search_bench ${CMAKE_CURRENT_LIST_DIR}/search_bench.cpp)
target_link_libraries(search_bench PRIVATE kvl_static kvl_sim)
