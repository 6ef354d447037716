target_sources(quendrix_win PRIVATE
  Shell.cpp
  ModuleUsage.cpp
  LaunchAssociation.cpp
  LaunchCommand.cpp
  LaunchModule.cpp
  LaunchProcess.cpp
)
