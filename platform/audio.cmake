# The wave-out service: one file per device behind waveout.cpp (silent,
# manual, web, and the system's own sound service: ALSA on Linux, winmm's
# wave-out on Windows).
add_library(oskav_waveout STATIC
    ${CMAKE_CURRENT_LIST_DIR}/waveout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/waveout_silent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/waveout_manual.cpp
    ${CMAKE_CURRENT_LIST_DIR}/waveout_web.cpp)
if(WIN32)
    target_sources(oskav_waveout PRIVATE ${CMAKE_CURRENT_LIST_DIR}/waveout_winmm.cpp)
    target_link_libraries(oskav_waveout PUBLIC Threads::Threads oskav_platform_time PRIVATE winmm)
else()
    pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET GLOBAL alsa)
    target_sources(oskav_waveout PRIVATE ${CMAKE_CURRENT_LIST_DIR}/waveout_alsa.cpp)
    target_link_libraries(oskav_waveout PUBLIC Threads::Threads oskav_platform_time PRIVATE PkgConfig::ALSA)
endif()
