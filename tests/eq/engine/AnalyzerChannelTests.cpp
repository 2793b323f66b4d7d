/*
 * These tests drive the spectrum analyser channel without any user interface. Samples go in
 * through pushSamples(), analyse() turns a full frame into smoothed decibel values, and the tests
 * read those as an array or as a drawn path. A channel has to be prepared with a usable sample
 * rate before it accepts samples. Most checks are exact calculations on one thread, with known
 * signals and frame counts; the last test runs configuration, input and analysis at the same time.
 */
#include <eq/engine/AnalyzerChannel.h>
#include <eq/engine/DisplayFrequencies.h>

#include <support/AllocationCounter.h>
#include <support/TestSignals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <thread>

namespace
{
using Values = std::array<float, bdx::AnalyzerChannel::numDisplayValues>;

// Only the rate varies between tests. The block size of 512 given here does not limit a push:
// tests below push 1000 and 2048 samples at once.
juce::dsp::ProcessSpec specAt (double rate)
{
    return { rate, 512, 2 };
}

Values displayOf (const bdx::AnalyzerChannel& channel)
{
    Values v {};
    channel.copyDisplayValues (v.data());
    return v;
}

/** Index of the display value whose frequency lies nearest to hz. */
size_t displayIndexNear (double hz)
{
    // Distance is measured on a logarithmic scale, so an octave up counts as much as an octave
    // down. The frequency table is read at its even entries, one for each display value. hz must
    // be above zero.
    size_t best = 0;
    for (size_t j = 0; j < bdx::AnalyzerChannel::numDisplayValues; ++j)
        if (std::abs (std::log (bdx::displayFrequencies[2 * j] / hz)) < std::abs (std::log (bdx::displayFrequencies[2 * best] / hz)))
            best = j;
    return best;
}

// The window includes both ends, so radius 3 looks at 7 values. The index is unsigned and
// unchecked: centre must be at least radius, and centre + radius must stay inside the array.
float maxAround (const Values& v, size_t centre, size_t radius)
{
    return *std::max_element (v.begin() + (long) (centre - radius), v.begin() + (long) (centre + radius + 1));
}

// Feeds small blocks as an audio callback would, with a shorter last one: 2047 samples make 42
// blocks of 48 and one of 31. The result of pushSamples() is ignored, so callers must stay within
// the FIFO's room.
void pushMono (bdx::AnalyzerChannel& channel, const float* data, int numSamples, int blockSize = 48)
{
    for (int start = 0; start < numSamples; start += blockSize)
    {
        const float* channels[] { data + start };
        channel.pushSamples (channels, 1, std::min (blockSize, numSamples - start));
    }
}

void pushSilence (bdx::AnalyzerChannel& channel, int numSamples)
{
    const std::vector<float> zeros ((size_t) numSamples, 0.0f);
    pushMono (channel, zeros.data(), numSamples);
}
} // namespace

TEST (AnalyzerChannel, FftSizeFollowsSampleRateAndBadRatesLeaveItUnprepared)
{
    // The frame grows with the rate, which keeps bins at about 21 to 23 Hz: 44100 / 2048 = 21.5
    // and 192000 / 8192 = 23.4. Zero, negative and non-finite rates give size 0.
    const std::pair<double, int> cases[] = { { 44100.0, 2048 }, { 48000.0, 2048 }, { 96000.0, 4096 }, { 192000.0, 8192 }, { 0.0, 0 }, { -48000.0, 0 }, { std::nan (""), 0 }, { INFINITY, 0 } };

    for (const auto& [rate, expected] : cases)
    {
        SCOPED_TRACE (rate);
        bdx::AnalyzerChannel channel (true);
        channel.prepare (specAt (rate));
        EXPECT_EQ (channel.getFftSize(), expected);

        const std::vector<float> block (512, 0.5f);
        const float* channels[] { block.data() };
        EXPECT_EQ (channel.pushSamples (channels, 1, 512), expected > 0);
        // False for the good rates too, because 512 samples are less than the smallest frame of
        // 2048.
        EXPECT_FALSE (channel.analyse());
    }
}

