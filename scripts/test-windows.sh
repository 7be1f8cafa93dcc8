#!/bin/sh
# Checks of the Windows build (build-win/, made by scripts/build-windows.sh
# --tests), run under Wine inside scripts/with-wine.sh by test.sh's win
# stage:
#   1. the engine's tests that make sense on Windows (core, timing, sound on
#      the winmm, silent and manual devices, gfx), each a Windows program;
#   2. a frame and its music rendered offline by oskav.exe: the same bytes
#      as the Linux build's (build/oskav);
#   3. the single-file show, alone in a folder of its own, started at the
#      last scene without sound: it ends by itself with exit status 0.
# Environment: JOBS (default 2); WINE and DISPLAY come from with-wine.sh.
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)
JOBS=${JOBS:-2}
: "${WINE:?run under scripts/with-wine.sh}"
T=$(mktemp -d "${TMPDIR:-/tmp}/oskav-win-XXXXXX")
trap 'rm -rf "$T"' EXIT

echo "-- engine tests under Wine"
if ! ctest --test-dir build-win --output-on-failure -j "$JOBS"; then
    # Now and then Wine fails to start a test program, which then ends at
    # once with no output at all. A failure that comes back when the failed
    # tests run again, one at a time, is real and fails the stage.
    echo "-- the failed tests again, one at a time"
    ctest --test-dir build-win --output-on-failure --rerun-failed
fi

echo "-- a frame rendered offline on Windows and on Linux"
cmake --build build -j "$JOBS" --target oskav oskav_image >/dev/null
range="--from 20 --to 20.01 --fps 60"
# shellcheck disable=SC2086
build/oskav --image build/oskav.dat --render "$T/linux" $range >"$T/linux.log" 2>&1 ||
    { cat "$T/linux.log"; echo "the Linux build could not render" >&2; exit 1; }
# shellcheck disable=SC2086
"$WINE" build-win/oskav.exe --image build/oskav.dat --render "$T/win" $range >"$T/win.log" 2>&1 ||
    { cat "$T/win.log"; echo "oskav.exe could not render" >&2; exit 1; }
for f in frame_001200.png audio.wav; do
    if ! cmp "$T/linux/$f" "$T/win/$f"; then
        echo "oskav.exe's $f differs from the Linux build's" >&2
        exit 1
    fi
done
echo "frame_001200.png and audio.wav: the same bytes"

echo "-- the single-file show from a folder of its own"
mkdir "$T/alone"
cp build-win/oskavelde.exe "$T/alone/"
status=0
(cd "$T/alone" && timeout 600 "$WINE" oskavelde.exe --audio silent --event 11 >"$T/alone.log" 2>&1) ||
    status=$?
if [ "$status" -ne 0 ]; then
    tail -20 "$T/alone.log"
    echo "oskavelde.exe --audio silent --event 11 ended with status $status" >&2
    exit 1
fi
grep -q "AUDIO: no sound device, playing without sound" "$T/alone.log" ||
    { echo "oskavelde.exe did not play on the silent device" >&2; exit 1; }
echo "oskavelde.exe played the last scene and ended with status 0"
