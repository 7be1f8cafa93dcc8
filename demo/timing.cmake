# The timing script reader and the per-frame timing evaluation.
add_library(oskav_timing STATIC ${CMAKE_CURRENT_LIST_DIR}/demotiming.cpp ${CMAKE_CURRENT_LIST_DIR}/showclock.cpp)
target_link_libraries(oskav_timing PUBLIC oskav_core)
