/*
 * Checks the whole compressor: the side chain goes through level and filters into the detectors,
 * and the resulting gain, with make-up, is applied to the main signal. Most tests use constant
 * signals and instantaneous times, so the expected output is a single point of the static curve;
 * the last one compares longer signals with ReferenceEngine. process changes both buffers in
 * place, so a test refills them or keeps a dry copy before each call. Settings are made on the
 * engine, prepare fixes rate and block size, and the meters are read after process.
 */
#include <compressor/CompressorEngine.h>

#include <ReferenceEngine.h>
#include <support/AllocationCounter.h>
#include <support/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 256;

// Each channel holds one constant value, so after instantaneous smoothing any sample can stand for
// its channel.
juce::AudioBuffer<float> makeStereo (float left, float right, int n = blockSize)
{
    juce::AudioBuffer<float> b (2, n);
    juce::FloatVectorOperations::fill (b.getWritePointer (0), left, n);
    juce::FloatVectorOperations::fill (b.getWritePointer (1), right, n);
    return b;
}

/** An engine with instantaneous times, so that the gain is the static curve at once. */
void prepareInstant (CompressorEngine& engine, int maxBlock = blockSize)
{
    // The times are set before prepare. They are so short that the smoothing coefficients
    // underflow to 0, and every sample gets the curve's gain without a trace of the one before.
    engine.setAttack (1.0e-9f);
    engine.setRelease (1.0e-9f);
    engine.prepare ({ fs, (juce::uint32) maxBlock, 2 });
}

// A plain conversion without the engine's floor: -10 dB gives 0.316 and 6 dB gives 1.995.
float gainOf (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

/** Defaults T -20, R 2: 0 dB in gives -10 dB, -40 dB in gives nothing. */
constexpr float loud = 1.0f;
// 20 dB under the threshold.
constexpr float quiet = 0.01f;
} // namespace

// Linked, both channels get the deeper reduction; unlinked, each follows its own side chain.
TEST (CompressorEngine, StereoLinkDecidesWhetherChannelsShareTheGain)
{
    for (float link : { 0.0f, 1.0f })
    {
        SCOPED_TRACE (link);
        CompressorEngine engine;
        engine.setChannelLink (link);
        prepareInstant (engine);
        // The main level must not matter. At 0.5, about -6 dB, it would give roughly -7 dB if it
        // were taken as the key by mistake.
        auto main = makeStereo (0.5f, 0.5f);
        auto sc = makeStereo (loud, quiet);
        engine.process (main, sc);

        EXPECT_NEAR (main.getSample (0, blockSize - 1), 0.5f * gainOf (-10.0f), 1.0e-5f);
        // The right side chain is quiet, so any reduction here comes from the left channel through
        // the link: 0.5 * 0.316 = 0.158 when linked, 0.5 untouched when not.
        EXPECT_NEAR (main.getSample (1, blockSize - 1), link > 0 ? 0.5f * gainOf (-10.0f) : 0.5f, 1.0e-5f);
        EXPECT_NEAR (engine.getGainReductionLeft(), -10.0f, 1.0e-3f);
        EXPECT_NEAR (engine.getGainReductionRight(), link > 0 ? -10.0f : 0.0f, 1.0e-3f);
        // The overall meter shows the deeper of the two channels, so it reads -10 dB even when the
        // right one reads 0.
        EXPECT_NEAR (engine.getGainReduction(), -10.0f, 1.0e-3f);
    }
}

