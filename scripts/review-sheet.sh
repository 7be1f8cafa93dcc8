#!/bin/bash
# Renders the show's review sheet: one frame from the middle of each state of
# every scene and one from the middle of every transition, taken from the
# running order in timing.dat, through the player's offline renderer, and
# tiled into one contact sheet with a label on each frame.
#
#   scripts/review-sheet.sh [--build DIR] [--data DIR] [--out FILE] [--cols N]
#
#   --build DIR  the build folder holding oskav and oskav.dat (default: build)
#   --data DIR   read the show from a folder instead of the image (for example
#                DIR/data/stage, or a folder of edited shaders and pictures)
#   --out FILE   the sheet (default: BUILD/review-sheet.png); the single
#                frames land beside it in FILE's name with -frames
#   --cols N     frames per row of the sheet (default 6)
#
# Needs ffmpeg. Runs under a virtual display when there is none.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build"
data=""
out=""
cols=6
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --data) data="$2"; shift 2 ;;
        --out) out="$2"; shift 2 ;;
        --cols) cols="$2"; shift 2 ;;
        -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "review-sheet: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
done
build="$(cd "$build" && pwd)"
[ -n "$out" ] || out="$build/review-sheet.png"
player="$build/oskav"
if [ ! -x "$player" ]; then
    echo "review-sheet: no player at $player: build it first (./run.sh or ninja -C $build oskav)" >&2
    exit 1
fi
command -v ffmpeg > /dev/null || { echo "review-sheet: ffmpeg is needed to assemble the sheet" >&2; exit 1; }

# Under a virtual display for the whole run, so it starts only once.
if [ -z "${DISPLAY:-}" ] && [ -z "${REVIEW_SHEET_UNDER_DISPLAY:-}" ]; then
    export REVIEW_SHEET_UNDER_DISPLAY=1
    exec "$here/scripts/with-display.sh" "$0" --build "$build" ${data:+--data "$data"} --out "$out" --cols "$cols"
fi
[ -z "$data" ] || data="$(cd "$data" && pwd)"

# The running order as the player reads it (events, the transitions leading
# into them and the states, in seconds): the folder's timing.dat when reading
# a folder, else the image's.
order=$(cd "$build" && "$player" ${data:+--data "$data"} --timing | grep -E '^(timing|event) ')

# Moments to look at, one "seconds label" per line: the middle of each state
# (kept clear of the transition that leads out of the scene) and the middle
# of each transition.
moments=$(awk '
    function value(field) { sub(/^[a-z_]+=/, "", field); return field + 0 }
    $1 == "timing" { unit = 2 * value($4) / value($2); next }
    { n++; start[n] = value($3); into[n] = value($4); after[n] = value($5); f = $7; sub(/^states_s=/, "", f); ns[n] = split(f, st, ","); for (s = 1; s <= ns[n]; s++) state[n, s] = st[s] + 0 }
    END {
        for (e = 1; e < n; e++) {
            if (e > 1 && into[e] + after[e] > 0)
                printf "%.4f transition into %d\n", start[e] + (after[e] - into[e]) / 2, e - 1
            if (ns[e] == 0) { ns[e] = 1; state[e, 1] = start[e] }
            for (s = 1; s <= ns[e]; s++) {
                a = state[e, s]
                # The first state frame is kept clear of an impact that runs on past the start.
                if (s == 1 && a < start[e] + after[e]) a = start[e] + after[e]
                b = s < ns[e] ? state[e, s + 1] : start[e + 1]
                if (b > start[e + 1] - into[e + 1]) b = start[e + 1] - into[e + 1]
                # Times come out of single-precision products: equal within a millisecond.
                if (b <= a + 0.001) b = a + unit
                printf "%.4f scene %d state %d\n", (a + b) / 2, e - 1, s - 1
            }
        }
    }' <<< "$order")

frames="${out%.*}-frames"
rm -rf "$frames"
mkdir -p "$frames"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

i=0
while read -r seconds label; do
    [ -n "$seconds" ] || continue
    i=$((i + 1))
    tile="$(printf '%s/%03d.png' "$frames" "$i")"
    # A frame of run-up before the moment gives the band levels a start; the
    # last frame rendered is the one kept.
    from=$(awk -v s="$seconds" 'BEGIN { f = s - 0.06; if (f < 0) f = 0; printf "%.4f", f }')
    to=$(awk -v s="$seconds" 'BEGIN { printf "%.4f", s + 0.01 }')
    rm -rf "$work/r"
    if ! (cd "$build" && "$player" ${data:+--data "$data"} --render "$work/r" --from "$from" --to "$to" --fps 20 < /dev/null > "$work/log" 2>&1); then
        echo "review-sheet: rendering $label at ${seconds}s failed:" >&2
        tail -5 "$work/log" >&2
        exit 1
    fi
    last="$(ls "$work/r"/frame_*.png | tail -1)"
    text="$label  ($seconds s)"
    if [ -f "$font" ]; then
        ffmpeg -nostdin -hide_banner -loglevel error -y -i "$last" -vf "scale=480:270,drawtext=fontfile=$font:text='$text':x=8:y=8:fontsize=15:fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=4" "$tile"
    else
        ffmpeg -nostdin -hide_banner -loglevel error -y -i "$last" -vf scale=480:270 "$tile"
    fi
    echo "review-sheet: $text"
done <<< "$moments"

rows=$(( (i + cols - 1) / cols ))
ffmpeg -nostdin -hide_banner -loglevel error -y -framerate 1 -i "$frames/%03d.png" \
    -vf "tile=${cols}x${rows}:padding=4:color=black" -frames:v 1 "$out"
echo "review-sheet: $i frames in $out"
