# Figures of the player, on the show's own image (they print numbers and are
# never run as tests; each needs a display and starts a virtual one when
# there is none):
#   ninja bench_frames    frame time per event against the floor of trivial
#                         passes, and the start-up times (oskav --bench)
#   ninja bench_offline   speed of --bench, --render and --capture over one range
# OSKAV_BENCH_RANGE in the environment replaces the range and rate
# (default "--fps 10" for bench_frames, "--fps 30 --to 2" for bench_offline).
if(NOT TARGET oskav)
    return()
endif()

set(OSKAV_BENCH_IMAGE ${CMAKE_BINARY_DIR}/oskav.dat CACHE FILEPATH "image the player benchmarks run on")
set(bench_player_depends oskav)
if(TARGET oskav_image)
    list(APPEND bench_player_depends oskav_image)
endif()

foreach(what frames offline)
    add_custom_target(bench_${what}
        COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-display.sh
                sh ${CMAKE_CURRENT_SOURCE_DIR}/player_bench.sh ${what} $<TARGET_FILE:oskav> ${OSKAV_BENCH_IMAGE}
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        DEPENDS ${bench_player_depends}
        USES_TERMINAL
        VERBATIM)
endforeach()