TEST (CompressorEngine, MidSideModesTouchOnlyTheirComponent)
{
    struct Case
    {
        int mode;
        bool keyedBySideChainMid;
        bool gainOnMid;
    };
    // The modes in turn: mid keys mid, side keys side, mid keys side, side keys mid.
    const Case cases[] = { { 1, true, true }, { 2, false, false }, { 3, true, false }, { 4, false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        CompressorEngine engine;
        engine.setSideChainMode (c.mode);
        engine.setChannelLink (1.0f); // k' = 0: the key component alone
        prepareInstant (engine);

        const auto mid = orvix::test::makeSine (300.0, fs, blockSize, 0.4f);
        for (bool mainIsMid : { true, false })
        {
            juce::AudioBuffer<float> main (2, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                main.setSample (0, i, mid[(size_t) i]);
                // Equal channels carry mid alone, opposite ones side alone, so the main signal
                // lies entirely inside or entirely outside the component being reduced.
                main.setSample (1, i, mainIsMid ? mid[(size_t) i] : -mid[(size_t) i]);
            }
            juce::AudioBuffer<float> dry (main);
            // The side chain's key component is loud; the other one alone would not compress.
            auto sc = makeStereo (loud, c.keyedBySideChainMid ? loud : -loud);
            engine.process (main, sc);

            // In mode 3, for example, the gain acts on the side: a pure mid signal must come out
            // unchanged and a pure side signal 10 dB lower.
            const float expectedGain = mainIsMid == c.gainOnMid ? gainOf (-10.0f) : 1.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    if (expectedGain == 1.0f)
                        ASSERT_EQ (main.getSample (ch, i), dry.getSample (ch, i)) << "bit-exact";
                    else
                        ASSERT_NEAR (main.getSample (ch, i), dry.getSample (ch, i) * expectedGain, 1.0e-5f);
            // The meter shows what the key asks for, even in the runs where the main signal has
            // nothing in the reduced component.
            EXPECT_NEAR (engine.getGainReduction(), -10.0f, 1.0e-3f);
            EXPECT_EQ (engine.getGainReductionLeft(), engine.getGainReductionRight());
        }

        // With the side chain carrying only the other component, nothing is reduced.
        auto main = makeStereo (0.3f, 0.1f);
        // The sign is the reverse of the one above. In mode 1 the channels now cancel in the mid,
        // the key is 0, and the loud side must be ignored.
        auto sc = makeStereo (loud, c.keyedBySideChainMid ? -loud : loud);
        engine.process (main, sc);
        EXPECT_NEAR (engine.getGainReduction(), 0.0f, 1.0e-4f);
    }
}

TEST (CompressorEngine, ModeOutsideRangePassesThrough)
{
    // The nearest values on either side of the valid modes 0 to 4.
    for (int mode : { -1, 5 })
    {
        CompressorEngine engine;
        prepareInstant (engine);
        auto main = makeStereo (0.5f, 0.5f);
        auto sc = makeStereo (loud, loud);
        engine.process (main, sc); // publishes -10 first
        engine.setSideChainMode (mode);
        // Would nearly double the samples if it were applied; the exact comparisons below show
        // that make-up is skipped as well.
        engine.setMakeUp (6.0f);
        main = makeStereo (0.5f, -0.25f);
        engine.process (main, sc);
        EXPECT_EQ (main.getSample (0, 7), 0.5f);
        EXPECT_EQ (main.getSample (1, 7), -0.25f);
        // The -10 dB from the earlier block must be cleared, or the meter would go on showing a
        // reduction that no longer takes place.
        EXPECT_EQ (engine.getGainReduction(), 0.0f);
        EXPECT_EQ (engine.getGainReductionRight(), 0.0f);
    }
}

TEST (CompressorEngine, MakeUpAndSilence)
{
    CompressorEngine engine;
    prepareInstant (engine);

    // With a silent side chain there is no reduction, so the output shows the make-up alone: 0.25
    // becomes about 0.499.
    engine.setMakeUp (6.0f);
    auto main = makeStereo (0.25f, -0.5f);
    auto sc = makeStereo (0.0f, 0.0f);
    engine.process (main, sc);
    EXPECT_NEAR (main.getSample (0, 10), 0.25f * gainOf (6.0f), 1.0e-6f);
    EXPECT_NEAR (main.getSample (1, 10), -0.5f * gainOf (6.0f), 1.0e-6f);
    EXPECT_EQ (engine.getGainReduction(), 0.0f);

    // A total of -100 dB or less silences the signal.
    engine.setMakeUp (-100.0f);
    main = makeStereo (0.25f, -0.5f);
    engine.process (main, sc);
    // Exactly 0: a plain conversion of -100 dB would leave 0.5 * 0.00001 behind.
    EXPECT_EQ (main.getMagnitude (0, blockSize), 0.0f);
}

TEST (CompressorEngine, AutomaticMakeUpBuildsThenFadesInSilence)
{
    CompressorEngine engine;
    engine.setAutoMakeUp (true);
    prepareInstant (engine);
    auto main = makeStereo (0.1f, 0.1f);
    auto sc = makeStereo (loud, loud);
    engine.process (main, sc);
    // -10 dB of reduction, 10 dB of make-up: the main signal comes out unchanged.
    EXPECT_NEAR (main.getSample (0, 5), 0.1f, 1.0e-5f);

    // Silence (after the block that ramps the side-chain level down): the make-up fades by 3 %
    // per block.
    engine.setSideChainLevel (-100.0f);
    // Measures the make-up as the level change of the main signal. That holds only while nothing
    // is reduced, hence the silent side chain.
    auto makeUpOfNextBlock = [&] {
        main = makeStereo (0.1f, 0.1f);
        engine.process (main, sc);
        return 20.0f * std::log10 (main.getSample (0, 5) / 0.1f);
    };
    // The ramp block still contains loud samples, so its reading would mix reduction with make-up
    // and is dropped.
    makeUpOfNextBlock();
    float makeUpDb = makeUpOfNextBlock();
    // At 3 % per block the 10 dB cannot fall below 10 * 0.97 * 0.97 = 9.4 dB by now, so a lower
    // reading means the make-up collapsed instead of fading.
    EXPECT_GT (makeUpDb, 5.0f);
    for (int b = 0; b < 3; ++b)
    {
        const float next = makeUpOfNextBlock();
        EXPECT_NEAR (next, 0.97f * makeUpDb, 1.0e-3f) << b;
        makeUpDb = next;
    }
}

TEST (CompressorEngine, SideChainLevelRampsAcrossOneBlock)
{
    CompressorEngine engine;
    prepareInstant (engine);
    juce::AudioBuffer<float> seen (2, blockSize);
    // The hook sees the side chain after the level has been applied, which makes the ramp itself
    // visible.
    engine.preHook = [&seen] (juce::AudioBuffer<float>&, juce::AudioBuffer<float>& sc) { seen.makeCopyOf (sc, true); };

    auto main = makeStereo (0.0f, 0.0f);
    auto sc = makeStereo (1.0f, 1.0f);
    engine.process (main, sc);
    EXPECT_EQ (seen.getSample (1, 100), 1.0f);

    engine.setSideChainLevel (-6.0f);
    const float target = gainOf (-6.0f);
    // Refilled, because the level is applied in place and would otherwise build up from block to
    // block.
    sc = makeStereo (1.0f, 1.0f);
    engine.process (main, sc);
    // The first sample still has the old gain, so there is no jump at the block's edge.
    EXPECT_EQ (seen.getSample (0, 0), 1.0f);
    // The ramp moves by 1 / 256 of the difference per sample, so the last sample is one step
    // short: 1 - 0.4988 * 255 / 256 = 0.5031, with the target at 0.5012.
    EXPECT_NEAR (seen.getSample (1, blockSize - 1), 1.0f + (blockSize - 1) * (target - 1.0f) / blockSize, 1.0e-6f);
    EXPECT_NEAR (seen.getSample (0, blockSize / 2), 1.0f + 0.5f * (target - 1.0f), 1.0e-6f);

    sc = makeStereo (1.0f, 1.0f);
    engine.process (main, sc);
    // The following block starts on the target and stays there; the ramp is not run again.
    EXPECT_FLOAT_EQ (seen.getSample (0, 0), target);
    EXPECT_FLOAT_EQ (seen.getSample (1, blockSize - 1), target);
}

// Frequencies are limited to 20 Hz to 20 kHz, and a filter at the end of the range where it would
// pass everything is switched off: the high-pass at 20 Hz, the low-pass at 20 kHz.
TEST (CompressorEngine, SideChainFilterSettings)
{
    struct Case
    {
        bool highPass;
        double hz, storedHz;
        // Whether the filter is expected to alter the side chain. A low-pass limited to 20 Hz
        // still runs, while a high-pass limited to 20 Hz does not.
        bool runs;
    };
    const Case cases[] = {
        { true, 0.0, 20.0, false },
        { true, 20.0, 20.0, false },
        { true, 60.0, 60.0, true },
        { true, 30000.0, 20000.0, true },
        { false, 10.0, 20.0, true },
        { false, 1060.0, 1060.0, true },
        { false, 20000.0, 20000.0, false },
        { false, 30000.0, 20000.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.highPass ? "high-pass " : "low-pass ") << c.hz);
        CompressorEngine engine;
        prepareInstant (engine);
        if (c.highPass)
            engine.setSideChainHighPass (c.hz);
        else
            engine.setSideChainLowPass (c.hz);
        // The getter returns the limited frequency, not the one asked for: 30000 reads back as
        // 20000.
        EXPECT_EQ (c.highPass ? engine.getSideChainHighPass() : engine.getSideChainLowPass(), c.storedHz);

        auto main = makeStereo (0.0f, 0.0f);
        const auto noise = orvix::test::makeNoise (blockSize, 0.5f);
        auto sc = makeStereo (0.0f, 0.0f);
        sc.copyFrom (0, 0, noise.data(), blockSize);
        juce::AudioBuffer<float> dry (sc);
        engine.process (main, sc);
        bool changed = false;
        // A filter that is off must leave the samples bit-exact, so a single differing sample
        // counts as running.
        for (int i = 0; i < blockSize; ++i)
            changed = changed || sc.getSample (0, i) != dry.getSample (0, i);
        EXPECT_EQ (changed, c.runs);
    }
}

