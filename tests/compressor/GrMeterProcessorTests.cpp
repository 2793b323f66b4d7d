/*
 * Checks the gain reduction meter, whose readings rest at 0 dB and grow downward, so a deeper
 * reduction is a more negative number. Most tests drive channel 0 in fixed time steps through
 * step(); the others go through pushReductions(), where the sample count and the prepared rate
 * give the elapsed time. prepare() comes first, as there are no channels before it.
 */
#include <compressor/GrMeterProcessor.h>

#include <gtest/gtest.h>

using namespace mtr;

namespace
{
constexpr float dt = 0.125f;

void step (GrMeterProcessor& gr, float reductionDb, float seconds = dt)
{
    // The processor's lock is held over the whole run of updates.
    const juce::ScopedLock sl (gr.getLock());
    for (int i = 0; i < (int) std::lround (seconds / dt); ++i)
        gr.updateChannel (0, dt, reductionDb, 0.0f, 0.0f, 0);
}
} // namespace

TEST (GrMeterProcessor, IsReversedAndRestsAtZero)
{
    GrMeterProcessor gr;
    EXPECT_TRUE (gr.reversed);
    EXPECT_EQ (gr.getNumChannels(), 0);

    gr.prepare (2, 48000.0);
    EXPECT_EQ (gr.getNumChannels(), 2);
    EXPECT_EQ (gr.getLevel (0), 0.0f);
}

TEST (GrMeterProcessor, DeeperReductionIsTakenAtOnceAndReleasesAt52DbPerSecond)
{
    GrMeterProcessor gr;
    gr.prepare (2, 48000.0);

    step (gr, -12.0f);
    EXPECT_FLOAT_EQ (gr.getLevel (0), -12.0f);

    step (gr, 0.0f);
    // One step releases 52 * 0.125 = 6.5 dB, from -12 to -5.5.
    EXPECT_NEAR (gr.getLevel (0), -12.0f + 52.0f * dt, 1.0e-4f);

    step (gr, 0.0f, 0.25f);
    EXPECT_FLOAT_EQ (gr.getLevel (0), 0.0f); // never beyond the reading
}

TEST (GrMeterProcessor, HoldKeepsTheDeepestReductionForSixSeconds)
{
    GrMeterProcessor gr;
    gr.prepare (2, 48000.0);
    step (gr, -12.0f);
    step (gr, 0.0f, 5.875f);

    MeterSnapshot s;
    gr.getSnapshot (s);
    EXPECT_FLOAT_EQ (s.peakHold[0], -12.0f);
    EXPECT_FLOAT_EQ (s.peak[0], 0.0f);

    // The first of these eight steps brings the hold to 6 s and already releases, so the full
    // second counts: 26 / 3 = 8.67 dB, leaving -3.33.
    step (gr, 0.0f, 1.0f);
    gr.getSnapshot (s);
    EXPECT_NEAR (s.peakHold[0], -12.0f + 26.0f / 3.0f, 1.0e-3f);

    step (gr, 0.0f, 1.0f);
    gr.getSnapshot (s);
    EXPECT_FLOAT_EQ (s.peakHold[0], 0.0f);
}

TEST (GrMeterProcessor, PositiveOrInvalidReductionsReadAsZero)
{
    GrMeterProcessor gr;
    gr.prepare (2, 48000.0);
    step (gr, 6.0f);
    EXPECT_EQ (gr.getLevel (0), 0.0f);

    step (gr, std::nanf (""));
    EXPECT_EQ (gr.getLevel (0), 0.0f);
}

TEST (GrMeterProcessor, SnapshotWritesOnlyPeakAndHold)
{
    GrMeterProcessor gr;
    gr.prepare (2, 48000.0);
    gr.pushReductions (4800, -3.0f, -9.0f);

    MeterSnapshot s;
    // Marker values that must survive the snapshot call.
    s.numChannels = 42;
    s.level.fill (7.0f);
    s.maxPeak.fill (7.0f);
    gr.getSnapshot (s);

    EXPECT_EQ (s.numChannels, 42);
    EXPECT_EQ (s.level[0], 7.0f);
    EXPECT_EQ (s.maxPeak[1], 7.0f);
    EXPECT_FLOAT_EQ (s.peak[0], -3.0f);
    EXPECT_FLOAT_EQ (s.peak[1], -9.0f);
    EXPECT_FLOAT_EQ (s.peakHold[1], -9.0f);
}

TEST (GrMeterProcessor, BlockElapsedTimeComesFromTheSampleRate)
{
    GrMeterProcessor gr;
    gr.prepare (2, 48000.0);
    gr.pushReductions (512, -12.0f, -12.0f);
    gr.pushReductions (4800, 0.0f, 0.0f); // 0.1 s

    // 4800 samples at 48 kHz last 0.1 s, which releases 5.2 dB.
    EXPECT_NEAR (gr.getLevel (1), -12.0f + 5.2f, 1.0e-4f);

    gr.reset();
    MeterSnapshot s;
    gr.getSnapshot (s);
    EXPECT_EQ (s.peak[1], 0.0f);
    EXPECT_EQ (s.peakHold[1], 0.0f);
}
