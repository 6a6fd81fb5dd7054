#pragma once

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <functional>

/** One operation timed as the first of its kind in a process: the benchmark program runs
    itself again for it, and the new process times the operation alone (not its own start,
    nor what the operation needs first) and prints that time and what it checked. JUCE
    keeps process-wide state, such as its pool of names, that makes the first parse of a
    text cost more than the next ones. */
namespace NewProcessTiming
{
    /** The operation this process was started for, or an empty string when it was started
        as the benchmark program. */
    juce::String requestedOperation (int argc, char** argv);

    /** Runs this program again for the operation. Returns the time the new process
        measured, in seconds, or a negative number, with the benchmark failed, when it
        failed or its check did not come out as expected. */
    double run (benchmark::State& state, const juce::String& operation, const juce::String& expected);

    /** In the new process: how long the operation takes. */
    double millisecondsOf (const std::function<void()>& operation);

    /** In the new process: what run reads. */
    void report (double milliseconds, const juce::String& check);
}
