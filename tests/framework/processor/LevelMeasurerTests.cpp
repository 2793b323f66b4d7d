/*
 * Checks how block peaks travel from LevelMeasurer to its clients, and how a gain maps to a place
 * on a meter. process measures each channel and offers the result in dB to the added clients,
 * which keep the highest one until takePeak reads it and empties the slot to -100 dB. Clients are
 * added by pointer, so the tests that add them remove them before they go out of scope.
 * gainToMeterPosition is a separate function with its own test.
 */
#include <framework/processor/LevelMeasurer.h>

#include <support/AllocationCounter.h>

#include <gtest/gtest.h>

#include <cmath>

using cmn::LevelMeasurer;

namespace
{
// Places one sample of the given size in the middle of a silent block, negated in odd channels.
// With the default 64 samples it sits at index 32.
juce::AudioBuffer<float> blockWithPeak (int numChannels, float peak, int numSamples = 64)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    b.clear();
    for (int ch = 0; ch < numChannels; ++ch)
        b.setSample (ch, numSamples / 2, ch % 2 == 0 ? peak : -peak);
    return b;
}

float dbOf (float gain)
{
    return 20.0f * std::log10 (gain);
}
} // namespace

TEST (LevelMeasurer, ReaderGetsTheHighestPeakSinceItsLastRead)
{
    LevelMeasurer::Ptr m (new LevelMeasurer());
    LevelMeasurer::Client client;
    m->addClient (&client);

    m->process (blockWithPeak (2, 0.5f), 64);
    m->process (blockWithPeak (2, 0.25f), 64);

    EXPECT_NEAR (client.takePeak (0).db, dbOf (0.5f), 1.0e-4f);
    EXPECT_NEAR (client.takePeak (1).db, dbOf (0.5f), 1.0e-4f); // negative samples count by magnitude
    EXPECT_EQ (client.takePeak (0).db, -100.0f);
    EXPECT_EQ (client.getNumChannels(), 2);

    // Silence offers -96 dB, which wins over an emptied slot.
    m->process (blockWithPeak (2, 0.0f), 64);
    EXPECT_EQ (client.takePeak (1).db, -96.0f);

    m->removeClient (&client);
}

TEST (LevelMeasurer, OnlyTheFirstSamplesAreMeasured)
{
    LevelMeasurer::Ptr m (new LevelMeasurer());
    LevelMeasurer::Client client;
    m->addClient (&client);

    m->process (blockWithPeak (1, 0.5f, 64), 32); // the peak sits at sample 32
    EXPECT_EQ (client.takePeak (0).db, -96.0f);

    m->process (blockWithPeak (1, 0.5f, 64), 1000); // more than the buffer holds
    EXPECT_NEAR (client.takePeak (0).db, dbOf (0.5f), 1.0e-4f);

    m->removeClient (&client);
}

TEST (LevelMeasurer, EqualPeakReplacesTheStoredOneAndItsTime)
{
    LevelMeasurer::Client client;
    client.offerPeak (0, { 5, -6.0f });
    client.offerPeak (0, { 9, -6.0f });
    // Only an equal or higher peak replaces the stored one, so this quieter one leaves time 9 in
    // place.
    client.offerPeak (0, { 12, -7.0f });

    const auto peak = client.takePeak (0);
    EXPECT_EQ (peak.timeMs, 9u);
    EXPECT_EQ (peak.db, -6.0f);
}

TEST (LevelMeasurer, MeasuresAtMostSixChannels)
{
    LevelMeasurer::Ptr m (new LevelMeasurer());
    LevelMeasurer::Client client;
    m->addClient (&client);

    m->process (blockWithPeak (8, 0.5f), 64);
    EXPECT_EQ (client.getNumChannels(), 6);
    EXPECT_NEAR (client.takePeak (5).db, dbOf (0.5f), 1.0e-4f);
    // Channel 6 is beyond the six measured ones and reads as an empty slot.
    EXPECT_EQ (client.takePeak (6).db, -100.0f);

    m->removeClient (&client);
}

TEST (LevelMeasurer, ClientsReadIndependentlyAndResetEmptiesAll)
{
    LevelMeasurer::Ptr m (new LevelMeasurer());
    LevelMeasurer::Client first, second;
    m->addClient (&first);
    m->addClient (&second);

    m->process (blockWithPeak (1, 0.5f), 64);
    EXPECT_NEAR (first.takePeak (0).db, dbOf (0.5f), 1.0e-4f);
    EXPECT_NEAR (second.takePeak (0).db, dbOf (0.5f), 1.0e-4f);

    m->process (blockWithPeak (1, 0.25f), 64);
    // Neither client has read the 0.25 peak yet, so both would still return it without the reset.
    m->reset();
    EXPECT_EQ (first.takePeak (0).db, -100.0f);
    EXPECT_EQ (second.takePeak (0).db, -100.0f);

    m->removeClient (&first);
    m->process (blockWithPeak (1, 0.25f), 64);
    EXPECT_EQ (first.takePeak (0).db, -100.0f);
    EXPECT_NEAR (second.takePeak (0).db, dbOf (0.25f), 1.0e-4f);

    m->removeClient (&second);
    m->process (blockWithPeak (1, 0.25f), 64); // no clients: nothing to do
}

TEST (LevelMeasurer, NonFiniteBlocksOfferNothingAndProcessingAllocatesNothing)
{
    LevelMeasurer::Ptr m (new LevelMeasurer());
    LevelMeasurer::Client client;
    m->addClient (&client);

    auto block = blockWithPeak (2, 0.5f, 512);
    // One infinite sample drops the whole block for channel 0, its 0.5 peak included; channel 1 is
    // still measured.
    block.setSample (0, 3, INFINITY);

    {
        orvix::test::ScopedAllocationCounter counter;
        m->process (block, 512);
        EXPECT_EQ (counter.count(), 0u);
    }

    EXPECT_EQ (client.takePeak (0).db, -100.0f);
    EXPECT_NEAR (client.takePeak (1).db, dbOf (0.5f), 1.0e-4f);

    m->removeClient (&client);
}

TEST (GainToMeterPosition, IsLinearInDbFromPlusTwelveToMinusNinetySix)
{
    struct Case
    {
        double gain, position;
    };

    // The position is (12 - dB) / 108, so -42 dB gives 54 / 108 = 0.5. The bottom is clamped to 1,
    // also for zero, negative and NaN gains, but the top is not: a gain of 10 is 20 dB and gives
    // -8 / 108.
    const Case cases[] = {
        { 0.0, 1.0 },
        { -0.5, 1.0 },
        { std::nan (""), 1.0 },
        { std::pow (10.0, -4.8), 1.0 },
        { 1.0e-9, 1.0 },
        { 1.0, 12.0 / 108.0 },
        { std::pow (10.0, 0.6), 0.0 },
        { 10.0, -8.0 / 108.0 },
        { std::pow (10.0, -42.0 / 20.0), 0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gain);
        EXPECT_NEAR (cmn::gainToMeterPosition (c.gain), c.position, 1.0e-12);
    }

    // The bottom is exact, not merely close.
    EXPECT_EQ (cmn::gainToMeterPosition (0.0), 1.0);
    EXPECT_EQ (cmn::gainToMeterPosition (1.0e-9), 1.0);
}
