#!/bin/sh
# Measures the clock a viewer sees. Plays the show windowed on a virtual
# display for N seconds, with the player writing its clock log
# (--clock-log: one line per drawn frame), while the sound goes to a private
# PulseAudio server's null sink whose monitor is recorded and stamped with
# the monotonic clock (parec | clockcheck stamp). Then clockcheck analyse
# prints, per run:
#   run k/K device=... busy=... seconds=... event=...
#   clock frames=... err_median_ms=... err_sd_ms=... err_p99_ms=... err_max_ms=... stills=... backward=... freezes=... ...
#   sync windows=... matched=... lead_median_ms=... lead_p5_ms=... lead_p95_ms=... dropouts=... dropout_ms=... underruns=... drift_ppm=...
# (the sync line not for the silent device, which plays no sound).
#
#   scripts/clock-check.sh [--device alsa|silent|winmm] [--seconds N] [--busy]
#                          [--from SECONDS | --event N] [--runs K] [--keep]
#
# --busy keeps one core busy meanwhile (yes > /dev/null); --from starts at
# the event playing at that time; --keep leaves each run's files (log,
# recording) and names their folder. winmm plays the Windows build
# (build-win/oskav.exe, from scripts/build-windows.sh) under Wine, through
# scripts/with-wine.sh. Every server and program started here is ended by
# its process id. Exit 0 measured, 1 failed, 2 usage.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
cd "$ROOT"

usage() {
    echo "usage: scripts/clock-check.sh [--device alsa|silent|winmm] [--seconds N] [--busy]" >&2
    echo "                              [--from SECONDS | --event N] [--runs K] [--keep]" >&2
    exit 2
}
bad() {
    echo "clock-check.sh: $1" >&2
    usage
}

DEVICE=alsa
LENGTH=30
BUSY=0
FROM=""
EVENT=""
RUNS=1
KEEP=0
while [ $# -gt 0 ]; do
    case "$1" in
    --device)
        [ $# -ge 2 ] || bad "--device needs a value"
        case "$2" in alsa|silent|winmm) DEVICE=$2 ;; *) bad "--device takes alsa, silent or winmm, not '$2'" ;; esac
        shift 2 ;;
    --seconds)
        [ $# -ge 2 ] || bad "--seconds needs a value"
        case "$2" in ''|*[!0-9]*|0) bad "--seconds takes a whole number of seconds above 0, not '$2'" ;; esac
        LENGTH=$2
        shift 2 ;;
    --busy)
        BUSY=1
        shift ;;
    --from)
        [ $# -ge 2 ] || bad "--from needs a value"
        case "$2" in ''|*[!0-9.]*|*.*.*|.) bad "--from takes a time in seconds, not '$2'" ;; esac
        FROM=$2
        shift 2 ;;
    --event)
        [ $# -ge 2 ] || bad "--event needs a value"
        case "$2" in ''|*[!0-9]*) bad "--event takes an event number, not '$2'" ;; esac
        EVENT=$2
        shift 2 ;;
    --runs)
        [ $# -ge 2 ] || bad "--runs needs a value"
        case "$2" in ''|*[!0-9]*|0) bad "--runs takes a whole number above 0, not '$2'" ;; esac
        RUNS=$2
        shift 2 ;;
    --keep)
        KEEP=1
        shift ;;
    --help|-h)
        usage ;;
    *)
        bad "unknown option '$1'" ;;
    esac
done
[ -z "$FROM" ] || [ -z "$EVENT" ] || bad "--from and --event cannot be used together"

# ---------------------------------------------------------------- set-up

