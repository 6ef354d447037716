quendrix_add_test(search_marked_size_test GUI
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/MarkedSizeTest.cpp
  LIBS quendrix_test_mainwindow)
