#!/bin/sh
# The web stage's frame check: three frames rendered by the web build in
# headless Chromium (scripts/web-render.sh) against the same frames of the
# Linux build's offline rendering, each within PSNR >= 40 dB and at most 1%
# of pixels off by more than 8%:
#   165.0 s  the space scene, whose pictures are clamped to a transparent
#            border (four of them with edges the web data had to clear)
#   121.2 s  the radial wipe into the hands scene (a transition)
#   186.0 s  the outro, dark, where the finishing pass's grade, vignette and
#            grain make most of the picture
# Then the author's overlay in the browser: the 165.0 s frame rendered again
# with --overlay differs from the one without in the panel's box only
# (960x180 at 16,16), nearly all of it, and the browser's console shows no
# WebGL error.
# Needs build/ (the Linux player and data) and build-web/. Frames and
# consoles are kept in build-web/check/.
set -eu
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
CHECK="$ROOT/build-web/check"
rm -rf "$CHECK"
mkdir -p "$CHECK"
failed=0
for at in 165.0 121.2 186.0; do
    to=$(echo "$at + 0.01" | bc -l)
    n=$(printf '%06d' "$(echo "$at * 60 / 1" | bc)")
    web="$CHECK/web-$at" linux="$CHECK/linux-$at"
    if ! "$ROOT/scripts/web-render.sh" "$web" --from "$at" --to "$to" --fps 60 --timeout 240; then
        failed=1
        continue
    fi
    (cd "$ROOT/build" && "$ROOT/scripts/with-display.sh" timeout 120 ./oskav --image oskav.dat \
        --render "$linux" --from "$at" --to "$to" --fps 60 >"$CHECK/linux-$at.log" 2>&1) || {
        echo "check-frames: the Linux build could not render $at s (see $CHECK/linux-$at.log)" >&2
        failed=1
        continue
    }
    printf 'check-frames: %s s frame %s: ' "$at" "$n"
    "$ROOT/build/tools/webpics/framecompare" "$linux/frame_$n.png" "$web/frame_$n.png" 40 1 || failed=1
done

at=165.0
to=$(echo "$at + 0.01" | bc -l)
n=$(printf '%06d' "$(echo "$at * 60 / 1" | bc)")
plain="$CHECK/web-$at/frame_$n.png" overlay="$CHECK/web-overlay-$at"
if [ ! -f "$plain" ]; then
    echo "check-frames: no web frame at $at s to compare the overlay with" >&2
    failed=1
elif "$ROOT/scripts/web-render.sh" "$overlay" --from "$at" --to "$to" --fps 60 --overlay --timeout 240; then
    printf 'check-frames: %s s frame %s with the overlay: ' "$at" "$n"
    "$ROOT/build/tools/webpics/framecompare" --only 16 16 960 180 "$plain" "$overlay/frame_$n.png" 90 ||
        failed=1
else
    failed=1
fi
[ "$failed" = 0 ] || { echo "check-frames: failed" >&2; exit 1; }
