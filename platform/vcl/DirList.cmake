# Drive box and directory list.
target_sources(quendrix_vcl PRIVATE
  FileCtrl.cpp
  FileCtrlText.cpp
)
