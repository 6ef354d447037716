target_sources(quendrix_vcl PRIVATE ExtCtrls.cpp)
