quendrix_add_test(vcl_listbox_test GUI SOURCES ListBoxStoreTest.cpp ListBoxTest.cpp)
