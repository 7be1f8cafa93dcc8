#!/bin/sh
# Installs what is missing, builds the engine, the tools and the resource
# image, and plays the show. Arguments are passed to the player
# (for example: ./run.sh --windowed, or ./run.sh --capture show.mp4 to
# make a video, which works without a display).
set -eu
cd "$(dirname "$0")"

./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-2}"

if [ ! -x build/oskav ] || [ ! -f build/oskav.dat ]; then
    echo "built; the player and its image are not there yet (build/oskav, build/oskav.dat)"
    exit 0
fi

cd build

# Offline rendering needs a display only for its OpenGL context: a virtual
# one does.
for arg in "$@"; do
    case "$arg" in
    --render|--capture|--bench) exec ../scripts/with-display.sh ./oskav "$@" ;;
    --help|--version) exec ./oskav "$@" ;;
    esac
done

if [ -z "${DISPLAY:-}" ]; then
    echo "no display found (DISPLAY is not set), so the show cannot be watched here; capture it to a video instead:"
    echo "  ./run.sh --capture show.mp4    (writes build/show.mp4)"
    exit 0
fi

exec ./oskav "$@"
