target_sources(quendrix_components PRIVATE DSLabel.cpp)
