#!/bin/sh
# Renders frames of the web build (build-web/site/, from
# scripts/build-web.sh) in headless Chromium through the page's offline
# mode, which runs the desktop's --render: OUTDIR/frame_NNNNNN.png for
# FROM <= t < TO at FPS frames per second and OUTDIR/audio.wav, on the
# manual audio device with the show's own WAV, so that a frame can be
# compared with the Linux build's. --overlay draws the author's overlay over
# the frames, as the desktop's --overlay does.
#
#   scripts/web-render.sh OUTDIR --from S --to S --fps N [--overlay] [--timeout SECONDS]
#
# The browser runs under a time limit (default 300 s) and is ended by its
# process id. Fails (status 1) when the page reports a failure, when the
# time runs out, when the page asked the server for a file the site does
# not have, or when the browser's console shows a WebGL error or a shader
# that did not compile, link or validate; the console is kept in
# OUTDIR/console.log. Prints the renderer's closing line.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
usage() {
    echo "usage: scripts/web-render.sh OUTDIR --from S --to S --fps N [--overlay] [--timeout SECONDS]" >&2
    exit 2
}
[ $# -ge 1 ] || usage
OUTDIR=$1
shift
FROM=0 TO="" FPS=60 TIMEOUT=300 OVERLAY=0
while [ $# -gt 0 ]; do
    if [ "$1" = --overlay ]; then
        OVERLAY=1
        shift
        continue
    fi
    [ $# -ge 2 ] || usage
    case "$1" in
    --from) FROM=$2 ;;
    --to) TO=$2 ;;
    --fps) FPS=$2 ;;
    --timeout) TIMEOUT=$2 ;;
    *) usage ;;
    esac
    shift 2
done
[ -n "$TO" ] || usage
WEB="$ROOT/build-web/site"
MUSIC="$ROOT/build/data/stage/oskav.wav"
for f in "$WEB/index.html" "$WEB/oskav.wasm" "$MUSIC"; do
    [ -f "$f" ] || { echo "web-render: $f is missing (run scripts/build-web.sh)" >&2; exit 1; }
done
BROWSER=$(command -v chromium || command -v chromium-browser || true)
[ -n "$BROWSER" ] || { echo "web-render: chromium is not installed (apt-get install chromium)" >&2; exit 1; }

mkdir -p "$OUTDIR"
OUTDIR=$(cd "$OUTDIR" && pwd)
TMP=$(mktemp -d)
SERVER_PID="" BROWSER_PID=""
cleanup() {
    [ -n "$BROWSER_PID" ] && kill -- "-$BROWSER_PID" 2>/dev/null || true
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
    rm -rf "$TMP"
}
trap cleanup EXIT INT TERM

python3 "$ROOT/scripts/web/serve.py" --root "$WEB" --out "$OUTDIR" --music "$MUSIC" \
    --port-file "$TMP/port" &
SERVER_PID=$!
for _ in $(seq 100); do [ -s "$TMP/port" ] && break; sleep 0.1; done
[ -s "$TMP/port" ] || { echo "web-render: the local server did not start" >&2; exit 1; }
URL="http://127.0.0.1:$(cat "$TMP/port")/index.html?render=1&from=$FROM&to=$TO&fps=$FPS&overlay=$OVERLAY&music=/music.wav"

# WebGL in headless Chromium needs ANGLE on SwiftShader; the browser gets its
# own process group so that ending it ends its helpers too.
setsid "$BROWSER" --headless --no-sandbox --use-angle=swiftshader --enable-unsafe-swiftshader \
    --autoplay-policy=no-user-gesture-required --enable-logging=stderr --v=0 \
    --no-first-run --disable-gpu-sandbox --user-data-dir="$TMP/profile" --window-size=1920,1080 \
    "$URL" >"$OUTDIR/console.log" 2>&1 &
BROWSER_PID=$!

status=0
waited=0
while kill -0 "$SERVER_PID" 2>/dev/null; do
    if [ "$waited" -ge "$TIMEOUT" ]; then
        echo "web-render: no answer from the page within $TIMEOUT s" >&2
        status=1
        break
    fi
    sleep 1
    waited=$((waited + 1))
done
if [ "$status" = 0 ]; then
    wait "$SERVER_PID" || status=$?
    SERVER_PID=""
fi
kill -- "-$BROWSER_PID" 2>/dev/null || true
wait "$BROWSER_PID" 2>/dev/null || true
BROWSER_PID=""

grep -o 'rendered frames [^"]*' "$OUTDIR/console.log" || true
ERRORS=':CONSOLE.*(compiler error|link error|Error validating|GL error|Uncaught|cannot )|WebGL: |GL_INVALID'
if grep -Eq "$ERRORS" "$OUTDIR/console.log"; then
    grep -E "$ERRORS" "$OUTDIR/console.log" | head -n 20 >&2
    echo "web-render: the browser's console reports errors (see $OUTDIR/console.log)" >&2
    status=1
fi
[ "$status" = 0 ] || echo "web-render: failed (status $status)" >&2
exit "$status"
