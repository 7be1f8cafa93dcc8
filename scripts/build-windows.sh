#!/bin/sh
# Cross-builds the show for 64-bit Windows and writes:
#   build-win/oskav.exe              the player (static: imports system DLLs only)
#   build-win/oskavelde.exe          the single-file show (player + image)
#   build-win/oskavelde-win64.zip    the single-file show and README.txt
#
# Installs what it needs from Debian by package name (mingw-w64 with posix
# threads, dpkg-dev, zip), builds GLFW, GLEW, LodePNG, libdeflate and GoogleTest static
# from Debian's own source packages (kept in build-win/deps, built once), and
# takes the image and the packer from the Linux build in build/ (the image
# is the same on both systems; its generators run on Linux only).
#
# Environment: JOBS (default 2). Safe to run again: only what changed is
# rebuilt. With --tests also builds the engine's tests that run on Windows.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${JOBS:-2}
OUT="$ROOT/build-win"
DEPS="$OUT/deps"
PREFIX="$DEPS/prefix"
WITH_TESTS=0
[ "${1:-}" = "--tests" ] && WITH_TESTS=1

# The versions Debian ships; the prefix is rebuilt when they change.
GLFW_SRC=glfw3=3.3.8-1
GLEW_SRC=glew=2.2.0-4
LODEPNG_SRC=lodepng=0.0~git20220618.b4ed2cd-3
GTEST_SRC=googletest=1.12.1-0.2
DEFLATE_SRC=libdeflate=1.14-1
DEPS_STAMP="$GLFW_SRC $GLEW_SRC $LODEPNG_SRC $GTEST_SRC $DEFLATE_SRC static-2"

./scripts/install-deps.sh
./scripts/install-deps.sh windows

CROSS=x86_64-w64-mingw32
CC="$CROSS-gcc-posix"
CXX="$CROSS-g++-posix"
TOOLCHAIN="$ROOT/cmake/mingw-w64-x86_64.cmake"

# ---------------------------------------------------------------- dependencies

fetch_sources() {
    ./scripts/install-deps.sh sources
    rm -rf "$DEPS/src"
    mkdir -p "$DEPS/src"
    # apt's download user must be able to write here.
    chmod 777 "$DEPS/src"
    (cd "$DEPS/src" && apt-get source -qq "$GLFW_SRC" "$GLEW_SRC" "$LODEPNG_SRC" "$GTEST_SRC" "$DEFLATE_SRC" \
        >"$DEPS/src/apt-source.log" 2>&1) || {
        cat "$DEPS/src/apt-source.log" >&2
        echo "build-windows.sh: apt-get source failed" >&2
        exit 1
    }
}

cmake_dep() {
    name=$1
    src=$2
    shift 2
    cmake -S "$src" -B "$DEPS/build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_INSTALL_PREFIX="$PREFIX" \
        -DBUILD_SHARED_LIBS=OFF "$@" >"$DEPS/build/$name.log" 2>&1
    cmake --build "$DEPS/build/$name" -j "$JOBS" >>"$DEPS/build/$name.log" 2>&1
    cmake --install "$DEPS/build/$name" >>"$DEPS/build/$name.log" 2>&1
}

