# Extras of app_tests: a stand-in control file "Lumo.OCX" and the paths the
# registration tests need.
if(TARGET app_tests)
  add_library(lumo_test_ocx MODULE ${CMAKE_CURRENT_LIST_DIR}/lumo_ocx.c)
  set_target_properties(lumo_test_ocx PROPERTIES PREFIX "" OUTPUT_NAME "Lumo" SUFFIX ".OCX"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/lumo)
  add_dependencies(app_tests lumo_test_ocx)
  if(TARGET Zavix)
    add_dependencies(app_tests Zavix)
    target_compile_definitions(app_tests PRIVATE ZAVIX_EXE="$<TARGET_FILE:Zavix>")
  endif()
  # What Qt's file dialog shows of a date and a folder, as the program starts.
  add_executable(locale_probe ${CMAKE_CURRENT_LIST_DIR}/locale_probe.cpp)
  target_link_libraries(locale_probe PRIVATE zavix_platform Qt6::Widgets)
  add_dependencies(app_tests locale_probe)
  target_compile_definitions(app_tests PRIVATE
    LOCALE_PROBE="$<TARGET_FILE:locale_probe>"
    LUMO_TEST_DIR="${CMAKE_CURRENT_BINARY_DIR}/lumo"
    LUMO_NO_EXPORT_LIB="$<TARGET_FILE:KVLP7000S_64>")
endif()
# The main window opens at its initial size on a screen that has room for it
# (the tests' screen), and over the whole screen where it has not: the tests
# named *1366x768* and the window's own place run once more on such a screen.
if(TARGET app_tests)
  target_compile_definitions(app_tests PRIVATE ZAVIX_TEST_SCREEN="1920x1080")
  zavix_qtest_on_1366x768(app_tests ":*OpensWhollyOnItsScreen*")
endif()
