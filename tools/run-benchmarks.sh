#!/bin/sh
# What the worst stored input that the bounds accept costs, in a Release build: restoring
# a plug-in state, opening the settings store, saving into the settings file (the goal is
# at most 20 ms each). Those named "...InANewProcess" run the program again for each
# iteration and report the first such operation in that process, timed there alone.
# Arguments go to Google Benchmark, e.g. --benchmark_repetitions=3
# --benchmark_report_aggregates_only=true.
set -eu
cd "$(dirname "$0")/.."

tools/install-dependencies.sh test
cmake -S . -B build/benchmarks -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/benchmarks --parallel "$(nproc)" --target korvalin_benchmarks

# A processor looks for the lamp as soon as it exists: only loopback here.
exec tools/in-private-network.sh build/benchmarks/tests/korvalin_benchmarks_artefacts/Release/korvalin_benchmarks "$@"
