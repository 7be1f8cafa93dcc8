#!/bin/sh
# Installs what is missing, builds the engine, the tools and the resource
# image, and plays the show. Arguments are passed to the player
# (for example: ./run.sh --windowed).
set -eu
cd "$(dirname "$0")"

./scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${JOBS:-2}"

if [ ! -x build/oskav ] || [ ! -f build/oskav.dat ]; then
    echo "built; the player and its image are not there yet (build/oskav, build/oskav.dat)"
    exit 0
fi

if [ -z "${DISPLAY:-}" ]; then
    echo "no display found (DISPLAY is not set): to watch the show, capture it to a video instead:"
    echo "  (cd build && ../scripts/with-display.sh ./oskav --capture show.mp4)"
    exit 0
fi

cd build
exec ./oskav "$@"
