target_sources(quendrix_vcl PRIVATE FormatText.cpp)
