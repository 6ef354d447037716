# The result list control: sorted storage, its model and the view.
target_sources(quendrix_vcl PRIVATE
  ListBoxStore.h
  ListBoxStore.cpp
  ListBoxModel.h
  ListBoxModel.cpp
  TListBox.h
  TListBox.cpp
)
