#include "MillisecondClock.h"

#include <atomic>

namespace
{
    constexpr juce::int64 turnMs = (juce::int64) 1 << 32;
    constexpr juce::int64 maxLagMs = 60 * 60 * 1000;

    juce::uint32 juceCounter() noexcept  { return juce::Time::getMillisecondCounter(); }

    std::atomic<MillisecondClock::RawCounter> rawCounter { juceCounter };
    std::atomic<juce::int64> newestReading { 0 };

    /** The value of raw in the turn that puts it at or after newest - maxLagMs. */
    juce::int64 extend (juce::uint32 raw, juce::int64 newest) noexcept
    {
        if (newest == 0)
            return raw;

        const auto earliest = newest - maxLagMs;
        auto value = earliest + (juce::int64) (juce::uint32) (raw - (juce::uint32) earliest);

        // Nothing comes before the first turn: early on, a reading "far behind" is ahead.
        if (value < 0)
            value += turnMs;

        return value;
    }
}

namespace MillisecondClock
{
    juce::int64 now() noexcept
    {
        const auto raw = rawCounter.load() ();
        auto newest = newestReading.load();

        for (;;)
        {
            const auto value = extend (raw, newest);

            if (value <= newest)
                return juce::jmax ((juce::int64) 1, value);

            if (newestReading.compare_exchange_weak (newest, value))
                return value;
        }
    }

    void setRawCounter (RawCounter counter) noexcept
    {
        rawCounter.store (counter != nullptr ? counter : juceCounter);
        newestReading.store (0);
    }
}
