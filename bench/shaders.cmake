# Cost of each shader file as one full-screen 1920x1080 pass on this
# machine's renderer, against a one-texture-read pass (prints figures; never
# run as a test). Needs a display:
#   ninja bench_shaders && scripts/with-display.sh build/bench/shader_bench
pkg_check_modules(OSKAV_SHADERBENCH_GLFW IMPORTED_TARGET glfw3)
pkg_check_modules(OSKAV_SHADERBENCH_GLEW IMPORTED_TARGET glew)
if(NOT OSKAV_SHADERBENCH_GLFW_FOUND OR NOT OSKAV_SHADERBENCH_GLEW_FOUND)
    return()
endif()
add_executable(shader_bench ${CMAKE_CURRENT_LIST_DIR}/shader_bench.cpp)
target_link_libraries(shader_bench PRIVATE oskav_gfx oskav_platform_time PkgConfig::OSKAV_SHADERBENCH_GLFW PkgConfig::OSKAV_SHADERBENCH_GLEW)
target_compile_definitions(shader_bench PRIVATE OSKAV_SHADER_DIR="${CMAKE_SOURCE_DIR}/data/shaders")
add_custom_target(bench_shaders DEPENDS shader_bench)
