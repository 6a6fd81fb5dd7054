/*
 * Lets a benchmark time an operation as the first of its kind in a fresh process. run starts this
 * executable again with the flag and an operation name, and the child recognises them through
 * requestedOperation. The child then times the operation with millisecondsOf and prints the result
 * with report, and run parses that last output line.
 */
#include "NewProcessTiming.h"

#include <cstdio>
#include <cstring>

namespace
{
    const char* const flag = "--korvalin-once";
}

juce::String NewProcessTiming::requestedOperation (int argc, char** argv)
{
    // Only exactly "program flag operation" counts; anything else yields an empty string, meaning
    // an ordinary benchmark run.
    return argc == 3 && std::strcmp (argv[1], flag) == 0 ? juce::String (argv[2]) : juce::String();
}

double NewProcessTiming::run (benchmark::State& state, const juce::String& operation, const juce::String& expected)
{
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    if (! child.start (juce::StringArray { self, flag, operation }, juce::ChildProcess::wantStdOut))
    {
        state.SkipWithError ("cannot run the benchmark program again");
        return -1.0;
    }

    // The last line is the report; anything before it is not.
    const auto output = child.readAllProcessOutput().trim();
    const auto words = juce::StringArray::fromTokens (output.fromLastOccurrenceOf ("\n", false, false), false);

    if (! child.waitForProcessToFinish (60000) || child.getExitCode() != 0 || words.size() != 2 || words[1] != expected)
    {
        state.SkipWithError (("the new process reported \"" + output + "\", not its time and " + expected).toRawUTF8());
        return -1.0;
    }

    // The child reports milliseconds, so "12.345 saved" gives 0.012345 seconds.
    return words[0].getDoubleValue() / 1000.0;
}

double NewProcessTiming::millisecondsOf (const std::function<void()>& operation)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    operation();
    return juce::Time::getMillisecondCounterHiRes() - start;
}

void NewProcessTiming::report (double milliseconds, const juce::String& check)
{
    std::printf ("%.3f %s\n", milliseconds, check.toRawUTF8());
    std::fflush (stdout);
}
