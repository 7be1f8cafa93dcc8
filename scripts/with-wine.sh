#!/bin/sh
# Runs a command with Wine set up for the Windows build: a private
# WINEPREFIX (made once, default build-win/wine), a virtual X display
# (Xvfb, 1920x1080), a PulseAudio server with a null sink (a sound device
# that plays in real time and is heard by nobody) and a wineserver kept up
# for the whole command (a cold one costs seconds per program). Each of the
# three is started here and ended by its own process id. In the command,
# WINE names Wine's loader: "$WINE" prog.exe args.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX="${WINEPREFIX:-$ROOT/build-win/wine}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
RUN=$(mktemp -d "${TMPDIR:-/tmp}/oskav-wine-XXXXXX")

XVFB_PID=""
PULSE_PID=""
SERVER_PID=""
finish() {
    status=$?
    if [ -n "$SERVER_PID" ]; then
        "$WINESERVER" -k 2>/dev/null || true
        kill "$SERVER_PID" 2>/dev/null || true
        wait "$SERVER_PID" 2>/dev/null || true
    fi
    for pid in $PULSE_PID $XVFB_PID; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$RUN"
    exit $status
}
trap finish EXIT INT TERM

# The display: Xvfb picks a free number and writes it to fd 5.
Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp -noreset 5>"$RUN/display" 2>"$RUN/xvfb.log" &
XVFB_PID=$!
for _ in $(seq 100); do
    [ -s "$RUN/display" ] && break
    sleep 0.1
done
[ -s "$RUN/display" ] || { echo "with-wine.sh: Xvfb did not start" >&2; cat "$RUN/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$RUN/display")"

# The sound server, private to this run (its own runtime folder and socket).
mkdir -p "$RUN/pulse"
HOME="$RUN" XDG_RUNTIME_DIR="$RUN/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=no --disable-shm=yes --load=module-null-sink \
    --load="module-native-protocol-unix socket=$RUN/native auth-anonymous=1" \
    >"$RUN/pulse.log" 2>&1 &
PULSE_PID=$!
for _ in $(seq 100); do
    [ -S "$RUN/native" ] && break
    sleep 0.1
done
[ -S "$RUN/native" ] || { echo "with-wine.sh: PulseAudio did not start" >&2; cat "$RUN/pulse.log" >&2; exit 1; }
export PULSE_SERVER="unix:$RUN/native"

if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    "$WINE" wineboot -i >"$RUN/wineboot.log" 2>&1
    # Windows of their own, without Wine's title bar and frame (closing a
    # managed window takes seconds under a bare X server).
    "$WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    "$WINESERVER" -w
fi
"$WINESERVER" -p -f &
SERVER_PID=$!
# Wine's own services start with the first program and live as long as the
# server; started here, they hold no pipe of the command open.
"$WINE" wineboot </dev/null >/dev/null 2>&1

"$@"
