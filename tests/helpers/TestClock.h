/*
 * Puts the engine's millisecond counter under the test's control: while an instance lives,
 * MillisecondClock reads it from one static atomic that set and advance change, and the destructor
 * passes nullptr back.
 */
#pragma once

#include "engine/MillisecondClock.h"

/** Puts the engine's millisecond counter under the test's control while it lives. */
class TestClock
{
public:
    explicit TestClock (juce::uint32 start = 1000000)
    {
        raw().store (start);
        MillisecondClock::setRawCounter ([]() noexcept { return raw().load(); });
    }

    ~TestClock()                                    { MillisecondClock::setRawCounter (nullptr); }

    void set (juce::uint32 value)                   { raw().store (value); }
    void advance (juce::uint32 ms)                  { raw().store (raw().load() + ms); }
    juce::uint32 rawValue() const                   { return raw().load(); }
    juce::int64 now() const                         { return MillisecondClock::now(); }

private:
    /* A single function-local static shared by every instance, so two clocks alive at once move
       the same counter. */
    static std::atomic<juce::uint32>& raw()         { static std::atomic<juce::uint32> value { 0 }; return value; }

    JUCE_DECLARE_NON_COPYABLE (TestClock)
};