if [ -z "${CLOCK_CHECK_INNER:-}" ]; then
    ./scripts/install-deps.sh
    ./scripts/install-deps.sh clock
    [ "$DEVICE" != winmm ] || ./scripts/install-deps.sh wine
    if [ ! -f build/build.ninja ]; then
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    fi
    # The player, its image (and the song in the stage folder) and the tool.
    cmake --build build -j "${JOBS:-2}" >/dev/null ||
        { echo "clock-check.sh: the build failed (cmake --build build)" >&2; exit 1; }
    for f in build/oskav build/oskav.dat build/data/stage/oskav.wav build/tools/clockcheck/clockcheck; do
        [ -f "$f" ] || { echo "clock-check.sh: $f: not built" >&2; exit 1; }
    done
    if ! build/oskav --help 2>/dev/null | grep -q -- --clock-log; then
        echo "clock-check.sh: build/oskav: has no --clock-log option" >&2
        exit 1
    fi
    if [ "$DEVICE" = winmm ]; then
        [ -f build-win/oskav.exe ] ||
            { echo "clock-check.sh: build-win/oskav.exe: not built (scripts/build-windows.sh)" >&2; exit 1; }
        # Wine, its display and its sound server, for the whole measurement.
        set -- --device "$DEVICE" --seconds "$LENGTH" --runs "$RUNS"
        [ -z "$FROM" ] || set -- "$@" --from "$FROM"
        [ -z "$EVENT" ] || set -- "$@" --event "$EVENT"
        [ "$BUSY" = 0 ] || set -- "$@" --busy
        [ "$KEEP" = 0 ] || set -- "$@" --keep
        CLOCK_CHECK_INNER=1 exec ./scripts/with-wine.sh "$0" "$@"
    fi
fi

CLOCKCHECK="$ROOT/build/tools/clockcheck/clockcheck"
SONG="$ROOT/build/data/stage/oskav.wav"

