quendrix_add_test(ui_directory_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DirectoryTest.cpp
  LIBS quendrix_test_mainwindow)
