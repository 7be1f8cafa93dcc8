# sound_bench: the mixer's throughput as a multiple of real time and the
# spectrum update's cost per frame.
if(TARGET oskav_sound AND TARGET oskav_spectrum)
    add_executable(sound_bench ${CMAKE_CURRENT_LIST_DIR}/sound_bench.cpp)
    target_link_libraries(sound_bench PRIVATE oskav_sound oskav_spectrum)
endif()
