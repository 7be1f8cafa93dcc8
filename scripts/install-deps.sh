#!/bin/sh
# Installs the Debian packages the project needs to build, test and play.
# Idempotent and quick when everything is present: apt is only called for
# packages that are missing. An argument picks another set:
#   windows  the Windows cross-build (scripts/build-windows.sh)
#   wine     running the Windows build's tests (Wine, a sound server)
set -eu

case "${1:-}" in
windows)
    PACKAGES="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix dpkg-dev zip" ;;
wine)
    PACKAGES="wine64 pulseaudio xvfb xauth" ;;
*)
    PACKAGES="build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev \
libgtest-dev libglfw3-dev libglew-dev libx11-dev liblodepng-dev libdeflate-dev libasound2-dev \
xvfb xauth libxtst6 ffmpeg glslang-tools fonts-dejavu-core fonts-dejavu-extra libfreetype-dev" ;;
esac

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

echo "installing:$missing"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq || true
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
