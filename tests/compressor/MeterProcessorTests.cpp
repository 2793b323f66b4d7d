#include <compressor/MeterProcessor.h>

#include <support/AllocationCounter.h>
#include <support/TestSignals.h>

#include <gtest/gtest.h>

#include <cfenv>
#include <chrono>
#include <cmath>
#include <thread>

using namespace mtr;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 4096;

/** A block of `numSamples` with per-channel functions of the sample index. */
template <typename Fn>
juce::AudioBuffer<float> makeBlock (int numChannels, int numSamples, Fn&& sampleAt)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, sampleAt (ch, i));
    return b;
}

juce::AudioBuffer<float> constantBlock (int numChannels, int numSamples, float value)
{
    return makeBlock (numChannels, numSamples, [value] (int, int) { return value; });
}

int measureAll (MeterProcessor<float>& m)
{
    int blocks = 0;
    while (m.measureNextBlock())
        ++blocks;
    return blocks;
}

MeterSnapshot snapshotOf (const MeterProcessor<float>& m)
{
    MeterSnapshot s;
    m.getSnapshot (s);
    return s;
}

/** Moves `from` toward `target` by one measuring block at 44.1 kHz with time constant tau. */
float oneBlockToward (float tau, float target, float from)
{
    return target + std::pow (0.01f, (float) (blockSize + 1) / (float) rate / tau) * (from - target);
}
} // namespace

TEST (MeterProcessor, BeforePrepareNothingIsMeasuredOrShown)
{
    MeterProcessor<float> m (MeterProcessor<float>::Measuring::byCaller);
    EXPECT_FALSE (m.reversed);
    EXPECT_EQ (m.getNumChannels(), 1);
    EXPECT_EQ (m.getLevel (0), -100.0f);

    m.pushSamples (constantBlock (1, blockSize, 0.5f), 1);
    EXPECT_FALSE (m.measureNextBlock());

    MeterSnapshot s;
    s.numChannels = 42;
    s.peak.fill (7.0f);
    m.getSnapshot (s);
    EXPECT_EQ (s.numChannels, 42);
    EXPECT_EQ (s.peak[0], 7.0f);
}

TEST (MeterProcessor, SilenceReadsTheFloor)
{
    MeterProcessor<float> m (MeterProcessor<float>::Measuring::byCaller);
    m.prepare (2, rate);

    // Ten measuring blocks are 0.93 s: the 0.6 s level time constant has settled.
    m.pushSamples (constantBlock (2, 10 * blockSize, 0.0f), 2);
    EXPECT_EQ (measureAll (m), 10);

    const auto s = snapshotOf (m);
    EXPECT_EQ (s.numChannels, 2);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        EXPECT_FLOAT_EQ (s.peak[ch], -113.0203f);
        EXPECT_FLOAT_EQ (s.maxPeak[ch], -113.0203f);
        EXPECT_NEAR (s.level[ch], -110.0100f, 0.01f);
        EXPECT_EQ (s.clipCount[ch], 0);
    }
    EXPECT_FLOAT_EQ (m.getLevel (1), -113.0203f);
}

