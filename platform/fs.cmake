# Working-directory change for the core file system's directory scan.
# Included from platform/ and, earlier, from core/ (which needs it first).
if(TARGET oskav_platform_fs)
    return()
endif()
add_library(oskav_platform_fs STATIC ${CMAKE_CURRENT_LIST_DIR}/platform_fs.cpp)
