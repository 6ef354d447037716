quendrix_add_test(vcl_filectrl_test GUI
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/FileCtrlTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileCtrlTextTest.cpp
  LIBS quendrix_vcl Qt6::Test)
