quendrix_add_test(ui_setup_panel_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SetupPanelTest.cpp
  LIBS quendrix_test_mainwindow)