TEST (AnalyzerChannel, FullScaleSineReadsZeroDbOnOneChannelAndSixOnTwo)
{
    constexpr double rate = 48000.0;
    constexpr double binWidth = rate / 2048.0;
    // 9 * 23.4375 = 210.9 Hz, so the peak is looked up half a bin higher, near 222.7 Hz.
    const double hz = 9.0 * binWidth; // bin-centred; the display shows FFT bin i half a bin higher
    const auto sine = orvix::test::makeSine (hz, rate, 2048);
    const auto peakIndex = displayIndexNear (hz + 0.5 * binWidth);

    for (const bool ownFft : { true, false })
    {
        SCOPED_TRACE (ownFft ? "own FFT" : "JUCE FFT");
        bdx::AnalyzerChannel mono (ownFft), stereo (ownFft);
        mono.prepare (specAt (rate));
        stereo.prepare (specAt (rate));

        const float* one[] { sine.data() };
        const float* two[] { sine.data(), sine.data() };
        ASSERT_TRUE (mono.pushSamples (one, 1, 2048));
        ASSERT_TRUE (stereo.pushSamples (two, 2, 2048));
        ASSERT_TRUE (mono.analyse());
        ASSERT_TRUE (stereo.analyse());
        EXPECT_TRUE (mono.hasNewData.load());

        const auto monoValues = displayOf (mono);
        EXPECT_NEAR (maxAround (monoValues, peakIndex, 3), 0.0f, 1.0f);
        // Equal signals on two channels add in amplitude, and 20 * log10 (2) = 6.02 dB.
        EXPECT_NEAR (maxAround (displayOf (stereo), peakIndex, 3), 6.02f, 1.0f);
        // far from the tone the Hann leakage is low
        EXPECT_LT (monoValues[displayIndexNear (5000.0)], -60.0f);
    }
}

TEST (AnalyzerChannel, SilenceDecaysFromMinus144TowardMinus240AtTheSpeedCoefficient)
{
    bdx::AnalyzerChannel channel (true);
    channel.prepare (specAt (48000.0));
    const auto j = displayIndexNear (1000.0);
    EXPECT_FLOAT_EQ (displayOf (channel)[j], -144.0f);

    pushSilence (channel, 2048);
    ASSERT_TRUE (channel.analyse());
    // One silent frame at the default speed of 0.95 moves the value from -144 to -12 - 136.8 =
    // -148.8 dB.
    EXPECT_NEAR (displayOf (channel)[j], 0.05f * -240.0f + 0.95f * -144.0f, 0.01f);

    channel.speed = 0.5f;
    for (int frame = 0; frame < 12; ++frame)
    {
        // Half a frame is enough here, since the previous analysis left the other 1024 samples in
        // the FIFO.
        pushSilence (channel, 1024);
        ASSERT_TRUE (channel.analyse());
    }
    // The distance to -240 halves with each frame: 91.2 dB / 2^12 is about 0.02 dB, within the
    // tolerance.
    EXPECT_NEAR (displayOf (channel)[j], -240.0f, 0.1f);

    channel.reset();
    EXPECT_FLOAT_EQ (displayOf (channel)[j], -144.0f);
    EXPECT_FALSE (channel.hasNewData.load());
    EXPECT_EQ (channel.getNumReady(), 0);
}

TEST (AnalyzerChannel, PeaksDecayPerFrameByTheSpeedAndFreezeAtOne)
{
    constexpr double rate = 48000.0;
    const auto burst = orvix::test::makeSine (1000.0, rate, 2048);
    const auto j = displayIndexNear (1000.0);

    for (const float speed : { 0.95f, 0.8f, 1.0f })
    {
        SCOPED_TRACE (speed);
        bdx::AnalyzerChannel channel (true);
        channel.prepare (specAt (rate));
        channel.speed = speed;

        pushMono (channel, burst.data(), 2048);
        ASSERT_TRUE (channel.analyse());
        pushSilence (channel, 1024);
        ASSERT_TRUE (channel.analyse()); // half burst, half silence

        // From this frame on the input is pure silence; the last burst samples left the window
        // with the previous one. Both readings therefore follow the decay formula alone.
        pushSilence (channel, 1024);
        ASSERT_TRUE (channel.analyse());
        const float before = displayOf (channel)[j];
        pushSilence (channel, 1024);
        ASSERT_TRUE (channel.analyse());
        const float after = displayOf (channel)[j];

        // At speed 0.8 a value of -10 dB would go to -8 - 48 = -56 dB. At speed 1 the silent input
        // has no weight and the value stays.
        EXPECT_NEAR (after, speed * before + (1.0f - speed) * -240.0f, 0.05f);
    }
}