// In the mid/side modes only the left detector runs. The right one must keep its state, neither
// decaying nor being reset.
TEST (CompressorEngine, RightDetectorWaitsDuringMidSideModes)
{
    CompressorEngine engine;
    // Slow times on purpose: with instantaneous ones the left state would be back at 0 at once and
    // nothing gradual could be compared.
    engine.setAttack (5.0f);
    engine.setRelease (50.0f);
    engine.prepare ({ fs, blockSize, 2 });
    auto main = makeStereo (0.5f, 0.5f);
    auto sc = makeStereo (loud, loud);
    engine.process (main, sc);
    const double rightState = engine.getRightDetector().getGainState();
    // Makes sure there is a state to lose. An attack of 5 ms is 240 samples, so 256 loud samples
    // bring it to about -6.6 dB.
    ASSERT_LT (rightState, -1.0);

    engine.setSideChainMode (1);
    sc = makeStereo (0.0f, 0.0f);
    for (int b = 0; b < 4; ++b)
        engine.process (main, sc);
    EXPECT_EQ (engine.getRightDetector().getGainState(), rightState);
    // Both detectors heard the same signal before, so a higher left state shows that it went on
    // releasing while the right one stood still.
    EXPECT_GT (engine.getLeftDetector().getGainState(), rightState);
}

