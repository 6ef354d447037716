quendrix_add_test(vcl_glyph_test GUI SOURCES ${CMAKE_CURRENT_LIST_DIR}/GlyphTest.cpp)
