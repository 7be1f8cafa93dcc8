#!/bin/sh
# Soak run: the whole show rendered offline (the frame-time benchmark mode,
# which draws every frame and writes nothing) at a low frame rate in an
# AddressSanitizer + UndefinedBehaviorSanitizer build (leaks included), while
# a key sender presses the reload and seek keys in the show's window along
# the way. Reports the peak resident memory, the resident memory after each
# round of keys, the keys sent and any sanitizer finding. Exits 0 only when
# the show ran to its end marker and nothing was reported.
#
#   scripts/soak.sh
#
# Environment:
#   SOAK_FPS    frames per second of the rendering (default 5)
#   SOAK_EVERY  seconds between rounds of keys (default 15)
#   SOAK_IMAGE  the show's image (default: build/oskav.dat, made by the
#               normal build; it is built when missing)
#   JOBS        parallel build jobs (default 2)
# Builds in build-soak/; the log and any sanitizer report land in
# build-soak/soak/.
#
# Keys go in through the X test extension (tests/faults/xkeys.c), so they
# take the same path as a person's: the offline renderer polls window events
# after every frame. Each round is one of: S (reload shaders), R (reload
# pictures), L (reload the timing script), Tab Left Tab (seek back one
# event), Tab Right Tab (seek on one event), Tab Up Tab (nudge the current
# event one unit later and seek to it), X Z (tempo up and back down).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)

FPS=${SOAK_FPS:-5}
EVERY=${SOAK_EVERY:-15}
JOBS=${JOBS:-2}
BUILD="$ROOT/build-soak"
OUT="$BUILD/soak"
SUPP="$ROOT/scripts/sanitizers"

./scripts/install-deps.sh

IMAGE=${SOAK_IMAGE:-}
if [ -z "$IMAGE" ]; then
    IMAGE="$ROOT/build/oskav.dat"
    if [ ! -f "$IMAGE" ]; then
        echo "== building the show's image (build/oskav.dat)"
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        cmake --build build -j "$JOBS" --target oskav_image
    fi
fi
if [ ! -f "$IMAGE" ]; then
    echo "soak: no image at $IMAGE" >&2
    exit 1
fi
IMAGE=$(cd "$(dirname "$IMAGE")" && pwd)/$(basename "$IMAGE")

echo "== building the player with the sanitizers (build-soak)"
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOSKAV_SANITIZE=address -DOSKAV_BUILD_DATA=OFF -DOSKAV_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$JOBS" --target oskav
cc -shared -fPIC -O2 -o "$BUILD/keepopen.so" scripts/sanitizers/keepopen.c
cc -O2 -o "$BUILD/xkeys" tests/faults/xkeys.c -lX11 -ldl

rm -rf "$OUT"
mkdir -p "$OUT"
# The sanitizer runtime keeps a few blocks of its own (the undefined-behaviour
# checker's type descriptions) until exit; they are not ours.
{
    cat "$SUPP/lsan.supp"
    echo "leak:libubsan"
} >"$OUT/lsan.supp"

cat >"$OUT/run.sh" <<'EOF'
#!/bin/sh
# Inside the display: the player, a key sender beside it, and a memory trace.
set -u
BUILD=$1 IMAGE=$2 FPS=$3 EVERY=$4 OUT=$5
TITLE="Morvelt - Oskavelde (2024)"
cd "$OUT"
/usr/bin/time -v -o "$OUT/time.txt" "$BUILD/oskav" --image "$IMAGE" --bench --fps "$FPS" \
    >"$OUT/player.log" 2>"$OUT/progress.log" &
TIMEPID=$!
"$BUILD/xkeys" --window "$TITLE" --wait 600 --pid "$TIMEPID" >/dev/null 2>&1 || true
round=0
while kill -0 "$TIMEPID" 2>/dev/null; do
    sleep "$EVERY"
    kill -0 "$TIMEPID" 2>/dev/null || break
    case $((round % 7)) in
    0) keys="s" ;;
    1) keys="r" ;;
    2) keys="Tab Left Tab" ;;
    3) keys="l" ;;
    4) keys="Tab Right Tab" ;;
    5) keys="Tab Up Tab" ;;
    6) keys="x z" ;;
    esac
    # shellcheck disable=SC2086
    "$BUILD/xkeys" --window "$TITLE" --wait 1 --pid "$TIMEPID" $keys >/dev/null 2>&1 || true
    pid=$(pgrep -P "$TIMEPID" -x oskav || true)
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo "?")
    echo "round $round keys \"$keys\" rss_kb=$rss at $(date -u +%H:%M:%S)" >>"$OUT/rounds.log"
    round=$((round + 1))
done
wait "$TIMEPID"
EOF
chmod +x "$OUT/run.sh"

export LD_PRELOAD="$BUILD/keepopen.so"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:verify_asan_link_order=0:log_path=$OUT/asan"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$OUT/ubsan"
export LSAN_OPTIONS="suppressions=$OUT/lsan.supp:print_suppressions=0"

echo "== soak: the whole show at $FPS frames per second, keys every $EVERY s ($(date -u +%H:%M:%S))"
T0=$(date +%s)
status=0
"$ROOT/scripts/with-display.sh" "$OUT/run.sh" "$BUILD" "$IMAGE" "$FPS" "$EVERY" "$OUT" || status=$?
unset LD_PRELOAD
T1=$(date +%s)

frames=$(grep -o 'frames=[0-9]*' "$OUT/player.log" | cut -d= -f2 | awk '{s += $1} END {print s + 0}')
peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$OUT/time.txt" 2>/dev/null || echo "?")
reports=$(ls "$OUT"/asan.* "$OUT"/ubsan.* 2>/dev/null | wc -l)
echo "== soak figures"
echo "exit status:          $status"
echo "wall time:            $((T1 - T0)) s"
echo "frames rendered:      $frames (at $FPS per second)"
echo "peak resident memory: ${peak:-?} kB"
echo "key rounds:"
sed 's/^/  /' "$OUT/rounds.log" 2>/dev/null || echo "  none"
echo "refused shader reloads: $(grep -c 'shader reload refused' "$OUT/player.log" || true)"
echo "sanitizer reports:    $reports"
for f in "$OUT"/asan.* "$OUT"/ubsan.*; do
    [ -f "$f" ] && sed -n '1,40p' "$f"
done
if [ "$status" -ne 0 ] || [ "$reports" -ne 0 ] || ! grep -q '^bench startup' "$OUT/player.log"; then
    echo "soak: FAILED (log: $OUT/player.log)"
    exit 1
fi
echo "soak: clean"