TEST (CompressorEngine, OutputDoesNotDependOnBlockSizeOrPieces)
{
    const int total = 2048;
    const auto noiseL = orvix::test::makeNoise (total, 0.9f, 7);
    const auto noiseR = orvix::test::makeNoise (total, 0.6f, 8);

    // A fresh engine per setup, fed the same signal in different cuts. Automatic make-up stays
    // off, because it moves one step per block and so depends on the block size by design.
    auto run = [&] (int mode, int hostBlock, int preparedBlock) {
        CompressorEngine engine;
        engine.setSideChainMode (mode);
        // A partial link, so in stereo mode the gain of each channel depends on both detectors.
        engine.setChannelLink (0.4f);
        engine.setAttack (2.0f);
        engine.setRelease (60.0f);
        engine.setMakeUp (3.0f);
        engine.setSideChainHighPass (60.0);
        engine.prepare ({ fs, (juce::uint32) preparedBlock, 2 });
        juce::AudioBuffer<float> out (2, total);
        for (int start = 0; start < total; start += hostBlock)
        {
            // The last block may be shorter: blocks of 17 leave 8 samples over, blocks of 1000
            // leave 48.
            const int n = std::min (hostBlock, total - start);
            juce::AudioBuffer<float> main (2, n), sc (2, n);
            // Main and side chain have their channels crossed, so a gain taken from the wrong
            // buffer would change the result.
            main.copyFrom (0, 0, noiseR.data() + start, n);
            main.copyFrom (1, 0, noiseL.data() + start, n);
            sc.copyFrom (0, 0, noiseL.data() + start, n);
            sc.copyFrom (1, 0, noiseR.data() + start, n);
            engine.process (main, sc);
            out.copyFrom (0, start, main, 0, 0, n);
            out.copyFrom (1, start, main, 1, 0, n);
        }
        return out;
    };

    for (int mode : { 0, 2 })
    {
        const auto reference = run (mode, 512, 512);
        // Single samples, an odd size, a block four times the prepared size, and 1000 samples in
        // pieces of 64, which end with a rest of 40.
        for (auto [hostBlock, preparedBlock] : { std::pair { 1, 512 }, { 17, 512 }, { 2048, 512 }, { 1000, 64 } })
        {
            SCOPED_TRACE (testing::Message() << "mode " << mode << ", blocks of " << hostBlock << ", prepared " << preparedBlock);
            const auto out = run (mode, hostBlock, preparedBlock);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < total; ++i)
                    ASSERT_NEAR (out.getSample (ch, i), reference.getSample (ch, i), 1.0e-6f) << i;
        }
    }
}