# --from: the event that plays at that time (the player starts live play at
# events only).
if [ -n "$FROM" ]; then
    EVENT=$(cd build && ./oskav --timing | awk -v t="$FROM" '
        $1 == "event" { s = $3; sub(/^start_s=/, "", s); if (s + 0 <= t + 0) e = $2 }
        END { print e + 0 }')
    echo "clock-check.sh: starting at event $EVENT, the one playing at $FROM s"
fi

# ---------------------------------------------------------------- one run

# Processes of the current run, ended by their ids.
SHOW_PID=""
PAREC_PID=""
STAMP_PID=""
YES_PID=""
PULSE_PID=""
XVFB_PID=""
RUN=""
stop() {
    # $1: process id (may be empty); $2: signal
    [ -n "$1" ] || return 0
    kill "-$2" "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}
cleanup() {
    stop "$SHOW_PID" TERM
    stop "$YES_PID" TERM
    stop "$PAREC_PID" TERM
    stop "$STAMP_PID" TERM
    stop "$PULSE_PID" TERM
    stop "$XVFB_PID" TERM
    SHOW_PID="" YES_PID="" PAREC_PID="" STAMP_PID="" PULSE_PID="" XVFB_PID=""
    if [ -n "$RUN" ] && [ "$KEEP" = 0 ]; then
        rm -rf "$RUN"
    fi
    RUN=""
}
finish() {
    status=$?
    cleanup
    exit "$status"
}
trap finish EXIT
trap 'exit 1' INT TERM

fail() {
    echo "clock-check.sh: $1" >&2
    if [ -n "$RUN" ] && [ -s "$RUN/show.log" ]; then
        tail -15 "$RUN/show.log" >&2
    fi
    exit 1
}

# Waits up to $2 tenths of a second for the test $1 (a shell command).
wait_for() {
    n=0
    while [ "$n" -lt "$2" ]; do
        if eval "$1"; then
            return 0
        fi
        sleep 0.1
        n=$((n + 1))
    done
    return 1
}

start_display() {
    Xvfb -displayfd 5 -screen 0 1920x1080x24 -nolisten tcp -noreset 5>"$RUN/display" 2>"$RUN/xvfb.log" &
    XVFB_PID=$!
    wait_for '[ -s "$RUN/display" ]' 100 || fail "Xvfb did not start ($(tail -1 "$RUN/xvfb.log"))"
    DISPLAY=":$(cat "$RUN/display")"
    export DISPLAY
}

# A sound server of this run only, with a null sink; ALSA programs reach it
# through the pulse plugin, named in a private HOME's .asoundrc.
start_sound() {
    mkdir -p "$RUN/pulse"
    HOME="$RUN/home" XDG_RUNTIME_DIR="$RUN/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        --use-pid-file=no --disable-shm=yes --load=module-null-sink \
        --load="module-native-protocol-unix socket=$RUN/native auth-anonymous=1" >"$RUN/pulse.log" 2>&1 &
    PULSE_PID=$!
    wait_for '[ -S "$RUN/native" ]' 100 || fail "PulseAudio did not start ($(tail -1 "$RUN/pulse.log"))"
    PULSE_SERVER="unix:$RUN/native"
    export PULSE_SERVER
}

# The monitor of the null sink, stamped read by read.
start_recording() {
    mkfifo "$RUN/pcm"
    # The Windows player's clock under Wine is CLOCK_MONOTONIC_RAW (Wine's
    # performance counter), the Linux player's CLOCK_MONOTONIC.
    clock=monotonic
    [ "$DEVICE" != winmm ] || clock=raw
    "$CLOCKCHECK" stamp --clock "$clock" "$RUN/rec" <"$RUN/pcm" 2>"$RUN/stamp.log" &
    STAMP_PID=$!
    parec -d null.monitor --raw --format=s16le --rate=44100 --channels=2 --latency-msec=2 \
        >"$RUN/pcm" 2>"$RUN/parec.log" &
    PAREC_PID=$!
}

# The player, windowed, writing its clock log; left running.
start_show() {
    log="$RUN/clock.log"
    if [ "$DEVICE" = winmm ]; then
        # Wine maps the Unix root to drive Z:.
        (cd build-win && exec "$WINE" ./oskav.exe --image "$ROOT/build/oskav.dat" --windowed \
            --audio winmm --clock-log "Z:$log" ${EVENT:+--event "$EVENT"}) >"$RUN/show.log" 2>&1 &
    else
        (cd build && exec ./oskav --windowed --audio "$DEVICE" --clock-log "$log" ${EVENT:+--event "$EVENT"}) \
            >"$RUN/show.log" 2>&1 &
    fi
    SHOW_PID=$!
}

run_once() {
    k=$1
    RUN=$(mktemp -d "${TMPDIR:-/tmp}/oskav-clock-XXXXXX")
    mkdir -p "$RUN/home"
    printf 'pcm.!default { type pulse }\nctl.!default { type pulse }\n' >"$RUN/home/.asoundrc"
    if [ "$DEVICE" = winmm ]; then
        # with-wine.sh gave the display and the sound server.
        :
    else
        start_display
        [ "$DEVICE" = silent ] || start_sound
    fi
    HOME="$RUN/home"
    export HOME
    [ "$DEVICE" = silent ] || start_recording
    if [ "$BUSY" = 1 ]; then
        yes >/dev/null &
        YES_PID=$!
    fi
    start_show
    # N seconds from the first frame drawn (start-up is not measured).
    wait_for 'grep -q "^[0-9]" "$RUN/clock.log" 2>/dev/null || ! kill -0 "$SHOW_PID" 2>/dev/null' 900 ||
        fail "run $k: no frame logged in 90 s ($RUN/clock.log)"
    kill -0 "$SHOW_PID" 2>/dev/null || fail "run $k: the show ended before drawing a frame"
    sleep "$LENGTH"
    kill -0 "$SHOW_PID" 2>/dev/null || fail "run $k: the show ended before $LENGTH s"
    stop "$SHOW_PID" TERM
    SHOW_PID=""
    stop "$YES_PID" TERM
    YES_PID=""
    if [ -n "$PAREC_PID" ]; then
        # A moment for the sound's last frames to be played and recorded.
        sleep 0.5
        stop "$PAREC_PID" TERM
        wait "$STAMP_PID" 2>/dev/null || fail "run $k: clockcheck stamp failed: $(cat "$RUN/stamp.log")"
        PAREC_PID="" STAMP_PID=""
    fi
    echo "run $k/$RUNS device=$DEVICE busy=$BUSY seconds=$LENGTH event=${EVENT:-0}"
    if [ "$DEVICE" = silent ]; then
        "$CLOCKCHECK" analyse "$RUN/clock.log" || fail "run $k: the analysis failed"
    else
        "$CLOCKCHECK" analyse "$RUN/clock.log" --song "$SONG" --recording "$RUN/rec" ||
            fail "run $k: the analysis failed"
    fi
    [ "$KEEP" = 0 ] || echo "files: $RUN"
    cleanup
}

k=1
while [ "$k" -le "$RUNS" ]; do
    run_once "$k"
    k=$((k + 1))
done
