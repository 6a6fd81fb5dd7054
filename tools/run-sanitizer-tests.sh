#!/bin/sh
# Builds the plug-in, the standalone program, the tools and the tests with AddressSanitizer
# and UndefinedBehaviorSanitizer (build/asan) and runs the whole test suite, each test in its
# own private network. A sanitizer report ends the reporting process with an error, so the
# test that ran it fails.
#
# Left out: the Ardour end-to-end tests, which load the plug-in into the Ardour DAW. Ardour
# is not built with the sanitizers, and the sanitizer runtime has to be the first library
# of a process: an instrumented plug-in cannot be loaded into it.
set -eu
cd "$(dirname "$0")/.."

tools/install-dependencies.sh test

sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_CXX_FLAGS="$sanitize" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined"

# Test discovery runs the test program as part of the build: the options hold from here.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

cmake --build build/asan --parallel "$(nproc)"

cd build/asan
ctest --parallel "$(nproc)" --output-on-failure --exclude-regex ArdourEndToEnd
