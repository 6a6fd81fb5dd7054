#pragma once

#include <juce_core/juce_core.h>

/** The one place the engine reads time from.

    Production reads juce::Time::getMillisecondCounter(). That 32-bit counter wraps
    after about 49.7 days; this clock carries the wraps into the upper bits, so the
    time between two readings is a plain difference, also across a wrap. 0 is never
    returned, so a stamp of 0 keeps meaning "never".

    Each reading is placed in the turn of the 32-bit counter that puts it closest after
    the newest reading handed out so far, allowing it to lag that one by up to an hour:
    a thread may read the counter just before a wrap and compare it with the newest
    reading only after another thread has seen the wrap, and that reading is earlier,
    not a whole turn later. So a gap of up to about 49.6 days between readings in the
    process is carried across correctly. The engine reads the clock at least every
    100 ms while any processor exists.

    Lock-free and allocation-free: safe on the audio thread.
*/
namespace MillisecondClock
{
    using RawCounter = juce::uint32 (*)();

    /** The current time in milliseconds, widened to 64 bits; never 0. */
    juce::int64 now() noexcept;

    /** Replaces the raw 32-bit counter (tests drive time through this); nullptr restores
        JUCE's counter. Also forgets every reading so far, so the next one starts afresh. */
    void setRawCounter (RawCounter counter) noexcept;
}
