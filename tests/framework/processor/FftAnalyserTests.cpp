/*
 * Tests the FFT wrapper, the moving average and the analyser that reports a level and a spectrum
 * path. Samples go in through pushSamples after prepare; the level can be read as soon as it
 * returns, while spectra come from a worker thread, which the level-only flags tested here do not
 * start. Tests on the worker therefore poll with waitFor and watch two signals: the count of
 * waiting samples and the new-data flag, which reading clears. feed cuts a signal into blocks, and
 * pointsOf turns a drawn path into coordinates that can be compared.
 */
#include <framework/processor/FftAnalyser.h>
#include <framework/processor/FftImpl.h>
#include <framework/processor/MovingAverageBuffer.h>

#include <support/AllocationCounter.h>
#include <support/TestSignals.h>

#include <gtest/gtest.h>

#include <complex>
#include <limits>
#include <thread>
#include <vector>

namespace
{
using Analyser = cmn::FftAnalyser<float>;

// Polls every 5 ms and returns true at the first success, so a condition that clears a flag, as
// testAndClearNewData does, is not called again after it. The timeout adds up the requested sleeps
// only, so the real wait can be longer.
template <typename Condition>
bool waitFor (Condition condition, int timeoutMs = 2000)
{
    for (int waited = 0; waited < timeoutMs; waited += 5)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return false;
}

// The length comes from left, so right must not be longer.
juce::AudioBuffer<float> stereo (const std::vector<float>& left, const std::vector<float>& right)
{
    juce::AudioBuffer<float> buffer (2, (int) left.size());
    buffer.copyFrom (0, 0, left.data(), (int) left.size());
    buffer.copyFrom (1, 0, right.data(), (int) right.size());
    return buffer;
}

/** Feeds a signal in blocks of blockSize (the last one shorter). */
void feed (Analyser& analyser, const juce::AudioBuffer<float>& signal, int blockSize)
{
    juce::AudioBuffer<float> block (signal.getNumChannels(), blockSize);
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        const int n = std::min (blockSize, signal.getNumSamples() - start);
        block.setSize (signal.getNumChannels(), n, false, false, true);
        for (int c = 0; c < signal.getNumChannels(); ++c)
            block.copyFrom (c, 0, signal, c, start, n);
        analyser.pushSamples (block, 0, signal.getNumChannels());
    }
}

std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator it (path); it.next();)
        points.emplace_back (it.x1, it.y1);
    return points;
}
} // namespace

TEST (FrameworkFftImpl, ForwardMatchesDirectDftInTheStatedLayout)
{
    for (const int n : { 16, 1024 })
    {
        SCOPED_TRACE (n);
        const auto x = orvix::test::makeNoise (n, 1.0f, 3);
        cmn::FftImpl front;
        front.setSize (n);
        ASSERT_EQ (front.getNumBins(), n / 2 + 1);
        front.forward (x.data());

        for (int k = 0; k <= n / 2; ++k)
        {
            std::complex<double> expected;
            // The phase repeats every n steps, so j * k is reduced modulo n to keep the angle
            // within one turn and the reference sum precise.
            for (int j = 0; j < n; ++j)
                expected += (double) x[(size_t) j] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * (double) ((j * k) % n) / n);

            ASSERT_NEAR (front.getReal()[k], expected.real(), 1e-5 * n) << k;
            ASSERT_NEAR (front.getImag()[k], expected.imag(), 1e-5 * n) << k;
        }

        // For real input the bins at 0 and n / 2 have no imaginary part, and the wrapper must give
        // exact zeros there.
        EXPECT_EQ (front.getImag()[0], 0.0f);
        EXPECT_EQ (front.getImag()[n / 2], 0.0f);

        std::vector<float> mags ((size_t) n / 2 + 1), back ((size_t) n);
        front.getMagnitudes (x.data(), mags.data());
        EXPECT_NEAR (mags[1], std::hypot (front.getReal()[1], front.getImag()[1]), 1e-4f);

        // With true the inverse gives back the input; with false, below, it leaves out the
        // division by n, so n = 16 returns 16 times each sample.
        front.getEngine().inverse (front.getReal(), front.getImag(), back.data(), true);
        for (int j = 0; j < n; ++j)
            ASSERT_NEAR (back[(size_t) j], x[(size_t) j], 1e-5f);
        front.getEngine().inverse (front.getReal(), front.getImag(), back.data(), false);
        EXPECT_NEAR (back[3], (float) n * x[3], 1e-5f * (float) n);
    }
}