TEST (MeterProcessor, ItsThreadMeasuresSilenceWhateverTrapsTheThreadThatStartedItHad)
{
    // A host may run its threads with floating-point traps on. The meter's own thread, started from the
    // host's, must not take them over and end the host's process on the level of a silent block.
    MeterProcessor<float> m;
    feenableexcept (FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    m.prepare (2, rate);
    fedisableexcept (FE_ALL_EXCEPT);

    m.pushAndNotify (constantBlock (2, 2 * blockSize, 0.0f), 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (m.hasBlockWaiting() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_FALSE (m.hasBlockWaiting());
    EXPECT_FLOAT_EQ (snapshotOf (m).peak[0], -113.0203f);
}

TEST (MeterProcessor, FullScaleSineReadsZeroDbWithoutClips)
{
    MeterProcessor<float> m (MeterProcessor<float>::Measuring::byCaller);
    m.prepare (1, rate);

    // 0.9999 is as loud as a sine gets without its samples counting as clipped.
    const auto sine = orvix::test::makeSine (997.0, rate, 10 * blockSize, 0.9999f);
    m.pushSamples (makeBlock (1, 10 * blockSize, [&] (int, int i) { return sine[(size_t) i]; }), 1);
    measureAll (m);

    const auto s = snapshotOf (m);
    // The level starts at the floor and has 0.08 % of that distance left after ten blocks.
    const auto remaining = std::pow (0.01f, 10.0f * (float) (blockSize + 1) / (float) rate / 0.6f);
    EXPECT_NEAR (s.level[0], meterFloorDb * remaining, 0.01f);
    EXPECT_NEAR (s.peak[0], 0.0f, 0.01f);
    EXPECT_NEAR (s.maxPeak[0], 0.0f, 0.01f);
    EXPECT_EQ (s.clipCount[0], 0);
}

TEST (MeterProcessor, CountsSamplesBeyondTheClipThreshold)
{
    struct Case
    {
        float sample;
        int clips;
    };

    for (const auto c : { Case { 0.9999f, 0 }, Case { 0.99991f, 1 }, Case { -0.99991f, 1 }, Case { 1.5f, 1 }, Case { INFINITY, 1 }, Case { NAN, 1 } })
    {
        SCOPED_TRACE (c.sample);
        MeterProcessor<float> m (MeterProcessor<float>::Measuring::byCaller);
        m.prepare (1, rate);
        m.pushSamples (makeBlock (1, blockSize, [&] (int, int i) { return i == 100 ? c.sample : 0.0f; }), 1);
        ASSERT_TRUE (m.measureNextBlock());

        const auto s = snapshotOf (m);
        EXPECT_EQ (s.clipCount[0], c.clips);
        EXPECT_FALSE (std::isnan (s.level[0]));
        EXPECT_FALSE (std::isnan (s.peak[0]));
    }
}

TEST (MeterProcessor, MeasuresOneWholeBlockPerCall)
{
    MeterProcessor<float> m (MeterProcessor<float>::Measuring::byCaller);
    m.prepare (1, rate);

    m.pushSamples (constantBlock (1, blockSize - 1, 0.5f), 1);
    EXPECT_FALSE (m.hasBlockWaiting());
    EXPECT_FALSE (m.measureNextBlock());

    m.pushSamples (constantBlock (1, blockSize + 1, 0.5f), 1);
    EXPECT_TRUE (m.measureNextBlock());
    EXPECT_TRUE (m.measureNextBlock());
    EXPECT_FALSE (m.measureNextBlock());
}

TEST (MeterProcessor, APushThatDoesNotFitIsDroppedWhole)
{
    MeterProcessor<float> m (MeterProcessor<float>::Measuring::byCaller);
    m.prepare (1, 32768.0); // the FIFO holds one second, one slot kept free: 32767 samples

    m.pushSamples (constantBlock (1, 28000, 0.0f), 1);
    m.pushSamples (constantBlock (1, 4800, 0.5f), 1);  // 4767 free: dropped, not cut short
    m.pushSamples (constantBlock (1, 4767, 0.25f), 1); // exactly fits

    EXPECT_EQ (measureAll (m), 32767 / blockSize);
    EXPECT_NEAR (snapshotOf (m).maxPeak[0], -12.0412f, 1.0e-3f);
}

TEST (MeterProcessor, ResetShowsTheFloorAndIgnoresLaterPushes)
{
    MeterProcessor<float> m (MeterProcessor<float>::Measuring::byCaller);
    m.prepare (1, rate);
    m.pushSamples (constantBlock (1, blockSize, 0.5f), 1);
    ASSERT_TRUE (m.measureNextBlock());
    EXPECT_NEAR (m.getLevel (0), -6.0206f, 1.0e-3f);

    m.pushSamples (constantBlock (1, blockSize, 0.5f), 1);
    m.reset();
    EXPECT_FALSE (m.isPrepared());
    EXPECT_FLOAT_EQ (m.getLevel (0), meterFloorDb);

    m.pushSamples (constantBlock (1, blockSize, 0.5f), 1);
    EXPECT_FALSE (m.measureNextBlock());
}

TEST (MeterProcessor, StereoCorrelationAndBalance)
{
    struct Case
    {
        const char* name;
        float left, right; // gains applied to one sine
        float correlation, balance;
    };

    const Case cases[] = {
        { "in phase", 0.5f, 0.5f, 1.0f, 0.0f },
        { "anti-phase", 0.5f, -0.5f, -1.0f, 0.0f },
        { "right louder", 0.25f, 0.5f, 1.0f, 0.5f },
        { "left louder, anti-phase", -0.5f, 0.25f, -1.0f, -0.5f },
        { "near silence", 0.00005f, -0.00005f, 1.0f, 0.0f },
    };

    const auto sine = orvix::test::makeSine (441.0, rate, blockSize);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MeterProcessor<float> m (MeterProcessor<float>::Measuring::byCaller);
        m.prepare (2, rate);
        m.pushSamples (makeBlock (2, blockSize, [&] (int ch, int i) { return (ch == 0 ? c.left : c.right) * sine[(size_t) i]; }), 2);
        ASSERT_TRUE (m.measureNextBlock());

        // One block moves the smoothed values from their rest (1, 0) toward the block's values.
        EXPECT_NEAR (m.getCorrelation(), oneBlockToward (1.2f, c.correlation, 1.0f), 1.0e-3f);
        EXPECT_NEAR (m.getBalance(), oneBlockToward (1.2f, c.balance, 0.0f), 1.0e-3f);
    }
}

TEST (MeterProcessor, MissingChannelsOfAPushAreSilence)
{
    MeterProcessor<float> m (MeterProcessor<float>::Measuring::byCaller);
    m.prepare (2, rate);
    m.pushSamples (constantBlock (1, blockSize, 0.5f), 1);
    ASSERT_TRUE (m.measureNextBlock());

    const auto s = snapshotOf (m);
    EXPECT_NEAR (s.peak[0], -6.0206f, 1.0e-3f);
    EXPECT_FLOAT_EQ (s.peak[1], meterFloorDb);
}

TEST (MeterProcessor, PushingAllocatesNothing)
{
    auto m = makeMeterProcessor();
    m->prepare (2, rate);
    const auto block = constantBlock (2, 512, 0.25f);

    {
        orvix::test::ScopedAllocationCounter counter;
        for (int i = 0; i < 16; ++i)
            m->pushAndNotify (block, 2);
        EXPECT_EQ (counter.count(), 0u);
    }

    m->reset();
}

TEST (MeterProcessor, OwnThreadMeasuresWhatIsPushed)
{
    auto m = makeMeterProcessor();
    EXPECT_FALSE (m->isThreadRunning());
    EXPECT_EQ (m->getThreadName(), "meter_calc");

    m->prepare (2, rate);
    EXPECT_TRUE (m->isThreadRunning());
    m->pushAndNotify (constantBlock (2, blockSize, 0.5f), 2);

    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    while (snapshotOf (*m).maxPeak[1] < -7.0f && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);

    EXPECT_NEAR (snapshotOf (*m).maxPeak[1], -6.0206f, 1.0e-3f);

    m->reset();
    EXPECT_FALSE (m->isThreadRunning());
    EXPECT_FLOAT_EQ (snapshotOf (*m).maxPeak[1], meterFloorDb);
}

TEST (MeterProcessor, OwnThreadMeasuresEveryBlockThroughBurstsAndPauses)
{
    // While audio flows the thread wakes on its own timer; after a pause it sleeps until a push wakes it.
    // Neither way may leave a whole measuring block waiting.
    auto m = makeMeterProcessor();
    m->prepare (2, rate);

    auto drained = [&m] {
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        while (m->hasBlockWaiting() && juce::Time::getMillisecondCounter() < deadline)
            juce::Thread::sleep (1);
        return ! m->hasBlockWaiting();
    };

    const float levels[] = { 0.125f, 0.5f };
    for (const float level : levels)
    {
        SCOPED_TRACE (level);
        const auto block = constantBlock (2, 512, level);
        for (int i = 0; i < 40; ++i) // about half a second of audio, much faster than real time
            m->pushAndNotify (block, 2);
        ASSERT_TRUE (drained());
        EXPECT_NEAR (snapshotOf (*m).maxPeak[0], 20.0f * std::log10 (level), 1.0e-3f);

        // Longer than the thread keeps looking by itself.
        juce::Thread::sleep (MeterProcessor<float>::sleepAfterIdleMs + 50);
    }

    m->reset();
}

// Run under ThreadSanitizer too: prepare again while the thread has work, feed from an audio
// thread while the message thread reads, and stop.
TEST (MeterProcessor, ThreadStartsAndStopsRepeatedly)
{
    auto m = makeMeterProcessor();
    const auto block = constantBlock (2, 512, 0.5f);

    for (int round = 0; round < 20; ++round)
    {
        m->prepare (2, rate);
        m->pushAndNotify (constantBlock (2, blockSize, 0.25f), 2);
        m->prepare (round % 2 == 0 ? 1 : 2, round % 3 == 0 ? 96000.0 : 48000.0);

        std::thread audio ([&] {
            for (int i = 0; i < 24; ++i)
                m->pushAndNotify (block, 2);
        });

        MeterSnapshot s;
        for (int i = 0; i < 50; ++i)
        {
            m->getSnapshot (s);
            (void) m->getNumChannels();
        }

        audio.join();

        if (round % 4 == 3)
            m->reset();
    }

    m->reset();
    EXPECT_FALSE (m->isThreadRunning());
}
