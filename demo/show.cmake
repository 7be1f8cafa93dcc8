# The show: catalogue, passes, scene table, start-up and frame, options and
# offline rendering (library oskav_show), and the player executable oskav.

foreach(dep oskav_gfx oskav_timing oskav_spectrum oskav_sound oskav_waveout oskav_core)
    if(NOT TARGET ${dep})
        message(STATUS "oskav: ${dep} is not there yet; the player is not built")
        return()
    endif()
endforeach()

add_library(oskav_show STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/resources.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/passes.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/scenes.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/show.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/options.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/offline.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/framewriter.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/frameflip.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/overlay.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/watch.cpp)
target_link_libraries(oskav_show PUBLIC
    oskav_gfx oskav_timing oskav_spectrum oskav_sound oskav_waveout oskav_core oskav_platform_fs
    lodepng Threads::Threads)

add_executable(oskav ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(oskav PRIVATE oskav_show)
set_target_properties(oskav PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
