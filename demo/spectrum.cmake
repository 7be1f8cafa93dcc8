# The spectrum bands: Goertzel measurements of the last mixing pass.
add_library(oskav_spectrum STATIC ${CMAKE_CURRENT_LIST_DIR}/spectrum.cpp)
target_link_libraries(oskav_spectrum PUBLIC oskav_sound)