TEST (MovingAverageBuffer, AveragesTheLastInputsScaledByLengthAndIgnoresNonFinite)
{
    cmn::MovingAverageBuffer average;
    // Set up this way the average spans two inputs of two values each. After the second push,
    // value 0 is (4 + 8) / 2 / 2 = 3; the third push drops a and gives (8 + 0) / 2 / 2 = 2.
    average.setSize (3, 2);

    const float a[] { 4.0f, 8.0f }, b[] { 8.0f, std::numeric_limits<float>::quiet_NaN() }, c[] { 0.0f, 4.0f };
    average.push (a);
    EXPECT_FLOAT_EQ (average.getAverage()[0], 1.0f); // (4 + 0) / 2 / 2
    average.push (b);
    EXPECT_FLOAT_EQ (average.getAverage()[0], 3.0f);
    EXPECT_FLOAT_EQ (average.getAverage()[1], 2.0f); // NaN counts as 0
    average.push (c);
    EXPECT_FLOAT_EQ (average.getAverage()[0], 2.0f);
    EXPECT_FLOAT_EQ (average.getAverage()[1], 1.0f);
}

TEST (FftAnalyser, FftSizeComesFromTheConstructionRate)
{
    const std::pair<double, int> cases[] = { { 44100.0, 4096 }, { 48000.0, 4096 }, { 88200.0, 16384 }, { 96000.0, 16384 }, { 0.0, 4096 } };

    for (const auto& [rate, size] : cases)
    {
        Analyser analyser (35, rate);
        EXPECT_EQ (analyser.getFftSize(), size) << rate;
        // Prepares with a rate from the other side of the step above 48 kHz, so an analyser that
        // picked its size again here would fail.
        analyser.prepare (rate > 48000.0 ? 44100.0 : 192000.0, 512);
        EXPECT_EQ (analyser.getFftSize(), size) << rate;
    }
}

