#!/bin/sh
# Installs the Debian packages the project needs to build, test and play.
# Idempotent and quick when everything is present: apt is only called for
# packages that are missing. An argument picks another set:
#   windows  the Windows cross-build (scripts/build-windows.sh)
#   wine     running the Windows build's tests (Wine, a sound server)
#   web      the browser build (scripts/build-web.sh)
#   clock    measuring the clock a viewer sees (scripts/clock-check.sh): a
#            sound server with a null sink, ALSA's plugin to reach it,
#            its recorder, a virtual display
#   sources  no packages: makes sure apt can fetch Debian's source packages
#            (apt-get source), adding deb-src entries for the configured
#            Debian archives when there are none
set -eu

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

# deb-src entries beside the deb ones: the deb822 file of Debian 12's
# images (debian.sources), or the one-line sources.list of an installed or
# debootstrapped system.
add_source_entries() {
    if grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list /etc/apt/sources.list.d/; then
        return 0
    fi
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            $SUDO tee /etc/apt/sources.list.d/oskav-src.sources >/dev/null
    else
        cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | sed -n 's/^deb /deb-src /p' |
            $SUDO tee /etc/apt/sources.list.d/oskav-src.list >/dev/null
    fi
    if ! grep -rqs '^Types:.*deb-src\|^deb-src ' /etc/apt/sources.list.d/; then
        echo "install-deps.sh: no Debian archive found in apt's sources to add deb-src entries for" >&2
        exit 1
    fi
    $SUDO apt-get update -qq
}

case "${1:-}" in
windows)
    PACKAGES="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix dpkg-dev zip" ;;
wine)
    PACKAGES="wine64 pulseaudio xvfb xauth" ;;
web)
    PACKAGES="emscripten chromium ffmpeg glslang-tools dpkg-dev bc nodejs" ;;
clock)
    PACKAGES="pulseaudio pulseaudio-utils libasound2-plugins xvfb xauth" ;;
sources)
    add_source_entries
    exit 0 ;;
*)
    PACKAGES="build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev \
libgtest-dev libglfw3-dev libglew-dev libx11-dev liblodepng-dev libdeflate-dev libasound2-dev \
xvfb xauth libxtst6 ffmpeg glslang-tools fonts-dejavu-core fonts-dejavu-extra libfreetype-dev \
pulseaudio pulseaudio-utils libasound2-plugins" ;;
esac

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

# The page's checks install puppeteer-core with npm, which some builds of
# nodejs carry and Debian's does not.
if [ "${1:-}" = web ] && ! command -v npm >/dev/null 2>&1; then
    missing="$missing npm"
fi

[ -z "$missing" ] && exit 0

echo "installing:$missing"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq || true
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
