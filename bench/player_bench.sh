#!/bin/sh
# Prints the player's figures. Needs a display (run it under
# scripts/with-display.sh).
#
#   player_bench.sh frames  OSKAV IMAGE   oskav --bench: one line per event
#                                         and the start-up line
#   player_bench.sh offline OSKAV IMAGE   wall time and frame rate of --bench,
#                                         --render and --capture over one range
#
# OSKAV_BENCH_RANGE replaces the rate and range (default "--fps 10" for
# frames, "--fps 30 --to 2" for offline).
set -eu
if [ $# -ne 3 ]; then
    echo "usage: $0 frames|offline OSKAV IMAGE" >&2
    exit 2
fi
what=$1
oskav=$2
image=$3
if [ ! -f "$image" ]; then
    echo "no image at $image: build it first (ninja oskav_image) or set OSKAV_BENCH_IMAGE" >&2
    exit 1
fi

now() { date +%s.%N; }

case $what in
frames)
    # shellcheck disable=SC2086
    exec "$oskav" --image "$image" --bench ${OSKAV_BENCH_RANGE:---fps 10}
    ;;
offline)
    range=${OSKAV_BENCH_RANGE:---fps 30 --to 2}
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    for mode in bench render capture; do
        case $mode in
        bench) out="--bench" ;;
        render) out="--render $tmp/frames" ;;
        capture) out="--capture $tmp/show.mp4" ;;
        esac
        start=$(now)
        # shellcheck disable=SC2086
        if ! "$oskav" --image "$image" $out $range >"$tmp/log" 2>"$tmp/err"; then
            cat "$tmp/log" "$tmp/err"
            exit 1
        fi
        end=$(now)
        case $mode in
        bench)
            frames=$(sed -n 's/^bench event=[0-9]* frames=\([0-9]*\) .*/\1/p' "$tmp/log" | awk '{s += $1} END {print s + 0}')
            # Start-up before the first frame (mount, window, pictures,
            # shaders), to tell it apart from the per-frame cost below.
            startup=$(sed -n 's/^bench startup mount_ms=\([0-9.]*\) window_ms=\([0-9.]*\) pictures_ms=\([0-9.]*\) shaders_ms=\([0-9.]*\) .*/\1 \2 \3 \4/p' "$tmp/log" |
                awk '{print ($1 + $2 + $3 + $4) / 1000}')
            bytes=0
            ;;
        render)
            frames=$(find "$tmp/frames" -name 'frame_*.png' | wc -l)
            bytes=$(du -sb "$tmp/frames" | cut -f1)
            ;;
        capture)
            frames=$(ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=nb_read_packets \
                -of csv=p=0 "$tmp/show.mp4")
            bytes=$(stat -c %s "$tmp/show.mp4")
            ;;
        esac
        awk -v mode="$mode" -v f="$frames" -v s0="$start" -v s1="$end" -v up="$startup" -v b="$bytes" 'BEGIN {
            wall = s1 - s0
            printf "bench offline mode=%s frames=%d wall_s=%.2f startup_s=%.2f frames_per_s=%.2f ms_per_frame=%.1f bytes=%d\n",
                mode, f, wall, up, f / (wall - up), (wall - up) * 1000 / f, b
        }'
    done
    ;;
*)
    echo "usage: $0 frames|offline OSKAV IMAGE" >&2
    exit 2
    ;;
esac
