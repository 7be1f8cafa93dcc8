# The monotonic clock, for the engine and the tools alike.
if(WIN32)
    add_library(oskav_platform_time STATIC ${CMAKE_CURRENT_LIST_DIR}/platform_time_win32.cpp)
    # timeBeginPeriod, for fine sleeps.
    target_link_libraries(oskav_platform_time PUBLIC winmm)
else()
    add_library(oskav_platform_time STATIC ${CMAKE_CURRENT_LIST_DIR}/platform_time.cpp)
endif()
