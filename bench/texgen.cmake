# Figures of the picture generator (printed, never run as a test):
#   ninja bench_texgen   draw and PNG time of every picture on one thread,
#                        then the whole set on two, into a scratch folder
if(NOT TARGET texgen)
    return()
endif()

set(bench_texgen_dir ${CMAKE_BINARY_DIR}/bench/texgen)
add_custom_target(bench_texgen
    COMMAND ${CMAKE_COMMAND} -E make_directory ${bench_texgen_dir}
    COMMAND texgen -j 1 --times ${bench_texgen_dir}
    COMMAND texgen -j 2 --times ${bench_texgen_dir}
    DEPENDS texgen
    USES_TERMINAL
    VERBATIM)
