# Cross-build for 64-bit Windows with Debian's mingw-w64, posix thread model
# (the win32 model has no std::thread or std::mutex). Used by
# scripts/build-windows.sh:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DOSKAV_WIN_DEPS=PREFIX ...
# OSKAV_WIN_DEPS is the prefix that holds the static Windows builds of GLFW,
# GLEW, LodePNG and GoogleTest. Tests run through Debian's Wine
# (CMAKE_CROSSCOMPILING_EMULATOR), which scripts/install-deps.sh wine
# installs; it may come after the build is configured.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

# try_compile projects read this file again; hand the prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OSKAV_WIN_DEPS)
if(NOT OSKAV_WIN_DEPS AND DEFINED ENV{OSKAV_WIN_DEPS})
    set(OSKAV_WIN_DEPS $ENV{OSKAV_WIN_DEPS})
endif()

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${OSKAV_WIN_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(OSKAV_WIN_DEPS)
    # pkg-config looks at the prefix only, never at the build machine's .pc files.
    set(ENV{PKG_CONFIG_LIBDIR} ${OSKAV_WIN_DEPS}/lib/pkgconfig)
    set(ENV{PKG_CONFIG_PATH} "")
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
    # LodePNG has no pkg-config file; it is linked by name.
    set(CMAKE_C_FLAGS_INIT "-isystem ${OSKAV_WIN_DEPS}/include")
    set(CMAKE_CXX_FLAGS_INIT "-isystem ${OSKAV_WIN_DEPS}/include")
    set(_oskav_libdir "-L${OSKAV_WIN_DEPS}/lib")
endif()

# One self-contained executable: the C and C++ runtimes and winpthreads are
# linked in, so only system DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ ${_oskav_libdir}")

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
