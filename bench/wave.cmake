# The waveform dialogs (run by hand).
# The KVL-P7199S waveform dialog: recording at the fastest timer and playback
# at the highest speed, frames per second and the user-interface thread's CPU
# share.
#   build-bench/bench/bench_wave_view [seconds=60] [capacity-frames=1000000]
# The averaged waveform dialog (offscreen): opening a 100,000-line history CSV
# file into its database, the chart fed at 250 samples per second (CPU share
# of the user-interface thread), one replay tick at the largest rows per tick.
#   build-bench/bench/bench_wave [feed-seconds=60] [lines=100000]
# Opening history files of 1, 2 and 10 million lines in the averaged
# waveform dialog: time, lines per second, peak memory, longest pause.
#   build-bench/bench/bench_history_open [lines...]
# A history opening and a settings save beside many other files: what the
# look for a killed one's leftovers costs.
#   build-bench/bench/bench_crowded_folder [others=20000] [runs=41]
if(TARGET zavix_wave)
  add_executable(bench_wave_view ${CMAKE_CURRENT_LIST_DIR}/bench_wave_view.cpp)
  target_link_libraries(bench_wave_view PRIVATE zavix_wave kvl_sim)
  add_executable(bench_wave ${CMAKE_CURRENT_LIST_DIR}/bench_wave.cpp)
  target_link_libraries(bench_wave PRIVATE zavix_wave)
  add_executable(bench_history_open ${CMAKE_CURRENT_LIST_DIR}/bench_history_open.cpp)
  target_link_libraries(bench_history_open PRIVATE zavix_wave)
  add_executable(bench_crowded_folder ${CMAKE_CURRENT_LIST_DIR}/bench_crowded_folder.cpp)
  target_link_libraries(bench_crowded_folder PRIVATE zavix_wave)
endif()