TEST (AnalyzerChannel, TiltPivotsAtOneKilohertz)
{
    const auto noise = orvix::test::makeNoise (2048, 0.5f, 9);
    bdx::AnalyzerChannel flat (true), tilted (true);

    for (auto* channel : { &flat, &tilted })
    {
        channel->prepare (specAt (44100.0));
        pushMono (*channel, noise.data(), 2048);
    }

    // Set after the samples went in, so the tilt has to act at analysis or later, not on the
    // stored input.
    tilted.tilt = 3.0f;
    ASSERT_TRUE (flat.analyse());
    ASSERT_TRUE (tilted.analyse());
    const auto a = displayOf (flat), b = displayOf (tilted);

    for (const auto& [hz, expectedDb] : { std::pair { 2000.0, 3.0f }, { 500.0, -3.0f }, { 1000.0, 0.0f } })
    {
        const auto j = displayIndexNear (hz);
        // Both channels saw the same noise, so their difference is the tilt alone: 3 dB per octave
        // from 1 kHz. This value uses the display point's own frequency and gets a tight
        // tolerance; the nominal one below allows for the point lying slightly off.
        const auto exact = 3.0f * (float) std::log2 (bdx::displayFrequencies[2 * j] / 1000.0);
        EXPECT_NEAR (b[j] - a[j], exact, 1e-3f) << hz;
        EXPECT_NEAR (b[j] - a[j], expectedDb, 0.05f) << hz;
    }
}

TEST (AnalyzerChannel, AnalyseNeedsAFullFrameAndOverlapsByHalf)
{
    bdx::AnalyzerChannel channel (true);
    channel.prepare (specAt (48000.0));

    // One sample short of a frame: analyse() must leave both the display and the new-data flag
    // untouched.
    pushSilence (channel, 2047);
    EXPECT_FALSE (channel.analyse());
    EXPECT_FLOAT_EQ (displayOf (channel)[100], -144.0f);
    EXPECT_FALSE (channel.hasNewData.load());

    pushSilence (channel, 1);
    EXPECT_TRUE (channel.analyse());
    // A frame of 2048 consumes 1024 samples, so the second call finds half a frame and refuses.
    EXPECT_EQ (channel.getNumReady(), 1024);
    EXPECT_FALSE (channel.analyse());
}

TEST (AnalyzerChannel, FullFifoDropsTheWholeBlockAndPushAllocatesNothing)
{
    bdx::AnalyzerChannel channel (true);
    channel.prepare (specAt (48000.0)); // room for 47999 samples
    const std::vector<float> block (1000, 0.25f);
    const float* channels[] { block.data(), block.data() };

    // Starts after prepare() and the vector, whose own allocations would otherwise be counted.
    orvix::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 47; ++i)
        ASSERT_TRUE (channel.pushSamples (channels, 2, 1000));

    // After 47 blocks there is room for 47999 - 47000 = 999 samples. A block of 1000 is refused
    // without storing a part of it, while 999 still fit exactly.
    EXPECT_FALSE (channel.pushSamples (channels, 2, 1000));
    EXPECT_EQ (channel.getNumReady(), 47000);
    EXPECT_TRUE (channel.pushSamples (channels, 2, 999));
    EXPECT_EQ (counter.count(), 0u);
}

