# The file system and process services that differ between Linux and
# Windows (platform_fs, platform_sys), one implementation file per system.
# Included from platform/ and, earlier, from core/ (which needs it first).
if(TARGET oskav_platform_fs)
    return()
endif()
if(WIN32)
    add_library(oskav_platform_fs STATIC
        ${CMAKE_CURRENT_LIST_DIR}/platform_fs_win32.cpp
        ${CMAKE_CURRENT_LIST_DIR}/platform_sys_win32.cpp)
else()
    add_library(oskav_platform_fs STATIC
        ${CMAKE_CURRENT_LIST_DIR}/platform_fs.cpp
        ${CMAKE_CURRENT_LIST_DIR}/platform_sys.cpp)
endif()
