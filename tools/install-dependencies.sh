#!/bin/sh
# Installs the Debian 12 packages Korvalin needs: "build" for building and running it,
# "test" for the test suite as well (GoogleTest, Xvfb, the Ardour DAW).
set -eu

packages="cmake ninja-build ccache g++ pkg-config juce-modules-source
libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
libxinerama-dev libxcursor-dev libxcomposite-dev libxext-dev libgl-dev
libpng-dev libjpeg-dev fonts-dejavu-core iproute2 util-linux xvfb xauth"

if [ "${1:-build}" = test ]; then
    packages="$packages libgtest-dev libbenchmark-dev ardour"
fi

# "windows": the MinGW-w64 cross compiler, Wine and what the Windows build and its tests
# need (tools/build-windows.sh).
if [ "${1:-build}" = windows ]; then
    packages="$packages g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
libz-mingw-w64-dev googletest wine64 wine x11-utils x11-apps ca-certificates"
fi

# "fuzz": clang with libFuzzer and the sanitizer runtimes, and the symbolizer for their
# reports (tools/run-fuzzers.sh).
if [ "${1:-build}" = fuzz ]; then
    packages="$packages clang-14 libclang-rt-14-dev llvm-14"
fi

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done

[ -z "$missing" ] && exit 0

sudo=""
[ "$(id -u)" = 0 ] || sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends $missing