TEST (AnalyzerChannel, NonFiniteInputKeepsTheDisplayFinite)
{
    bdx::AnalyzerChannel channel (true);
    channel.prepare (specAt (48000.0));
    std::vector<float> bad (2048, 0.1f);
    bad[100] = std::numeric_limits<float>::quiet_NaN();
    bad[900] = std::numeric_limits<float>::infinity();

    pushMono (channel, bad.data(), 2048);
    ASSERT_TRUE (channel.analyse());
    // The bad samples lie in the first 1024 and are gone from the next frame. This second analysis
    // shows that no NaN survives in the smoothing, where it would otherwise feed itself from frame
    // to frame.
    pushSilence (channel, 2048);
    ASSERT_TRUE (channel.analyse());

    for (const float v : displayOf (channel))
        ASSERT_TRUE (std::isfinite (v));
}

TEST (AnalyzerChannel, SpectrumPathMapsTheTopOfTheRangeToTheTopEdge)
{
    bdx::AnalyzerChannel channel (true);
    channel.prepare (specAt (48000.0));
    // Raised by hand, since nothing was analysed, so that the test can see createSpectrumPath()
    // clear it.
    channel.hasNewData = true;

    // every display value is -144 dB: halfway down a range from -44 to -244 dB
    const juce::Rectangle<float> bounds (10.0f, 20.0f, 799.0f, 200.0f);
    juce::Path path;
    channel.createSpectrumPath (path, bounds, { -44.0f, -244.0f });

    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        points.emplace_back (it.x1, it.y1);

    // 400 display values plus the two bottom corners that begin and end the outline.
    ASSERT_EQ (points.size(), 402u);
    EXPECT_EQ (points.front(), bounds.getBottomLeft());
    EXPECT_EQ (points.back(), bounds.getBottomRight());

    for (size_t j = 0; j < 400; ++j)
    {
        // (-44 + 144) / 200 = 0.5 of the height, so y = 20 + 100 = 120. The points are 2 pixels
        // apart, and the last lies at 808, one pixel before the right edge.
        ASSERT_NEAR (points[j + 1].y, 120.0f, 1e-3f) << j;
        ASSERT_NEAR (points[j + 1].x, 10.0f + 2.0f * (float) j, 1e-3f) << j;
    }

    EXPECT_FALSE (channel.hasNewData.load());

    // The path still holds the earlier outline, so a height of zero also shows that the call
    // replaces the old content.
    channel.createSpectrumPath (path, bounds, { -50.0f, -50.0f }); // empty range: just the baseline
    EXPECT_EQ (path.getBounds().getHeight(), 0.0f);
}

TEST (AnalyzerChannel, ConcurrentConfigurationPushAndAnalysisStayConsistent)
{
    bdx::AnalyzerChannel channel (true);
    channel.prepare (specAt (48000.0));
    std::atomic<bool> stop { false };

    std::thread audio ([&] {
        const auto sine = orvix::test::makeSine (440.0, 48000.0, 48);
        const float* channels[] { sine.data(), sine.data() };
        while (! stop)
            channel.pushSamples (channels, 2, 48);
    });
    std::thread analyser ([&] {
        while (! stop)
            if (! channel.analyse())
                std::this_thread::yield();
    });
    // two configurers at once, as the host's prepare and a mode change on the message thread can be
    std::thread host ([&] {
        for (int i = 0; i < 40; ++i)
            channel.prepare (specAt (i % 2 == 0 ? 96000.0 : 44100.0));
    });

    for (int i = 0; i < 40; ++i)
    {
        channel.reset();
        // Cycles through orders 11, 12 and 13, that is frames of 2048, 4096 and 8192, while the
        // other thread changes the rate.
        channel.setFftOrder (11 + i % 3);
    }

    // The host thread ends by itself, so it is joined before stop is set; input and analysis thus
    // keep running through all its prepare() calls. The threads use locals by reference and must
    // be joined before the test returns.
    host.join();
    stop = true;
    audio.join();
    analyser.join();

    // How the threads interleave is not fixed, so no particular level can be expected, only finite
    // values.
    for (const float v : displayOf (channel))
        ASSERT_TRUE (std::isfinite (v));
}
