#!/bin/sh
# Sets everything up on a fresh Debian 12 machine, builds the plug-in, the standalone
# program and the tests, and runs the whole suite (each test in its own private network).
set -eu
cd "$(dirname "$0")/.."

tools/install-dependencies.sh test
cmake -S . -B build/tests -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build/tests --parallel "$(nproc)"
cd build/tests
ctest --parallel "$(nproc)" --output-on-failure
