# The wave-out service: one file per device behind waveout.cpp (ALSA, silent,
# manual, web).
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET GLOBAL alsa)

add_library(oskav_waveout STATIC
    ${CMAKE_CURRENT_LIST_DIR}/waveout.cpp
    ${CMAKE_CURRENT_LIST_DIR}/waveout_alsa.cpp
    ${CMAKE_CURRENT_LIST_DIR}/waveout_silent.cpp
    ${CMAKE_CURRENT_LIST_DIR}/waveout_manual.cpp
    ${CMAKE_CURRENT_LIST_DIR}/waveout_web.cpp)
target_link_libraries(oskav_waveout PUBLIC Threads::Threads oskav_platform_time PRIVATE PkgConfig::ALSA)
