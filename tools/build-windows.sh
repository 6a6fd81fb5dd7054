#!/bin/sh
# Builds Korvalin.vst3 and Korvalin.exe for 64-bit Windows on Debian 12, with the MinGW-w64
# cross compiler, then tests them under Wine (tools/test-windows.sh; --no-tests skips that).
# Everything lands in build/windows; the Linux build is left alone.
#   build/windows/Korvalin.vst3   the plug-in bundle (Contents/x86_64-win/Korvalin.vst3)
#   build/windows/Korvalin.exe    the standalone program
set -eu
cd "$(dirname "$0")/.."
root="$PWD"
out="$root/build/windows"
jobs="${KORVALIN_JOBS:-$(nproc)}"

tools/install-dependencies.sh windows

triplet=x86_64-w64-mingw32
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
deps="$out/deps"
prefix="$deps/install"

#------------------------------------------------------------------------------
# Debian's JUCE leaves out its bundled libpng and libjpeg: build static Windows copies
# from Debian's own source packages, once (kept in build/windows/deps).
fetch_sources()
{
    apt_dir="$deps/apt"
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$deps/sources"
    echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
        > "$apt_dir/sources.list"
    set -- -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/nonexistent \
           -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" -o APT::Sandbox::User="$(id -un)"
    apt-get "$@" -qq update
    (cd "$deps/sources" && apt-get "$@" -qq source --download-only libpng1.6 libjpeg-turbo)
}

build_library()    # name, upstream tarball, cmake options...
{
    name="$1"; tarball="$2"; shift 2
    rm -rf "$deps/src/$name" "$deps/build/$name"
    mkdir -p "$deps/src/$name"
    tar -xzf "$tarball" -C "$deps/src/$name" --strip-components=1
    cmake -S "$deps/src/$name" -B "$deps/build/$name" -G Ninja -Wno-dev \
          -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
          -DCMAKE_INSTALL_PREFIX="$prefix" "$@" > "$deps/build-$name.log"
    cmake --build "$deps/build/$name" --parallel "$jobs" >> "$deps/build-$name.log"
    cmake --install "$deps/build/$name" >> "$deps/build-$name.log"
}

if [ ! -f "$prefix/.complete" ]; then
    echo "Building libpng and libjpeg-turbo for Windows..."
    rm -rf "$prefix"
    [ -n "$(ls "$deps"/sources/libpng1.6_*.orig.tar.* 2>/dev/null)" ] \
        && [ -n "$(ls "$deps"/sources/libjpeg-turbo_*.orig.tar.* 2>/dev/null)" ] || fetch_sources

    build_library libpng "$(ls "$deps"/sources/libpng1.6_*.orig.tar.*)" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
        -DZLIB_LIBRARY="/usr/$triplet/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triplet/include"
    build_library libjpeg "$(ls "$deps"/sources/libjpeg-turbo_*.orig.tar.*)" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF

    # JUCE's JPEG reader includes this internal header too.
    cp "$deps/src/libjpeg/jpegint.h" "$prefix/include/"
    # The Windows jconfig.h leaves out its boolean typedef once windows.h has been read,
    # but JUCE reads jpeglib.h inside a namespace of its own, where the typedef must be.
    sed -i 's/^#ifndef __RPCNDR_H__.*$/#if 1/' "$prefix/include/jconfig.h"
    touch "$prefix/.complete"
fi

#------------------------------------------------------------------------------
cmake -S . -B "$out/build" -G Ninja -Wno-dev \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DCMAKE_BUILD_TYPE=Release \
      -DJUCE_DIR=/usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 \
      -DZLIB_LIBRARY="/usr/$triplet/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$triplet/include" \
      -DPNG_LIBRARY_RELEASE="$prefix/lib/libpng16.a" -DPNG_PNG_INCLUDE_DIR="$prefix/include" \
      -DJPEG_LIBRARY_RELEASE="$prefix/lib/libjpeg.a" -DJPEG_INCLUDE_DIR="$prefix/include"
cmake --build "$out/build" --parallel "$jobs"

# The two deliverables, where people look for them.
artefacts="$out/build/targets/Korvalin_artefacts/Release"
rm -rf "$out/Korvalin.vst3"
cp -R "$artefacts/VST3/Korvalin.vst3" "$out/Korvalin.vst3"
cp "$artefacts/Standalone/Korvalin.exe" "$out/Korvalin.exe"
echo "Built $out/Korvalin.vst3 and $out/Korvalin.exe"

if [ "${1:-}" != --no-tests ]; then
    tools/test-windows.sh
fi
