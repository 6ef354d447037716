# Text files: the Windows-1252 codec, the line reader, the memo loader and saving.
target_sources(quendrix_vcl PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/AnsiCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFileHost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFileLines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFileMemo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TextFileSave.cpp
)
