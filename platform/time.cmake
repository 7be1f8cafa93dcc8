# The monotonic clock, for the engine and the tools alike.
add_library(oskav_platform_time STATIC ${CMAKE_CURRENT_LIST_DIR}/platform_time.cpp)
