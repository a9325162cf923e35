# The KVL-P7199S waveform dialog (run by hand): recording at the fastest
# timer and playback at the highest speed, frames per second and the
# user-interface thread's CPU share.
#   build-bench/bench/bench_wave_view [seconds=60] [capacity-frames=1000000]
if(TARGET zavix_wave)
  add_executable(bench_wave_view ${CMAKE_CURRENT_LIST_DIR}/bench_wave_view.cpp)
  target_link_libraries(bench_wave_view PRIVATE zavix_wave kvl_sim)
endif()
