#!/bin/sh
# Measures the Windows show's clock under Wine: plays build-win/oskavelde.exe
# whole on the winmm device (a PulseAudio null sink, through
# scripts/with-wine.sh) and prints how long the show took against its length
# (the end marker's time in timing.dat). With --busy, one core is kept busy
# meanwhile (yes > /dev/null). The show's clock is the music's position, so
# a device that starves stretches the whole show.
set -eu
cd "$(dirname "$0")/.."
if [ -z "${WINE:-}" ]; then
    exec ./scripts/with-wine.sh "$0" "$@"
fi
BUSY=""
if [ "${1:-}" = "--busy" ]; then
    yes >/dev/null &
    BUSY=$!
    trap 'kill "$BUSY"' EXIT
fi
# The show's length: the end marker's (the last event's) time, as the player
# reads the image (the Linux build's player, which the Windows build sits
# beside).
marker=$(build/oskav --image build/oskav.dat --timing |
    awk '$1 == "event" { sub(/^start_s=/, "", $3); last = sprintf("%d %.3f", $2, $3) } END { print last }')
endevent=${marker% *}
length=${marker#* }
[ -n "$length" ] || { echo "windows-clock.sh: no end marker in the show's timing (build/oskav --timing)" >&2; exit 1; }
log=$(mktemp)
start=""
# The music starts right after the timing script's last line is echoed.
# (Read line by line here: a filter between would hold the lines back.)
{
    "$WINE" "${OSKAV_EXE:-build-win/oskavelde.exe}" 2>&1
    echo "windows-clock: exit status $?"
} | while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    case "$line" in
    "- event: $endevent "*) date +%s.%N >"$log.start" ;;
    esac
done
end=$(date +%s.%N)
start=$(cat "$log.start")
device=$(grep -c "no sound device" "$log" || true)
if ! grep -q "^windows-clock: exit status 0" "$log"; then
    tail -20 "$log" >&2
    echo "windows-clock.sh: the show did not end normally (log: $log)" >&2
    exit 1
fi
rm -f "$log" "$log.start"
[ "$device" = 0 ] || { echo "windows-clock.sh: no sound device opened" >&2; exit 1; }
awk -v s="$start" -v e="$end" -v l="$length" -v busy="${BUSY:+one core busy}" 'BEGIN {
    t = e - s
    printf "show length %.2f s, played in %.2f s: %.4f times its length%s\n", l, t, t / l, busy ? " (" busy ")" : ""
}'
