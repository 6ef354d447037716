target_sources(quendrix_win PRIVATE
  Kernel.cpp
  IniFile.cpp
  Regional.cpp
  WinHelp.cpp
)