build_deps() {
    t0=$(date +%s)
    fetch_sources
    rm -rf "$PREFIX" "$DEPS/build"
    mkdir -p "$PREFIX/lib/pkgconfig" "$PREFIX/include" "$DEPS/build"

    cmake_dep glfw "$DEPS/src"/glfw3-3.3.8 -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF \
        -DGLFW_BUILD_DOCS=OFF
    cmake_dep glew "$DEPS/src"/glew-2.2.0/build/cmake -DBUILD_UTILS=OFF
    cmake_dep googletest "$DEPS/src"/googletest-1.12.1 -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
        -Dgtest_disable_pthreads=ON
    # LodePNG is one file, compiled as C++ as Debian does.
    lode=$(echo "$DEPS/src"/lodepng-0.0*/)
    "$CXX" -O2 -c "$lode/lodepng.cpp" -o "$DEPS/build/lodepng.o"
    "$CROSS-ar" rcs "$PREFIX/lib/liblodepng.a" "$DEPS/build/lodepng.o"
    cp "$lode/lodepng.h" "$PREFIX/include/"
    # libdeflate (the PNG writer's and reader's deflate) is a folder of C
    # files; the x86 ones pick the processor's fast paths at run time.
    deflate="$DEPS/src/libdeflate-1.14"
    mkdir -p "$DEPS/build/deflate"
    for c in "$deflate"/lib/*.c "$deflate"/lib/x86/*.c; do
        "$CC" -O2 -I"$deflate" -c "$c" -o "$DEPS/build/deflate/$(basename "$(dirname "$c")")_$(basename "$c" .c).o"
    done
    "$CROSS-ar" rcs "$PREFIX/lib/libdeflate.a" "$DEPS/build/deflate"/*.o
    cp "$deflate/libdeflate.h" "$PREFIX/include/"

    # Static use on Windows: GLEW_STATIC and the system libraries each one
    # needs go straight into Cflags and Libs (no --static needed), and GLEW's
    # file does not ask for GLU.
    cat >"$PREFIX/lib/pkgconfig/glfw3.pc" <<EOF
prefix=$PREFIX
Name: GLFW
Description: GLFW 3.3.8, static, for Windows
Version: 3.3.8
Libs: -L\${prefix}/lib -lglfw3 -lgdi32
Cflags: -I\${prefix}/include
EOF
    cat >"$PREFIX/lib/pkgconfig/glew.pc" <<EOF
prefix=$PREFIX
Name: glew
Description: GLEW 2.2.0, static, for Windows
Version: 2.2.0
Libs: -L\${prefix}/lib -lglew32 -lopengl32
Cflags: -I\${prefix}/include -DGLEW_STATIC
EOF
    cat >"$PREFIX/lib/pkgconfig/libdeflate.pc" <<EOF
prefix=$PREFIX
Name: libdeflate
Description: libdeflate 1.14, static, for Windows
Version: 1.14
Libs: -L\${prefix}/lib -ldeflate
Cflags: -I\${prefix}/include
EOF
    echo "$DEPS_STAMP" >"$DEPS/stamp"
    echo "build-windows.sh: dependencies built in $(($(date +%s) - t0)) s"
}

if [ "$(cat "$DEPS/stamp" 2>/dev/null)" != "$DEPS_STAMP" ]; then
    build_deps
fi

# ---------------------------------------------------------------- the image (Linux build)

t0=$(date +%s)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS" --target oskav_image corepack >/dev/null

# ---------------------------------------------------------------- the player

cmake -S . -B "$OUT" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
    -DOSKAV_WIN_DEPS="$PREFIX" -DOSKAV_BUILD_DATA=OFF -DOSKAV_BUILD_TESTS=$([ $WITH_TESTS = 1 ] && echo ON || echo OFF) \
    >/dev/null
if [ $WITH_TESTS = 1 ]; then
    cmake --build "$OUT" -j "$JOBS"
else
    cmake --build "$OUT" -j "$JOBS" --target oskav
fi

# ---------------------------------------------------------------- the single-file show

build/tools/corepack/corepack append "$OUT/oskav.exe" build/oskav.dat "$OUT/oskavelde.exe"
rm -rf "$OUT/zip"
mkdir -p "$OUT/zip"
cp "$OUT/oskavelde.exe" "$OUT/zip/"
cp scripts/windows-readme.txt "$OUT/zip/README.txt"
# Windows editors want CR LF.
sed -i 's/$/\r/' "$OUT/zip/README.txt"
rm -f "$OUT/oskavelde-win64.zip"
(cd "$OUT/zip" && zip -q -X -9 "$OUT/oskavelde-win64.zip" oskavelde.exe README.txt)
echo "build-windows.sh: $OUT/oskav.exe, $OUT/oskavelde.exe and $OUT/oskavelde-win64.zip" \
    "($(($(date +%s) - t0)) s after the dependencies)"
