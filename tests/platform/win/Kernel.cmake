quendrix_add_test(win_kernel_test SOURCES KernelTest.cpp LIBS quendrix_win)
quendrix_add_test(win_regional_test SOURCES RegionalTest.cpp LIBS quendrix_win)
quendrix_add_test(win_winhelp_test GUI SOURCES WinHelpTest.cpp LIBS quendrix_win)
target_compile_definitions(win_winhelp_test PRIVATE QUENDRIX_TEST_SOURCE_DATADIR="${PROJECT_SOURCE_DIR}/resources")
