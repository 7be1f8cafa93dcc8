# songgen_bench: what rendering the show's music costs, stage by stage, in
# processor seconds on one core.
if(TARGET songgen_lib)
    add_executable(songgen_bench ${CMAKE_CURRENT_LIST_DIR}/songgen_bench.cpp)
    target_compile_options(songgen_bench PRIVATE -ffp-contract=off)
    target_link_libraries(songgen_bench PRIVATE songgen_lib oskav_platform_time)
    target_compile_definitions(songgen_bench PRIVATE
        SONGGEN_SCORE="${CMAKE_SOURCE_DIR}/data/music/oskav.score")
endif()
