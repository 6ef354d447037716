# Button, drive and folder pictures and the program icon from the resources.
target_sources(quendrix_vcl PRIVATE ${CMAKE_CURRENT_LIST_DIR}/Glyph.cpp)
