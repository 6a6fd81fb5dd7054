#include "MillisecondClock.h"

#include <atomic>

namespace
{
    juce::uint32 juceCounter() noexcept  { return juce::Time::getMillisecondCounter(); }

    std::atomic<MillisecondClock::RawCounter> rawCounter { juceCounter };
    std::atomic<juce::uint64> lastReading { 0 };
}

namespace MillisecondClock
{
    juce::int64 now() noexcept
    {
        const auto raw = (juce::uint64) rawCounter.load() ();
        auto previous = lastReading.load();

        for (;;)
        {
            auto extended = (previous & ~(juce::uint64) 0xffffffffu) | raw;

            // A reading far below the previous one means the 32-bit counter wrapped.
            if (extended + 0x80000000u < previous)
                extended += (juce::uint64) 1 << 32;

            if (extended <= previous)
                return (juce::int64) juce::jmax ((juce::uint64) 1, extended);

            if (lastReading.compare_exchange_weak (previous, extended))
                return (juce::int64) extended;
        }
    }

    void setRawCounter (RawCounter counter) noexcept
    {
        rawCounter.store (counter != nullptr ? counter : juceCounter);
        lastReading.store (0);
    }
}
