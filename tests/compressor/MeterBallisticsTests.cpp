#include <compressor/MeterBallistics.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace mtr;

namespace
{
// A time step that binary floating point represents exactly, so hold timers reach 6 s on the dot.
constexpr float dt = 0.125f;

/** Runs `seconds` of steps of channel 0 with a fixed reading and returns the last snapshot. */
MeterSnapshot run (MeterBallistics& b, float seconds, float peak, float levelDb = meterFloorDb)
{
    const auto steps = (int) std::lround (seconds / dt);
    for (int i = 0; i < steps; ++i)
        b.updateChannel (0, dt, peak, 0.0f, levelDb, 0);

    MeterSnapshot s;
    b.copyTo (s);
    return s;
}
} // namespace

TEST (MeterBallistics, ApproachLeavesOnePercentAfterTau)
{
    EXPECT_NEAR (approachExponentially (0.6f, 0.6f, 0.0f, -100.0f), -1.0f, 1.0e-4f);
    EXPECT_NEAR (approachExponentially (1.2f, 2.4f, 1.0f, -1.0f), 1.0f - 2.0f * 1.0e-4f, 1.0e-6f);
    EXPECT_EQ (approachExponentially (0.0f, 0.1f, 5.0f, -3.0f), 5.0f);
    EXPECT_EQ (approachExponentially (0.6f, 0.1f, 5.0f, 5.0f), 5.0f);
}

TEST (MeterBallistics, FreshStateReadsTheFloor)
{
    MeterBallistics b (2);
    MeterSnapshot s;
    b.copyTo (s);

    EXPECT_EQ (s.numChannels, 2);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        for (auto v : { s.level[ch], s.levelHold[ch], s.peak[ch], s.peakHold[ch], s.maxPeak[ch], s.maxSecondPeak[ch] })
            EXPECT_FLOAT_EQ (v, -113.0203f);
        EXPECT_EQ (s.clipCount[ch], 0);
    }
    EXPECT_EQ (b.getCorrelation(), 1.0f);
    EXPECT_EQ (b.getBalance(), 0.0f);
}

TEST (MeterBallistics, PeakFallsAt17Point3DbPerSecondAndHoldWaitsSixSeconds)
{
    MeterBallistics b (1);
    run (b, dt, 1.0f); // 0 dB

    auto s = run (b, 0.5f, 0.0f);
    EXPECT_NEAR (s.peak[0], -0.5f * 78.0f / 3.0f / 1.5f, 1.0e-3f);
    EXPECT_FLOAT_EQ (s.maxPeak[0], 0.0f);

    s = run (b, 5.375f, 0.0f); // 5.875 s since the drop
    EXPECT_FLOAT_EQ (s.peakHold[0], 0.0f);

    s = run (b, dt, 0.0f); // the timer reaches 6 s: the hold lets go
    EXPECT_LT (s.peakHold[0], 0.0f);

    const auto before = s.peakHold[0];
    s = run (b, 1.0f, 0.0f);
    EXPECT_NEAR (before - s.peakHold[0], 26.0f / 3.0f, 1.0e-3f);

    // Silence is reached, never passed: the peak stops at the floor.
    s = run (b, 10.0f, 0.0f);
    EXPECT_FLOAT_EQ (s.peak[0], meterFloorDb);
}

TEST (MeterBallistics, LouderReadingsReplaceAtOnceAndRestartTheHold)
{
    MeterBallistics b (1);
    run (b, 7.0f, std::pow (10.0f, -12.0f / 20.0f));
    auto s = run (b, dt, std::pow (10.0f, -6.0f / 20.0f));

    EXPECT_NEAR (s.peak[0], -6.0f, 1.0e-4f);
    EXPECT_NEAR (s.peakHold[0], -6.0f, 1.0e-4f);
    EXPECT_NEAR (s.maxPeak[0], -6.0f, 1.0e-4f);

    // Readings above 0 dB show in the peak but the hold is limited to 0 dB.
    s = run (b, dt, 2.0f);
    EXPECT_NEAR (s.peak[0], 6.0206f, 1.0e-3f);
    EXPECT_FLOAT_EQ (s.peakHold[0], 0.0f);
}

TEST (MeterBallistics, LevelHoldVanishesWhenItsTimeIsUp)
{
    MeterBallistics b (1);
    auto s = run (b, 10.0f, 1.0f, -6.0f);
    EXPECT_NEAR (s.level[0], -6.0f, 1.0e-3f);
    EXPECT_NEAR (s.levelHold[0], -6.0f, 1.0e-3f);

    s = run (b, 5.875f, 1.0f, -40.0f);
    EXPECT_NEAR (s.levelHold[0], -6.0f, 1.0e-3f);

    s = run (b, dt, 1.0f, -40.0f);
    EXPECT_FLOAT_EQ (s.levelHold[0], meterFloorDb);

    s = run (b, dt, 1.0f, -40.0f); // starts again from the current level
    EXPECT_NEAR (s.levelHold[0], s.level[0], 1.0e-4f);
}

TEST (MeterBallistics, LevelHoldHidesWhenNotBelowThePeakHold)
{
    MeterBallistics b (1);
    // A level of -3 dB with a peak of -6 dB cannot be shown under its peak hold.
    const auto s = run (b, 10.0f, std::pow (10.0f, -6.0f / 20.0f), -3.0f);
    EXPECT_FLOAT_EQ (s.levelHold[0], meterFloorDb);
}

TEST (MeterBallistics, ClipsAccumulateAndResetClearsValuesNotTimers)
{
    MeterBallistics b (2);
    b.updateChannel (1, dt, 1.0f, 0.5f, -3.0f, 3);
    b.updateChannel (1, dt, 1.0f, 0.5f, -3.0f, 2);
    b.setCorrelation (1.0f, -1.0f);

    MeterSnapshot s;
    b.copyTo (s);
    EXPECT_EQ (s.clipCount[1], 5);
    EXPECT_EQ (s.clipCount[0], 0);
    EXPECT_NEAR (s.maxSecondPeak[1], -6.0206f, 1.0e-3f);

    b.reset();
    b.copyTo (s);
    EXPECT_EQ (s.clipCount[1], 0);
    EXPECT_FLOAT_EQ (s.peak[1], meterFloorDb);
    EXPECT_FLOAT_EQ (s.maxPeak[1], meterFloorDb);
    EXPECT_EQ (b.getCorrelation(), 1.0f);
}

TEST (MeterBallistics, NotANumberReadsAsTheFloorAndNeverSticks)
{
    MeterBallistics b (1);
    const auto s = run (b, 1.0f, std::nanf (""), std::nanf (""));
    EXPECT_FLOAT_EQ (s.peak[0], meterFloorDb);
    EXPECT_FALSE (std::isnan (s.level[0]));

    b.updateChannel (7, dt, 1.0f, 1.0f, 0.0f, 1); // channels beyond six are ignored
}
