#!/bin/sh
# Runs a command with an X display: the caller's own when DISPLAY is set,
# otherwise a private virtual one (Xvfb, 1920x1080, 24-bit). The server
# keeps running when its last client leaves (-noreset): a test that opens a
# window while the server resets after another test's exit would be refused.
set -eu
if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
exec xvfb-run -a -s '-screen 0 1920x1080x24 -noreset' "$@"
