# The test viewer: a program that records how it was started.
add_executable(win_shell_test_viewer ${PROJECT_SOURCE_DIR}/tests/support/RecordingViewer.cpp)

set(_shell_fixture_defs
  QX_TEST_VIEWER="$<TARGET_FILE:win_shell_test_viewer>"
  QX_SHELL_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")

# Exec lines, starting programs, usage count: on host paths.
quendrix_add_test(win_shell_command_test
  SOURCES ShellCommandTest.cpp ShellUsageTest.cpp ShellSupport.cpp
  LIBS quendrix_win)
add_dependencies(win_shell_command_test win_shell_test_viewer)
target_compile_definitions(win_shell_command_test PRIVATE ${_shell_fixture_defs})

# The services themselves, on DOS paths.
quendrix_add_test(win_shell_test
  SOURCES ShellTest.cpp ShellSupport.cpp
  LIBS quendrix_win)
add_dependencies(win_shell_test win_shell_test_viewer)
target_compile_definitions(win_shell_test PRIVATE ${_shell_fixture_defs})