TEST (CompressorEngine, NonFiniteSideChainIsSilence)
{
    CompressorEngine engine;
    // Adaptive times and both filters are on because each keeps state from earlier samples, where
    // a NaN could settle and outlast its block.
    engine.setAdaptiveTimes (true);
    engine.setSideChainHighPass (60.0);
    engine.setSideChainLowPass (1060.0);
    engine.prepare ({ fs, blockSize, 2 });

    auto main = makeStereo (0.5f, 0.5f);
    auto sc = makeStereo (std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity());
    engine.process (main, sc);
    EXPECT_TRUE (std::isfinite (engine.getGainReduction()));
    // Clean silence afterwards: any non-finite value left in filters, trackers or smoother would
    // show up in these blocks.
    for (int b = 0; b < 3; ++b)
    {
        main = makeStereo (0.5f, 0.5f);
        sc = makeStereo (0.0f, 0.0f);
        engine.process (main, sc);
    }
    EXPECT_NEAR (main.getSample (0, blockSize - 1), 0.5f, 1.0e-6f);
    // Exactly 0, not just small: with silence as the only key, nothing may remain of the bad
    // block.
    EXPECT_EQ (engine.getGainReduction(), 0.0f);
    EXPECT_TRUE (std::isfinite (engine.getLeftDetector().getGainState()));
}

TEST (CompressorEngine, ProcessAllocatesNothingAfterPrepare)
{
    CompressorEngine engine;
    int calls = 0;
    engine.preHook = [&calls] (juce::AudioBuffer<float>&, juce::AudioBuffer<float>&) { ++calls; };
    engine.postHook = [&calls] (juce::AudioBuffer<float>&, juce::AudioBuffer<float>&) { ++calls; };
    engine.setAdaptiveTimes (true);
    engine.setAutoMakeUp (true);
    engine.setSideChainHighPass (60.0);
    engine.setSideChainLowPass (1060.0);
    engine.prepare ({ fs, 512, 2 });

    juce::AudioBuffer<float> main (2, 1500), sc (2, 1500);
    const auto noise = orvix::test::makeNoise (1500, 0.7f);
    // Counting starts after the buffers, the hooks and prepare, which may allocate; from here on
    // the loop must not.
    orvix::test::ScopedAllocationCounter counter;
    // Mode 5 is included, so the pass-through path is checked for allocations and for its hook
    // calls too.
    for (int mode = 0; mode <= 5; ++mode)
    {
        engine.setSideChainMode (mode);
        // A new level for each block after the first keeps the ramp busy.
        engine.setSideChainLevel (mode * -3.0f);
        for (int ch = 0; ch < 2; ++ch)
        {
            main.copyFrom (ch, 0, noise.data(), 1500);
            sc.copyFrom (ch, 0, noise.data(), 1500);
        }
        engine.process (main, sc); // longer than prepared: done in pieces
    }
    EXPECT_EQ (counter.count(), 0u);
    // Six modes with two hooks each. The 1500 samples are split into 512, 512 and 476, yet the
    // hooks see the block as a whole.
    EXPECT_EQ (calls, 12) << "each hook once per block";
}

using orvix::test::ReferenceEngine;

