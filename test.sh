#!/bin/sh
# Installs what is missing, builds everything and runs every test, in six
# stages (each in its own build folder):
#   build  the normal build and every test                      build/
#   win    the Windows build (mingw-w64) and its checks under
#          Wine: the engine's tests, a frame byte for byte
#          against the Linux build's, the single-file show       build-win/
#   web    the browser build, its tests, and three frames
#          rendered in headless Chromium against build/'s, and
#          one with the author's overlay against one without     build-web/
#   asan   every test under AddressSanitizer and
#          UndefinedBehaviorSanitizer, leaks included            build-asan/
#   tsan   the sound and concurrency tests under ThreadSanitizer build-tsan/
#   fuzz   each libFuzzer harness for FUZZ_SECONDS (default 15)  build-fuzz/
# Any sanitizer report fails its test, and so the run.
#
# Environment: STAGES (default "build win web asan tsan fuzz") picks stages, JOBS
# (default 2) the parallel jobs, FUZZ_SECONDS the time of each harness.
# Fuzz longer with scripts/fuzz.sh SECONDS.
set -eu
cd "$(dirname "$0")"
ROOT=$(pwd)

./scripts/install-deps.sh

JOBS=${JOBS:-2}
STAGES=${STAGES:-build win web asan tsan fuzz}
FUZZ_SECONDS=${FUZZ_SECONDS:-15}
SUPP="$ROOT/scripts/sanitizers"
TIMES=""

# Sanitizer settings: stop at the first report and fail. Leaks in the system's
# OpenGL, X and audio libraries (not ours) are suppressed by name;
# keepopen.so (preloaded) keeps unloaded libraries mapped so that leaks
# of the OpenGL vendor library, which is unloaded before the leak check at
# exit, are still known by its name; it must come before the sanitizer
# runtime, hence verify_asan_link_order=0.
asan_env() {
    export LD_PRELOAD="$ROOT/build-asan/keepopen.so"
    export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:verify_asan_link_order=0"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$SUPP/lsan.supp:print_suppressions=0"
}
tsan_env() {
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$SUPP/tsan.supp"
}

stage_start() {
    echo "== $1"
    STAGE_T0=$(date +%s)
}

stage_end() {
    took=$(($(date +%s) - STAGE_T0))
    TIMES="$TIMES$1 ${took}s; "
    echo "== $1 took ${took} s"
}

# Builds only the named targets that exist in a configured build folder.
existing_targets() {
    dir=$1
    shift
    all=$(ninja -C "$dir" -t targets all)
    for t in "$@"; do
        if echo "$all" | grep -q "^$t:"; then printf '%s ' "$t"; fi
    done
}

for stage in $STAGES; do
    case "$stage" in
    build)
        stage_start build
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
        cmake --build build -j "$JOBS"
        "$ROOT/scripts/with-display.sh" ctest --test-dir build --output-on-failure -j "$JOBS"
        stage_end build
        ;;
    win)
        stage_start win
        ./scripts/install-deps.sh wine
        JOBS=$JOBS ./scripts/build-windows.sh --tests
        JOBS=$JOBS ./scripts/with-wine.sh ./scripts/test-windows.sh
        stage_end win
        ;;
    web)
        stage_start web
        # Needs the build stage's build/ (the data and the Linux frames).
        JOBS=$JOBS "$ROOT/scripts/build-web.sh"
        "$ROOT/scripts/with-display.sh" ctest --test-dir build --output-on-failure -L web
        "$ROOT/scripts/web/check-frames.sh"
        stage_end web
        ;;
    asan)
        stage_start asan
        # The tests make their own small data; the show's data is not needed.
        cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DOSKAV_SANITIZE=address -DOSKAV_BUILD_DATA=OFF >/dev/null
        cmake --build build-asan -j "$JOBS"
        cc -shared -fPIC -O2 -o build-asan/keepopen.so scripts/sanitizers/keepopen.c
        (asan_env && "$ROOT/scripts/with-display.sh" \
            ctest --test-dir build-asan --output-on-failure -j "$JOBS")
        stage_end asan
        ;;
    tsan)
        stage_start tsan
        cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DOSKAV_SANITIZE=thread -DOSKAV_BUILD_DATA=OFF >/dev/null
        targets=$(existing_targets build-tsan sound_test sound_concurrency_test)
        if [ -z "$targets" ]; then
            echo "no sound or concurrency tests to run"
            exit 1
        fi
        # shellcheck disable=SC2086
        cmake --build build-tsan -j "$JOBS" --target $targets
        # ThreadSanitizer needs the classic address-space layout on kernels
        # with wide mmap randomisation; setarch -R turns randomisation off.
        (tsan_env && setarch "$(uname -m)" -R \
            ctest --test-dir build-tsan --output-on-failure -j "$JOBS" -L 'sound|concurrency|alsa')
        stage_end tsan
        ;;
    fuzz)
        stage_start fuzz
        JOBS=$JOBS "$ROOT/scripts/fuzz.sh" "$FUZZ_SECONDS"
        stage_end fuzz
        ;;
    *)
        echo "test.sh: unknown stage $stage (build, win, web, asan, tsan, fuzz)" >&2
        exit 2
        ;;
    esac
done

echo "== stage times: $TIMES"
