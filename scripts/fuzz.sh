#!/bin/sh
# Builds the libFuzzer harnesses (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS seconds.
#
#   scripts/fuzz.sh SECONDS [NAME...]     e.g. scripts/fuzz.sh 600 image wav
#
# NAME is a harness, tests/fuzz/fuzz_NAME.cpp; without names every harness
# runs. Each starts from its seed corpus, tests/fuzz/corpus/NAME/ (never
# written), and keeps what it finds in BUILD/tests/fuzz/corpus-NAME/, so a
# later run goes on from there. An input that crashes or trips a sanitizer
# is written to BUILD/fuzz-crashes/NAME-crash-... and ends the run with
# exit status 1; to keep it as a regression case, copy it into the seed
# corpus once it is fixed. Reproduce one with
#   BUILD/tests/fuzz/fuzz_NAME FILE
#
# Environment: FUZZ_BUILD (default build-fuzz), JOBS (default 2).
set -eu
cd "$(dirname "$0")/.."
ROOT=$(pwd)

if [ $# -lt 1 ]; then
    # The comment block at the top of this file.
    awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
    exit 2
fi
SECONDS_EACH=$1
shift
case "$SECONDS_EACH" in
'' | *[!0-9]*) echo "fuzz.sh: SECONDS must be a whole number" >&2; exit 2 ;;
esac

BUILD=${FUZZ_BUILD:-build-fuzz}
case "$BUILD" in /*) ;; *) BUILD="$ROOT/$BUILD" ;; esac
JOBS=${JOBS:-2}

if [ $# -gt 0 ]; then
    NAMES="$*"
else
    NAMES=""
    for src in tests/fuzz/fuzz_*.cpp; do
        n=$(basename "$src" .cpp)
        NAMES="$NAMES ${n#fuzz_}"
    done
fi

CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOSKAV_FUZZ=ON -DOSKAV_SANITIZE=address -DOSKAV_BUILD_DATA=OFF >/dev/null

# Only harnesses whose libraries are built exist as targets.
TARGETS=""
RUN=""
for n in $NAMES; do
    if ninja -C "$BUILD" -t targets all | grep -q "^fuzz_$n:"; then
        TARGETS="$TARGETS fuzz_$n"
        RUN="$RUN $n"
    else
        echo "fuzz.sh: no harness fuzz_$n in this build" >&2
        exit 1
    fi
done
# shellcheck disable=SC2086
cmake --build "$BUILD" -j "$JOBS" --target $TARGETS

# Any sanitizer report ends the run as a crash; leaks are reports too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

mkdir -p "$BUILD/fuzz-crashes"
failed=0
for n in $RUN; do
    work="$BUILD/tests/fuzz/corpus-$n"
    seeds="$ROOT/tests/fuzz/corpus/$n"
    log="$BUILD/fuzz-$n.log"
    mkdir -p "$work"
    start=$(date +%s)
    status=0
    "$BUILD/tests/fuzz/fuzz_$n" -max_total_time="$SECONDS_EACH" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$BUILD/fuzz-crashes/$n-" "$work" "$seeds" >"$log" 2>&1 || status=$?
    took=$(($(date +%s) - start))
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    corpus=$(find "$work" -type f | wc -l)
    nseeds=$(find "$seeds" -type f | wc -l)
    echo "fuzz_$n: ${runs:-?} executions in ${took} s, corpus $corpus files (seeds $nseeds), exit $status"
    if [ "$status" -ne 0 ]; then
        failed=1
        echo "fuzz_$n FAILED; the end of its log ($log):"
        tail -n 40 "$log"
        ls "$BUILD/fuzz-crashes/$n-"* 2>/dev/null | sed 's/^/  reproducer: /' || true
    fi
done
exit $failed
