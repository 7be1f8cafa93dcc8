#!/bin/bash
# Measures how the show's picture moves with its music. Per event, six
# seconds around the event's middle are rendered offline at 30 frames a
# second, and build/tools/synccheck/synccheck sets the picture's change from
# frame to frame (mean absolute difference of 192x108 grey copies) against
# the music's onset strength over the same frame intervals (the rise of its
# RMS, falls counted as 0), correlated at lags of -2..+2 frames (positive:
# the picture follows the music). Prints one "sync" line per event and a
# table: the correlations, the best of lag 0 and +1, the mean change.
#
#   scripts/sync-check.sh [--event N]... [--flash] [--build DIR] [--song WAV]
#
#   --event N    measure event N (repeatable; default: every scene)
#   --flash      instead, find where every flash into the chosen events is
#                brightest, at 30 fps over a second either side of its start
#                (the middle of its frames of full white): it must be within
#                one frame of the start. Exits 1 when one is not.
#   --build DIR  the folder holding oskav and oskav.dat (default: build); the
#                measuring is build/tools/synccheck/synccheck's all the same
#   --song WAV   the song (default: DIR/data/stage/oskav.wav)
#
# Half a minute to two minutes an event on two cores, by their load. Runs under a virtual display
# when there is none.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
song=""
flash=0
events=()
args=("$@")
while [ $# -gt 0 ]; do
    case "$1" in
        --event) events+=("$2"); shift 2 ;;
        --flash) flash=1; shift ;;
        --build) build="$2"; shift 2 ;;
        --song) song="$2"; shift 2 ;;
        -h|--help) sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "sync-check: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
done
for e in "${events[@]+"${events[@]}"}"; do
    [[ "$e" =~ ^[0-9]+$ ]] || { echo "sync-check: --event takes an event number, not '$e'" >&2; exit 2; }
done
build="$(cd "$build" && pwd)"
player="$build/oskav"
tool="$here/build/tools/synccheck/synccheck"
[ -x "$tool" ] || tool="$build/tools/synccheck/synccheck"
[ -n "$song" ] || song="$build/data/stage/oskav.wav"
for need in "$player" "$tool"; do
    [ -x "$need" ] || { echo "sync-check: no $need: build it first (ninja -C build oskav oskav.dat synccheck)" >&2; exit 1; }
done
[ "$flash" = 1 ] || [ -f "$song" ] || { echo "sync-check: no song at $song (--song WAV)" >&2; exit 1; }

# Under a virtual display for the whole run, so that it starts only once.
if [ -z "${DISPLAY:-}" ] && [ -z "${SYNC_CHECK_UNDER_DISPLAY:-}" ]; then
    export SYNC_CHECK_UNDER_DISPLAY=1
    exec "$here/scripts/with-display.sh" "$0" "${args[@]+"${args[@]}"}"
fi

# The running order as the player reads it: "index start next transition"
# per scene (the end marker has no next).
order=$(cd "$build" && "$player" --timing | awk '
    $1 != "event" { next }
    { for (i = 3; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] } }
    { n++; index_[n] = $2; start[n] = v["start_s"]; transition[n] = v["transition"] }
    END { for (e = 1; e < n; e++) print index_[e], start[e], start[e + 1], transition[e] }')
[ -n "$order" ] || { echo "sync-check: the player printed no running order (--timing)" >&2; exit 1; }
flashes=" $("$tool" flashes | tr '\n' ' ') "

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

render() {  # from to
    rm -rf "$work/r"
    if ! (cd "$build" && nice "$player" --render "$work/r" --from "$1" --to "$2" --fps 30 < /dev/null > "$work/log" 2>&1); then
        echo "sync-check: rendering $1 s to $2 s failed:" >&2
        tail -5 "$work/log" >&2
        exit 1
    fi
}

chosen() {  # index
    [ ${#events[@]} -eq 0 ] && return 0
    for e in "${events[@]}"; do [ "$e" = "$1" ] && return 0; done
    return 1
}

status=0
lines=""
while read -r index start next transition; do
    chosen "$index" || continue
    if [ "$flash" = 1 ]; then
        case "$flashes" in *" $transition "*) ;; *) continue ;; esac
        range=$(awk -v s="$start" 'BEGIN { f = s - 1; if (f < 0) f = 0; printf "%.4f %.4f", f, s + 1 }')
        render ${range}
        line=$("$tool" flash "$work/r" --start "$start" --fps 30 --event "$index")
        offset=$(sed -n 's/.* offset_frames=\([-+0-9.]*\).*/\1/p' <<< "$line")
        if awk -v d="$offset" 'BEGIN { exit !(d <= 1.0 && d >= -1.0) }'; then
            echo "$line on-start"
        else
            echo "$line OFF"
            status=1
        fi
        continue
    fi
    range=$(awk -v a="$start" -v b="$next" 'BEGIN {
        m = (a + b) / 2; f = m - 3; t = m + 3
        if (f < a) f = a
        if (t > b) t = b
        printf "%.4f %.4f", f, t }')
    render ${range}
    line=$("$tool" motion "$work/r" --song "$song" --fps 30 --event "$index")
    echo "$line"
    lines+="$line"$'\n'
done <<< "$order"

if [ "$flash" = 0 ] && [ -n "$lines" ]; then
    echo
    awk '
        BEGIN { printf "%-5s %-10s %6s %6s %6s %6s %6s %6s %11s\n", "event", "scene", "lag-2", "lag-1", "lag0", "lag+1", "lag+2", "best", "mean_change" }
        NF == 0 { next }
        { delete v; for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
          printf "%-5s %-10s %6s %6s %6s %6s %6s %6s %11s\n", v["event"], v["scene"], v["lag-2"], v["lag-1"], v["lag0"], v["lag+1"], v["lag+2"], v["best"], v["mean_change"] }' <<< "$lines"
fi
exit $status
