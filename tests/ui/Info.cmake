# The information dialog on its own: its source with the platform, without
# the main window. Its main test runs on the design screen and on one
# smaller than the dialog, where centring stops at the top-left corner.
set(quendrix_info_source ${PROJECT_SOURCE_DIR}/ui/info/Info.cpp)
foreach(screen 800x600 320x200)
  quendrix_add_test(ui_info_test_${screen} GUI SCREEN ${screen}
    SOURCES InfoTest.cpp ${quendrix_info_source} LIBS quendrix_platform)
endforeach()
quendrix_add_test(ui_info_values_test GUI
  SOURCES InfoValuesTest.cpp ${quendrix_info_source} LIBS quendrix_platform)
quendrix_add_test(ui_info_look_test GUI
  SOURCES InfoLookTest.cpp ${quendrix_info_source} LIBS quendrix_platform)
