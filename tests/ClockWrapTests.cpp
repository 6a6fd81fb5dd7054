#include "helpers/TestClock.h"

#include <gtest/gtest.h>

// The engine's clock widens the 32-bit millisecond counter, which wraps after about
// 49.7 days; every rule of the lamp link measures time as a difference of its readings.

namespace
{
    constexpr juce::int64 turn = (juce::int64) 1 << 32;
}

TEST (MillisecondClock, NeverReadsZero)
{
    TestClock clock (0);
    EXPECT_EQ (clock.now(), 1);
    EXPECT_EQ (clock.now(), 1);

    clock.set (7);
    EXPECT_EQ (clock.now(), 7);
}

TEST (MillisecondClock, CountsOnAcrossWraps)
{
    TestClock clock (0xffffff00u);
    const auto start = clock.now();

    clock.advance (0x100);          // the counter reads 0
    EXPECT_EQ (clock.now() - start, 0x100);

    clock.advance (5000);
    EXPECT_EQ (clock.now() - start, 0x100 + 5000);

    // A second turn later, read once a day.
    for (int day = 1; day <= 50; ++day)
    {
        clock.advance (24u * 60 * 60 * 1000);
        clock.now();
    }

    EXPECT_EQ (clock.now() - start, 0x100 + 5000 + 50ll * 24 * 60 * 60 * 1000);
}

TEST (MillisecondClock, ReadingTakenJustBeforeAWrapStaysBeforeIt)
{
    // One thread reads the counter just before it wraps, is held up, and compares its
    // reading only after another thread has seen the wrap: its time is earlier, not a
    // whole turn later.
    TestClock clock (0xfffffff0u);
    const auto beforeWrap = clock.now();

    clock.set (20);
    const auto afterWrap = clock.now();
    EXPECT_EQ (afterWrap - beforeWrap, 36);

    clock.set (0xfffffff8u);
    EXPECT_EQ (clock.now(), beforeWrap + 8);

    clock.set (30);
    EXPECT_EQ (clock.now(), afterWrap + 10);
}

TEST (MillisecondClock, LongSilenceAcrossAWrapCountsForward)
{
    // No reading at all for 35 days, more than half a turn, with a wrap in between: as
    // when the plug-in stays loaded without an instance for weeks.
    TestClock clock (0xfffffff0u);
    clock.now();
    clock.set (2000000000u);
    const auto before = clock.now();
    ASSERT_GT (before, turn);

    const juce::uint32 silence = 35u * 24 * 60 * 60 * 1000;
    clock.advance (silence);
    EXPECT_EQ (clock.now() - before, (juce::int64) silence);
}
