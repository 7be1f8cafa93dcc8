#!/bin/sh
# Installs what is missing, builds everything and runs every test.
set -eu
cd "$(dirname "$0")"
ROOT=$(pwd)

./scripts/install-deps.sh

JOBS=${JOBS:-2}

echo "== build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$JOBS"

echo "== tests"
"$ROOT/scripts/with-display.sh" ctest --test-dir build --output-on-failure -j "$JOBS"
