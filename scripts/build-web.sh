#!/bin/sh
# Builds the show for web browsers into build-web/site/: index.html,
# page.js, worklet.js (the sound's audio thread), oskav.js, oskav.wasm,
# oskav.data (the show's files) and oskav.opus (the music, which the browser
# decodes): the folder to serve, with nothing else in it. The rest of
# build-web/ is the build's own (deps/ sources, obj/ the compiler's output,
# stage/ the page's data, node/ the test driver, check/ the frame check's
# frames, webpics.log). Installs what it needs from Debian (emscripten,
# LodePNG's source) and builds the show's data with the Linux build in
# build/ first.
# Idempotent: a second run rebuilds only what changed.
#
# Environment: JOBS (default 2) parallel jobs; OPUS_BITRATE (default 128k).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
OUT="$ROOT/build-web"
SITE="$OUT/site"
DEPS="$OUT/deps"
JOBS=${JOBS:-2}
OPUS_BITRATE=${OPUS_BITRATE:-128k}

./scripts/install-deps.sh web
mkdir -p "$OUT" "$SITE" "$DEPS"

# LodePNG for the web: Debian ships it only as a shared library, so compile
# its source, fetched as Debian's source package.
LODEPNG_DIR=$(find "$DEPS" -maxdepth 2 -name lodepng.cpp -printf '%h\n' 2>/dev/null | head -n 1)
if [ -z "$LODEPNG_DIR" ]; then
    ./scripts/install-deps.sh sources
    (cd "$DEPS" && apt-get source lodepng >/dev/null 2>&1) || {
        echo "build-web: cannot fetch LodePNG's source package (apt-get source lodepng)" >&2
        exit 1
    }
    LODEPNG_DIR=$(find "$DEPS" -maxdepth 2 -name lodepng.cpp -printf '%h\n' | head -n 1)
fi

# libdeflate likewise: the PNG reader's inflate.
LIBDEFLATE_DIR=$(find "$DEPS" -maxdepth 2 -name libdeflate.h -printf '%h\n' 2>/dev/null | head -n 1)
if [ -z "$LIBDEFLATE_DIR" ]; then
    ./scripts/install-deps.sh sources
    (cd "$DEPS" && apt-get source libdeflate >/dev/null 2>&1) || {
        echo "build-web: cannot fetch libdeflate's source package (apt-get source libdeflate)" >&2
        exit 1
    }
    LIBDEFLATE_DIR=$(find "$DEPS" -maxdepth 2 -name libdeflate.h -printf '%h\n' | head -n 1)
fi

# The show's data and the picture tool, from the Linux build.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS" --target oskav_image webpics framecompare
STAGE="$ROOT/build/data/stage"

# The page's files: everything of the stage but the music, with the
# border-clamped pictures given transparent edges (WebGL has no
# clamp-to-border), and the music as Ogg/Opus.
WEBSTAGE="$OUT/stage"
mkdir -p "$WEBSTAGE"
for f in "$STAGE"/*; do
    name=$(basename "$f")
    [ "$name" = oskav.wav ] && continue
    [ "$WEBSTAGE/$name" -nt "$f" ] || cp "$f" "$WEBSTAGE/$name"
done
"$ROOT/build/tools/webpics/webpics" "$STAGE" "$WEBSTAGE" >"$OUT/webpics.log"
if [ ! -f "$SITE/oskav.opus" ] || [ "$STAGE/oskav.wav" -nt "$SITE/oskav.opus" ]; then
    ffmpeg -hide_banner -loglevel error -y -i "$STAGE/oskav.wav" -c:a libopus -b:a "$OPUS_BITRATE" \
        "$SITE/oskav.opus"
fi

# The player, with Debian's Emscripten (its tools need Debian's node modules).
export NODE_PATH=/usr/share/nodejs
emcmake cmake -S web -B "$OUT/obj" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DLODEPNG_DIR="$LODEPNG_DIR" -DLIBDEFLATE_DIR="$LIBDEFLATE_DIR" -DOSKAV_WEB_DATA="$WEBSTAGE" >/dev/null
# The preloaded folder is read at link time: link again when it changed.
if [ -n "$(find "$WEBSTAGE" -newer "$OUT/obj/oskav.data" 2>/dev/null | head -n 1)" ]; then
    rm -f "$OUT/obj/oskav.js"
fi
cmake --build "$OUT/obj" -j "$JOBS"
for f in oskav.js oskav.wasm oskav.data; do cp "$OUT/obj/$f" "$SITE/$f"; done
cp web/index.html web/page.js web/worklet.js "$SITE/"

# The page's sound check (scripts/web/audio-check.sh) drives Chromium with
# puppeteer-core, from the npm registry.
PUPPETEER_VERSION=26.2.0
if [ "$(cat "$OUT/node/node_modules/puppeteer-core/.oskav-version" 2>/dev/null)" != "$PUPPETEER_VERSION" ]; then
    npm install --prefix "$OUT/node" --no-audit --no-fund --loglevel=error \
        "puppeteer-core@$PUPPETEER_VERSION" >/dev/null
    echo "$PUPPETEER_VERSION" >"$OUT/node/node_modules/puppeteer-core/.oskav-version"
fi

# What a server sends, compressed as servers do (gzip).
total=0
for f in index.html page.js worklet.js oskav.js oskav.wasm oskav.data oskav.opus; do
    raw=$(stat -c %s "$SITE/$f")
    packed=$(gzip -9 -c "$SITE/$f" | wc -c)
    total=$((total + packed))
    printf 'build-web: %-11s %9d bytes, %9d gzipped\n' "$f" "$raw" "$packed"
done
printf 'build-web: served compressed %d bytes (%.1f MB)\n' "$total" "$(echo "$total / 1000000" | bc -l)"