TEST (FftAnalyser, DecayTimeoutFollowsTheBlockAndNeverDividesByAZeroRate)
{
    struct Case
    {
        double rate;
        int blockSize;
        int expectedMs;
    };
    // The time-out is the block's duration with a floor of 100 ms: 8192 / 44100 s is 185.8 ms,
    // giving 186, while 512 samples last only 11.6 ms. An unusable rate or block size gives 100.
    const Case cases[] = { { 44100.0, 512, 100 }, { 44100.0, 8192, 186 }, { 0.0, 512, 100 }, { 48000.0, 0, 100 }, { std::nan (""), -5, 100 }, { -44100.0, 8192, 100 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        Analyser analyser (6, 44100.0);
        analyser.prepare (c.rate, c.blockSize);
        EXPECT_EQ (analyser.getDecayTimeoutMs(), c.expectedMs);

        juce::Path path;
        analyser.createSpectrumPath (path, { 0.0f, 0.0f, 200.0f, 100.0f }, 0.0f, 20.0f, 20000.0f, -96.0, 12.0);
        EXPECT_TRUE (path.getBounds().getWidth() >= 0.0f); // no NaN coordinates
        EXPECT_TRUE (analyser.stop());
    }
}

TEST (FftAnalyser, LevelOfSquareAndSineOverBlocksOf1024)
{
    constexpr double rate = 48000.0;
    constexpr int numSamples = 4096;
    std::vector<float> square (numSamples);
    // Flips sign every 24 samples, a 1 kHz square whose peak and RMS are both 1, or 0 dB.
    for (int i = 0; i < numSamples; ++i)
        square[(size_t) i] = (i / 24) % 2 == 0 ? 1.0f : -1.0f;
    const auto sine = orvix::test::makeSine (1000.0, rate, numSamples, 0.5f);
    const std::vector<float> silence (numSamples, 0.0f);

    struct Case
    {
        int flags;
        const std::vector<float>* signal;
        float expectedDb;
    };
    // The sine has amplitude 0.5: its peak is 20 log10 (0.5) = -6.02 dB and its RMS, 0.5 / sqrt
    // (2) = 0.354, is -9.03 dB. Silence reads the floor of -100.
    const Case cases[] = {
        { cmn::measurePeakLevel, &square, 0.0f },
        { cmn::measureRmsLevel, &square, 0.0f },
        { cmn::measureRmsLevel, &sine, -9.03f },
        { cmn::measureRmsLevel | cmn::measurePeakLevel, &sine, -9.03f }, // RMS wins
        { cmn::measurePeakLevel, &sine, -6.02f },
        { cmn::measurePeakLevel, &silence, -100.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flags);
        // Covers blocks that do not divide the signal evenly, ones that do, and the whole signal
        // at once; the level must not depend on the choice.
        for (const int blockSize : { 17, 512, 4096 })
        {
            SCOPED_TRACE (blockSize);
            Analyser analyser (c.flags, rate);
            // the louder channel wins: put the signal on the right
            feed (analyser, stereo (silence, *c.signal), blockSize);
            EXPECT_EQ (analyser.getLevelDb(), -100.0f) << "fed before prepare";

            analyser.prepare (rate, blockSize);
            feed (analyser, stereo (silence, *c.signal), blockSize);
            EXPECT_NEAR (analyser.getLevelDb(), c.expectedDb, 0.05f);
            EXPECT_FALSE (analyser.isThreadRunning());
        }
    }
}

TEST (FftAnalyser, PeakLevelFindsTheLargestMagnitudeAnywhereAndSkipsNaN)
{
    // The peak is taken over several samples at once: a peak at the edges of those groups, a negative one,
    // and samples that are not numbers beside it must all give the same exact level.
    constexpr int block = Analyser::levelBlockSize;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto expectedDb = 20.0f * std::log10 (0.25f);

    for (const int position : { 0, 3, 15, 16, 17, 63, 509, block - 2, block - 1 })
    {
        SCOPED_TRACE (position);
        // The noise has to stay below 0.25 for the planted sample to be the peak.
        auto signal = orvix::test::makeNoise (block, 0.1f, position);
        signal[(size_t) position] = position % 2 == 0 ? 0.25f : -0.25f;
        // 16 is also one of the tested positions, so the check below keeps NaN from overwriting
        // the peak.
        for (const int bad : { 1, 16, 30, block - 3 })
            if (bad != position)
                signal[(size_t) bad] = nan;

        Analyser analyser (cmn::measurePeakLevel, 48000.0);
        analyser.prepare (48000.0, block);
        juce::AudioBuffer<float> buffer (1, block);
        buffer.copyFrom (0, 0, signal.data(), block);
        analyser.pushSamples (buffer, 0, 1);
        analyser.pushSamples (buffer, 0, 1);
        EXPECT_FLOAT_EQ (analyser.getLevelDb(), expectedDb);
    }
}

TEST (FftAnalyser, LevelOnlyFlagsNeverStartAThreadOrTouchThePathAndPushAllocatesNothing)
{
    Analyser analyser (35, 44100.0);
    analyser.prepare (44100.0, 512);
    EXPECT_FALSE (analyser.isThreadRunning());

    juce::AudioBuffer<float> block (6, 512);
    block.clear();
    {
        orvix::test::ScopedAllocationCounter counter;
        for (int i = 0; i < 20; ++i)
            analyser.pushSamples (block, 0, 6);
        analyser.pushSamples (block, 4, 9); // more channels asked for than the buffer has
        EXPECT_EQ (counter.count(), 0u);
    }

    juce::Path path;
    // A known shape to start with: its bounds would change if createSpectrumPath cleared the path
    // or drew a spectrum over the area.
    path.addRectangle (1.0f, 2.0f, 3.0f, 4.0f);
    const auto before = path.getBounds();
    analyser.createSpectrumPath (path, { 0.0f, 0.0f, 200.0f, 100.0f }, 0.0f, 20.0f, 20000.0f, -96.0, 12.0);
    EXPECT_EQ (path.getBounds(), before);
    EXPECT_FALSE (analyser.testAndClearNewData());
}

TEST (FftAnalyser, FirstFrameAfterPrepareIsSkippedThenTheToneShowsInThePath)
{
    constexpr double rate = 44100.0;
    Analyser analyser (cmn::analyseSpectrum | cmn::holdSpectrumPeaks, rate);
    analyser.prepare (rate, 512);
    ASSERT_TRUE (analyser.isThreadRunning());
    const int n = analyser.getFftSize();
    // With n = 4096 this is about 1001.3 Hz. Exactly 93 cycles fit in one frame, which puts the
    // peak on bin 93 rather than between two bins.
    const double toneHz = 93.0 * rate / n; // bin-centred, near 1 kHz
    const auto tone = orvix::test::makeSine (toneHz, rate, n + n / 2);

    juce::AudioBuffer<float> first (1, n);
    first.copyFrom (0, 0, tone.data(), n);
    {
        orvix::test::ScopedAllocationCounter counter;
        analyser.pushSamples (first, 0, 1);
        EXPECT_EQ (counter.count(), 0u);
    }

    // A frame takes n samples but releases only n / 2, so the count falling from n to n / 2 shows
    // that the worker has consumed the first one.
    ASSERT_TRUE (waitFor ([&] { return analyser.getNumSamplesWaiting() == n / 2; }));
    EXPECT_FALSE (analyser.testAndClearNewData()) << "the first frame must only be consumed";

    // The n / 2 samples still waiting and these n / 2 make the second frame.
    juce::AudioBuffer<float> second (1, n / 2);
    second.copyFrom (0, 0, tone.data() + n, n / 2);
    analyser.pushSamples (second, 0, 1);
    ASSERT_TRUE (waitFor ([&] { return analyser.testAndClearNewData(); }));
    EXPECT_FALSE (analyser.testAndClearNewData());

    const juce::Rectangle<float> bounds (10.0f, 0.0f, 200.0f, 100.0f);
    juce::Path path;
    analyser.createSpectrumPath (path, bounds, 0.0f, 20.0f, 20000.0f, -96.0, 12.0);
    const auto points = pointsOf (path);

    ASSERT_GE (points.size(), 3u);
    EXPECT_LE (points.size(), 1u + 202u);
    EXPECT_EQ (points[0], bounds.getBottomLeft());
    EXPECT_EQ (points[1].x, bounds.getX());

    for (size_t i = 2; i < points.size(); ++i)
        ASSERT_GT (points[i].x, points[i - 1].x) << "one point per column";

    // at 2000 pixels every bin near the tone has a column of its own, so its peak is drawn
    const juce::Rectangle<float> wide (0.0f, 0.0f, 2000.0f, 108.0f);
    analyser.createSpectrumPath (path, wide, 0.0f, 20.0f, 20000.0f, -96.0, 12.0);
    const auto widePoints = pointsOf (path);
    // y grows downwards, so the loudest point has the smallest y. The search skips the corner
    // where the path starts.
    const auto highest = std::min_element (widePoints.begin() + 1, widePoints.end(), [] (auto a, auto b) { return a.y < b.y; });
    // Frequency is spaced logarithmically from 20 Hz to 20 kHz, a ratio of 1000: a tone at 1001.3
    // Hz falls near x = 1133.
    const float toneColumn = 2000.0f * std::log ((float) toneHz / 20.0f) / std::log (1000.0f);
    EXPECT_NEAR (highest->x, toneColumn, 2.0f);
    // the average is the mean magnitude over the FFT size: a full-scale tone in one of 5 slots reads
    // 20 log10 (0.5 / 5) = -20 dB, 76 dB above the bottom edge (1 pixel per dB here)
    EXPECT_NEAR (highest->y, 108.0f - 76.0f, 0.1f);
}

TEST (FftAnalyser, PausedStreamIsPaddedWithSilenceWithoutTheWorkerWritingTheFifo)
{
    constexpr double rate = 44100.0;
    Analyser analyser (cmn::analyseSpectrum, rate);
    analyser.prepare (rate, 512);
    const int n = analyser.getFftSize();
    // For n = 4096 this is 6244 samples. Two frames release 2048 each and leave 2148, less than a
    // frame, so the count can reach 0 only once silence is added.
    const auto tone = orvix::test::makeSine (500.0, rate, n + n / 2 + 100);
    juce::AudioBuffer<float> block (1, (int) tone.size());
    block.copyFrom (0, 0, tone.data(), (int) tone.size());
    analyser.pushSamples (block, 0, 1);

    // two full frames (the first skipped), then after the time-out the rest, padded with zeros
    ASSERT_TRUE (waitFor ([&] { return analyser.testAndClearNewData(); }));
    ASSERT_TRUE (waitFor ([&] { return analyser.testAndClearNewData(); }));
    EXPECT_LE (analyser.getNumSamplesWaiting(), n / 2 + 100);
    ASSERT_TRUE (waitFor ([&] { return analyser.getNumSamplesWaiting() == 0; }));
}

TEST (FftAnalyser, PrepareWhileTheWorkerAndTheAudioThreadRun)
{
    Analyser analyser (cmn::analyseSpectrum | cmn::measureRmsLevel, 48000.0);
    analyser.prepare (48000.0, 256);
    std::atomic<bool> stop { false };

    std::thread audio ([&] {
        juce::AudioBuffer<float> block (2, 256);
        const auto noise = orvix::test::makeNoise (256, 0.5f);
        block.copyFrom (0, 0, noise.data(), 256);
        block.copyFrom (1, 0, noise.data(), 256);
        while (! stop)
            analyser.pushSamples (block, 0, 2);
    });

    // Every third call passes a rate of 0, and the block sizes, 64 to 93, stay below the 256
    // samples the other thread pushes, so an unusable rate and a larger block than announced are
    // both met while samples arrive.
    for (int i = 0; i < 30; ++i)
        analyser.prepare (i % 3 == 0 ? 0.0 : 44100.0 + 1000.0 * i, 64 + i);

    // The thread uses analyser and stop by reference, so it has to end before either goes away;
    // destroying a std::thread that is still joinable ends the program.
    stop = true;
    audio.join();
    EXPECT_TRUE (std::isfinite (analyser.getLevelDb()));
    EXPECT_TRUE (analyser.stop (1000));
    EXPECT_FALSE (analyser.isThreadRunning());
}
