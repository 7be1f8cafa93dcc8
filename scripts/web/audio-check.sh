#!/bin/sh
# The web stage's sound check: the web build (build-web/) plays in headless
# Chromium with every frame made slow, and scripts/web/audio-check.js counts
# the silence the output played for want of sound, and checks that a jump
# and a pause are heard and followed by the clock at once; Escape then
# stops it and the card says so. Prints the figures; fails (status 1) when
# a check fails, 77 when build-web/ is not there (scripts/build-web.sh
# makes it).
#
#   scripts/web/audio-check.sh [--slow MS] [--seconds S] [--audio worklet|script]
#                              [--max-dropout PERCENT] [--timeout SECONDS]
#
# slow (default 300) is added to every frame, seconds (default 25) of play
# are counted, at most max-dropout (default 0.5) percent of them silent;
# audio=script measures the page's ScriptProcessor instead of the worklet.
set -eu
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
WEB="$ROOT/build-web"
SITE="$WEB/site"
SLOW=300 SECONDS_=25 AUDIO=worklet MAX=0.5 TIMEOUT=300
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || { echo "audio-check: $1 needs a value" >&2; exit 2; }
    case "$1" in
    --slow) SLOW=$2 ;;
    --seconds) SECONDS_=$2 ;;
    --audio) AUDIO=$2 ;;
    --max-dropout) MAX=$2 ;;
    --timeout) TIMEOUT=$2 ;;
    *) echo "audio-check: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
for f in "$SITE/index.html" "$SITE/worklet.js" "$SITE/oskav.wasm" "$WEB/node/node_modules/puppeteer-core/package.json"; do
    [ -f "$f" ] || { echo "audio-check: $f is missing (run scripts/build-web.sh)" >&2; exit 77; }
done

TMP=$(mktemp -d)
SERVER_PID="" CHECK_PID=""
cleanup() {
    [ -n "$CHECK_PID" ] && kill -- "-$CHECK_PID" 2>/dev/null || true
    [ -s "$TMP/browser.pid" ] && kill -- "-$(cat "$TMP/browser.pid")" 2>/dev/null || true
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null || true
    rm -rf "$TMP"
}
trap cleanup EXIT INT TERM

# The render server serves the folder; this check posts nothing to it.
python3 "$ROOT/scripts/web/serve.py" --root "$SITE" --out "$TMP" --music "$SITE/oskav.opus" \
    --port-file "$TMP/port" &
SERVER_PID=$!
for _ in $(seq 100); do [ -s "$TMP/port" ] && break; sleep 0.1; done
[ -s "$TMP/port" ] || { echo "audio-check: the local server did not start" >&2; exit 1; }
# The ScriptProcessor's silence is measured by a tap on the audio thread.
URL="http://127.0.0.1:$(cat "$TMP/port")/index.html?autostart=1&slow=$SLOW&audio=$AUDIO&tap=1"
echo "audio-check: slow=${SLOW}ms audio=$AUDIO seconds=$SECONDS_"

# The checker and the browser it starts get their own process group, ended
# by its id when the time runs out.
NODE_PATH="$WEB/node/node_modules" BROWSER_PID_FILE="$TMP/browser.pid" setsid timeout "$TIMEOUT" node "$ROOT/scripts/web/audio-check.js" "$URL" \
    --seconds "$SECONDS_" --max-dropout "$MAX" &
CHECK_PID=$!
status=0
wait "$CHECK_PID" || status=$?
[ "$status" = 124 ] && echo "audio-check: no result within $TIMEOUT s" >&2
exit "$status"
