#!/bin/sh
# Builds the fuzz targets (fuzz/, in build/fuzz, with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for a bounded time, side by side, each in a
# private network with only loopback up. Any finding (crash, hang, leak, sanitizer report,
# broken check) fails the run; its input is kept in build/fuzz/run/<target>/findings.
#
#   tools/run-fuzzers.sh [seconds per target, default 60] [target ...]
#
# Targets: datagram, state, settings. The committed seeds (fuzz/corpus/<target>, and the
# hostile inputs in tests/fixtures/hostile-inputs) are only read: what a run learns goes
# to build/fuzz/run/<target>/corpus and starts afresh each run.
set -eu
cd "$(dirname "$0")/.."
root="$(pwd)"

seconds="${1:-60}"
[ $# -gt 0 ] && shift
targets="${*:-datagram state settings}"

# A single input may take this long before it counts as a hang.
per_input_timeout=10

# Memory an input may take before it counts as a finding: in all, and in one allocation.
# JUCE's base64 decoder, for one, allocates whatever size the text declares before it
# reads the rest, and a declared 2 GB would pass under the total alone.
rss_limit_mb=2048
malloc_limit_mb=512

tools/install-dependencies.sh fuzz
export ASAN_SYMBOLIZER_PATH="${ASAN_SYMBOLIZER_PATH:-/usr/lib/llvm-14/bin/llvm-symbolizer}"
CC=clang-14 CXX=clang++-14 cmake -S fuzz -B build/fuzz -G Ninja -DKORVALIN_SOURCE_DIR="$root"
cmake --build build/fuzz --parallel "$(nproc)"

run_target()
{
    target="$1"
    work="build/fuzz/run/$target"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/findings" "$work/hostile"

    # Long enough for the seeds at their bounds to be read whole: the settings file takes
    # an audio setup of up to 32 KB.
    case "$target" in
        datagram) dict=fuzz/datagram.dict; max_len=200 ;;
        state)    dict=fuzz/xml.dict;      max_len=4096; cp tests/fixtures/hostile-inputs/state-* "$work/hostile/" ;;
        settings) dict=fuzz/xml.dict;      max_len=40960; cp tests/fixtures/hostile-inputs/settings-* "$work/hostile/" ;;
        *) echo "No fuzz target '$target' (datagram, state, settings)" >&2; return 2 ;;
    esac

    # The processes' homes, in memory where there is some, gone afterwards whatever happened.
    scratch="$(mktemp -d "$([ -d /dev/shm ] && echo /dev/shm || echo /tmp)/korvalin-fuzz-$target.XXXXXX")"

    # New inputs go to the first folder only; the seeds are read from the others.
    status=0
    TMPDIR="$scratch" tools/in-private-network.sh "build/fuzz/fuzz-$target" \
        -max_total_time="$seconds" -timeout="$per_input_timeout" -max_len="$max_len" \
        -rss_limit_mb="$rss_limit_mb" -malloc_limit_mb="$malloc_limit_mb" \
        -dict="$dict" -artifact_prefix="$work/findings/" -print_final_stats=1 \
        "$work/corpus" "fuzz/corpus/$target" "$work/hostile" \
        > "$work/log.txt" 2>&1 || status=$?

    rm -rf "$scratch"
    return $status
}

# Side by side: each target has a network of its own, so their sockets never meet.
pids=""
for target in $targets; do
    run_target "$target" &
    pids="$pids $!"
done

failed=""
set -- $targets
for pid in $pids; do
    target="$1"
    shift
    log="build/fuzz/run/$target/log.txt"

    if wait "$pid" && [ -z "$(ls -A "build/fuzz/run/$target/findings")" ]; then
        echo "fuzz-$target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" || echo done)"
    else
        failed="$failed $target"
        echo "fuzz-$target FAILED; the end of $log:"
        tail -n 60 "$log"
        ls -l "build/fuzz/run/$target/findings"
    fi
done

if [ -n "$failed" ]; then
    echo "Fuzzing found faults in:$failed"
    exit 1
fi
