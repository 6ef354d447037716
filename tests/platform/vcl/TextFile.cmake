quendrix_add_test(vcl_textfile_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TextFileCodecTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextFileReadTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextFileSaveTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/TextFilePermissionTest.cpp
  LIBS quendrix_vcl)