// Runs the engine and ReferenceEngine side by side on the same blocks, for settings that combine
// modes, links, make-up and block sizes.
TEST (CompressorEngine, MatchesAPlainReferenceImplementation)
{
    struct Case
    {
        const char* what;
        int mode;
        float link, makeUpDb;
        bool easy; // adaptive times, automatic make-up, vocal filters
        int blockSize;
    };
    const Case cases[] = {
        { "stereo linked", 0, 1.0f, 0.0f, false, 512 },
        { "stereo half linked, make-up", 0, 0.5f, 4.0f, false, 64 },
        { "mid only", 1, 1.0f, 0.0f, false, 512 },
        { "side to mid, half linked", 4, 0.5f, -2.0f, false, 100 },
        { "easy mode with vocal filters", 0, 0.0f, 0.0f, true, 512 },
        { "easy mode, mid to side", 3, 0.3f, 1.0f, true, 64 },
        { "easy mode, blocks of whole chunks and a rest", 0, 0.5f, 0.0f, true, 200 },
    };

    const int total = 9600;
    const auto noiseL = orvix::test::makeNoise (total, 0.5f, 11);
    const auto noiseR = orvix::test::makeNoise (total, 0.5f, 12);
    const auto toneL = orvix::test::makeSine (180.0, fs, total, 0.6f);
    const auto toneR = orvix::test::makeSine (950.0, fs, total, 0.4f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CompressorEngine engine;
        auto& gc = engine.getGainComputer();
        gc.setThreshold (c.easy ? -15.0f : -18.0f);
        gc.setRatio (c.easy ? 2.75f : 4.0f);
        gc.setKnee (c.easy ? 6.0f : 24.0f);
        gc.setKneeDepth (0.33f);
        gc.setLimit (c.easy);
        gc.updateKnee();
        engine.setSideChainMode (c.mode);
        engine.setChannelLink (c.link);
        engine.setMakeUp (c.makeUpDb);
        engine.setAttack (5.0f);
        engine.setRelease (80.0f);
        engine.setAdaptiveTimes (c.easy);
        engine.setAutoMakeUp (c.easy);
        if (c.easy)
        {
            engine.setSideChainHighPass (60.0);
            engine.setSideChainLowPass (1060.0);
        }
        engine.prepare ({ fs, (juce::uint32) c.blockSize, 2 });

        // Built once the curve is complete, with the engine's own settings. The two switches stand
        // for adaptive times and automatic make-up, which the easy cases turn on together.
        ReferenceEngine reference { gc, c.mode, c.link, c.makeUpDb, c.easy, c.easy, {}, {}, {} };
        for (auto& d : reference.detectors)
        {
            // Read after prepare. Both channels have the same times, so the left detector's serve
            // for both reference detectors.
            d.attackTime = engine.getLeftDetector().getAttackTime();
            d.releaseTime = engine.getLeftDetector().getReleaseTime();
        }
        if (c.easy)
        {
            // The engine's coefficients are borrowed, so this compares how the filters run, not
            // how they are designed.
            reference.highPass = ReferenceEngine::Biquad { engine.getHighPass().getCoefficients() };
            reference.lowPass = ReferenceEngine::Biquad { engine.getLowPass().getCoefficients() };
        }

        // Only whole blocks are run; at 512 that makes 18 blocks and leaves the last 384 samples
        // out.
        for (int start = 0; start + c.blockSize <= total; start += c.blockSize)
        {
            const int n = c.blockSize;
            juce::AudioBuffer<float> main (2, n), sc (2, n);
            for (int i = 0; i < n; ++i)
            {
                // Loudness swelling over 10 ms so the detector crosses the knee both ways.
                const float swell = 0.55f + 0.45f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (start + i) / 480.0);
                // The swell goes from 0.1 to 1 and back every 480 samples, a range of 20 dB.
                sc.setSample (0, i, swell * (toneL[(size_t) (start + i)] + noiseL[(size_t) (start + i)]));
                sc.setSample (1, i, swell * (toneR[(size_t) (start + i)] + 0.3f * noiseR[(size_t) (start + i)]));
                main.setSample (0, i, noiseR[(size_t) (start + i)]);
                main.setSample (1, i, toneL[(size_t) (start + i)]);
            }
            // Copies taken before either engine runs, since both write into their buffers.
            juce::AudioBuffer<float> expected (main), expectedSc (sc);
            reference.process (expected, expectedSc);
            engine.process (main, sc);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                {
                    // The side chain is checked first: a difference here comes from level or
                    // filters, one that appears only in the main signal from detection or gain.
                    ASSERT_NEAR (sc.getSample (ch, i), expectedSc.getSample (ch, i), 1.0e-6f) << "side chain at " << start + i;
                    ASSERT_NEAR (main.getSample (ch, i), expected.getSample (ch, i), 2.0e-5f) << "channel " << ch << " at " << start + i;
                }
        }
        // With adaptive times this compares the final state of the crest analysis; with fixed
        // times it shows that the attack was left alone.
        EXPECT_NEAR (engine.getLeftDetector().getAttackTime(), reference.detectors[0].attackTime, 1.0e-6);
    }
}
