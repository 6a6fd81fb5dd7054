#pragma once

#include <juce_core/juce_core.h>

/** The one place the engine reads time from.

    Production reads juce::Time::getMillisecondCounter(). The 32-bit counter wraps
    after about 49.7 days; this clock carries the wraps into the upper bits, so the
    values it hands out only ever grow and plain differences stay right across a wrap.
    0 is never returned, so a stamp of 0 keeps meaning "never".

    Lock-free and allocation-free: safe on the audio thread.
*/
namespace MillisecondClock
{
    using RawCounter = juce::uint32 (*)();

    /** The current time in milliseconds, widened to 64 bits. */
    juce::int64 now() noexcept;

    /** Replaces the raw 32-bit counter (tests drive time through this); nullptr restores
        JUCE's counter. Also forgets any wraps seen so far. */
    void setRawCounter (RawCounter counter) noexcept;
}
