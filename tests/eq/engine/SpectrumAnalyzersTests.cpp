/*
 * Drives two analysers that work on background threads, by pushing short sine blocks and polling
 * with a time limit until results are flagged. The FFT analyser is checked for when it accepts
 * samples and when it drops them. The conflict analyser is checked first through its static
 * update, on level curves whose results can be computed by hand, then as a whole with a tone on
 * both inputs. For both, pushing must not allocate and deactivating must end the thread.
 */
#include <eq/engine/ConflictAnalyzer.h>
#include <eq/engine/DisplayFrequencies.h>
#include <eq/engine/PrePostFFTAnalyzer.h>

#include <support/AllocationCounter.h>
#include <support/TestSignals.h>

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace
{
using Block = juce::dsp::AudioBlock<const float>;
constexpr int numConflict = bdx::ConflictAnalyzer<float>::numConflictValues;
using DisplayValues = std::array<float, bdx::AnalyzerChannel::numDisplayValues>;

// Polls up to 400 times, 5 ms apart, so for about two seconds. The condition runs once more for
// the return value, so it has to bear another call after it first held.
template <typename Condition>
bool waitFor (Condition condition)
{
    for (int i = 0; i < 400 && ! condition(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    return condition();
}

// The same sine in both channels. The default 48 samples are one full period of 1 kHz at 48 kHz,
// so pushing one block repeatedly makes a continuous tone.
struct StereoBlock
{
    explicit StereoBlock (double hz, int numSamples = 48)
        : buffer (2, numSamples)
    {
        const auto sine = orvix::test::makeSine (hz, 48000.0, numSamples, 0.5f);
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, sine.data(), numSamples);
    }

    // Only refers to buffer's samples, so this object has to outlive the block.
    Block block() const { return Block (buffer); }
    juce::AudioBuffer<float> buffer;
};

// The values passed in are those held from an earlier update; the default of zeros means that
// nothing is held.
std::array<float, numConflict> updated (const DisplayValues& a, const DisplayValues& b, float strength, std::array<float, numConflict> values = {})
{
    bdx::ConflictAnalyzer<float>::updateConflictValues (a.data(), b.data(), strength, values.data());
    return values;
}
} // namespace

TEST (PrePostFFTAnalyzer, FeedsSwitchedOnChannelsWhileEnabledAndWakesTheWorker)
{
    bdx::PrePostFFTAnalyzer<float> analyser;
    EXPECT_EQ (analyser.getThreadName(), "in_out_fft_analyzer");
    analyser.prepare ({ 48000.0, 512, 2 });
    const StereoBlock block (1000.0);

    analyser.pushBeforeBands (block.block(), block.block());
    EXPECT_EQ (analyser.in.getNumReady(), 0) << "fed while not enabled";

    analyser.setActive (true);
    EXPECT_TRUE (analyser.isThreadRunning());
    analyser.setSideMode (1);
    analyser.setOutMode (0);

    {
        orvix::test::ScopedAllocationCounter counter;
        for (int i = 0; i < 60; ++i)
        {
            analyser.pushBeforeBands (block.block(), block.block());
            analyser.pushAfterBands (block.block());
        }
        EXPECT_EQ (counter.count(), 0u);
    }

    EXPECT_TRUE (waitFor ([&] { return analyser.in.hasNewData.load() && analyser.side.hasNewData.load(); }));
    // Mode 0 switched this channel off, so pushAfterBands must have left its queue empty.
    EXPECT_EQ (analyser.out.getNumReady(), 0);
    EXPECT_FALSE (analyser.out.hasNewData.load());

    analyser.setActive (false);
    EXPECT_FALSE (analyser.isThreadRunning());
    // Stopping also empties the queue and clears the flag, so a restart does not begin with old
    // samples.
    EXPECT_EQ (analyser.in.getNumReady(), 0);
    EXPECT_FALSE (analyser.in.hasNewData.load());

    analyser.setActive (true); // restarts after a stop
    EXPECT_TRUE (analyser.isThreadRunning());
}

TEST (PrePostFFTAnalyzer, AudioThreadSkipsFeedingWhileAModeChangeHoldsTheLock)
{
    bdx::PrePostFFTAnalyzer<float> analyser;
    analyser.prepare ({ 48000.0, 512, 2 });
    // Set directly rather than through setActive, so no worker runs that could take samples, and
    // the 48 pushed at the end can be counted.
    analyser.enabled = true;
    const StereoBlock block (1000.0);

    {
        const juce::ScopedLock held (analyser.feedingLock);
        // The lock is re-entrant: a push from the thread that holds it would get in, so it has to
        // come from another one.
        std::thread audio ([&] { analyser.pushBeforeBands (block.block(), block.block()); });
        audio.join(); // returns although the lock is held
    }
    EXPECT_EQ (analyser.in.getNumReady(), 0);

    analyser.pushBeforeBands (block.block(), block.block());
    EXPECT_EQ (analyser.in.getNumReady(), 48);
}

TEST (ConflictAnalyzer, ConflictValueScalesTheQuieterLevelFromTheThreshold)
{
    DisplayValues a, b;
    a.fill (-60.0f);
    b.fill (-60.0f); // threshold 0.375 x (-120) = -45 dB

    for (int k = 40; k < 44; ++k) // region 10
    {
        a[(size_t) k] = -20.0f;
        b[(size_t) k] = -10.0f;
    }

    const auto values = updated (a, b, 0.375f);
    // the means move a little with region 10; recompute the threshold the same way
    const float meanA = (396.0f * -60.0f + 4.0f * -20.0f) / 400.0f, meanB = (396.0f * -60.0f + 4.0f * -10.0f) / 400.0f;
    const float theta = 0.375f * (meanA + meanB);
    const float v10 = (-20.0f - theta) / (0.001f - theta); // the quieter of -20 and -10
    EXPECT_NEAR (v10, 0.56f, 0.01f);

    // below the threshold the held 0 wins; smoothing then runs left to right in place
    EXPECT_EQ (values[8], 0.0f);
    // The weights are 1/8, 3/4 and 1/8, with the left neighbour already smoothed and the right one
    // not yet. With v10 at about 0.552, region 9 gets 0.069, region 10 gets 0.009 + 0.414 = 0.423,
    // and region 11 an eighth of that, 0.053.
    EXPECT_NEAR (values[9], 0.125f * v10, 1e-5f);
    EXPECT_NEAR (values[10], 0.125f * values[9] + 0.75f * v10, 1e-5f);
    EXPECT_NEAR (values[11], 0.125f * values[10], 1e-5f);
}

TEST (ConflictAnalyzer, BothAtZeroDbGivesOneAndHeldValuesDecay)
{
    DisplayValues loud, quiet;
    quiet.fill (-100.0f);
    loud.fill (-120.0f);
    std::fill (loud.begin() + 80, loud.begin() + 320, 0.0f); // regions 20 .. 79 at 0 dB, threshold -36 dB

    auto values = updated (loud, loud, 0.375f);
    // The gap to 1 shrinks eightfold per region: about 0.109 at region 20, 0.014 at 21, below
    // 0.001 from 23 on. Region 79 is left out because its right neighbour is 0, which pulls it
    // down to about 0.875.
    for (int r = 25; r < 79; ++r) // the smoothing carries the left edge a few regions in
        EXPECT_NEAR (values[(size_t) r], 1.0f, 1e-3f) << r;
    EXPECT_EQ (values[5], 0.0f);

    // with strength 0 the threshold is 0 dB, which nothing below 0 dB reaches
    values = updated (quiet, quiet, 0.0f);
    EXPECT_EQ (values[0], 0.0f);

    std::array<float, numConflict> held {};
    held.fill (1.0f);
    values = updated (quiet, quiet, 0.375f, held);
    // The threshold is 0.375 x (-200) = -75 dB, so -100 dB adds nothing and the held 1 drops to
    // 0.98. The ends are checked too: they must not lose an eighth for the neighbour they lack.
    EXPECT_NEAR (values[0], 0.98f, 1e-6f);
    EXPECT_NEAR (values[99], 0.98f, 1e-6f);
    EXPECT_NEAR (values[50], 0.98f, 1e-6f);
}

TEST (ConflictAnalyzer, RunsOnlyWhileOnAndActiveAndMarksASharedTone)
{
    bdx::ConflictAnalyzer<float> analyser;
    EXPECT_EQ (analyser.getThreadName(), "conflict_analyzer");
    analyser.prepare ({ 48000.0, 512, 2 });

    // Being active is not enough to start the thread: on must be set as well, and updateRunState
    // then applies it.
    analyser.setActive (true);
    EXPECT_FALSE (analyser.isThreadRunning());
    analyser.on = true;
    analyser.updateRunState();
    EXPECT_TRUE (analyser.isThreadRunning());

    const StereoBlock tone (1000.0);
    {
        orvix::test::ScopedAllocationCounter counter;
        for (int i = 0; i < 60; ++i)
        {
            analyser.pushSide (tone.block());
            analyser.pushMain (tone.block());
        }
        EXPECT_EQ (counter.count(), 0u);
    }

    ASSERT_TRUE (waitFor ([&] { return analyser.hasNewValues.load(); }));
    std::array<float, numConflict> values {};
    ASSERT_TRUE (waitFor ([&] {
        analyser.copyConflictValues (values.data());
        return *std::max_element (values.begin(), values.end()) > 0.5f;
    }));

    const auto peak = std::max_element (values.begin(), values.end()) - values.begin();
    // Finds the region nearest to 1 kHz by ratio rather than by difference in Hz. Entry 8r + 4,
    // the middle of a region's eight display frequencies, stands for region r.
    const auto toneRegion = [] {
        long best = 0;
        for (long r = 0; r < numConflict; ++r)
            if (std::abs (std::log (bdx::displayFrequencies[(size_t) (8 * r + 4)] / 1000.0)) < std::abs (std::log (bdx::displayFrequencies[(size_t) (8 * best + 4)] / 1000.0)))
                best = r;
        return best;
    }();
    EXPECT_NEAR ((double) peak, (double) toneRegion, 2.0);

    analyser.setActive (false);
    EXPECT_FALSE (analyser.isThreadRunning());
}
