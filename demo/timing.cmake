# The timing script reader and the per-frame timing evaluation.
add_library(oskav_timing STATIC ${CMAKE_CURRENT_LIST_DIR}/demotiming.cpp)
target_link_libraries(oskav_timing PUBLIC oskav_core)
