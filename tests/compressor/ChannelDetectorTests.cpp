/*
 * Exercises the decibel conversions and a single channel's detector against values worked out by
 * hand, by the standard library or by ReferenceEngine. A test takes a detector out of a
 * CompressorEngine, sets it up and prepares it, then pushes blocks through run, which lends it the
 * engine's curve and make-up setting. The detector works in place: levels go in, smoothed gains in
 * dB come out of the same buffer, so inputs are refilled or copied before each run. Smoother,
 * crest-factor and make-up state carry over from block to block, which is why the order of the
 * runs inside a test matters.
 */
#include <compressor/CompressorEngine.h>
#include <compressor/FastDecibels.h>

#include <ReferenceEngine.h>
#include <support/TestSignals.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double fs = 48000.0;

juce::dsp::ProcessSpec spec48k()
{
    return { fs, 512, 2 };
}

/** Magnitude of the level that the default curve (T -20, R 2) turns into gainDb above the knee. */
float magnitudeForGain (float gainDb)
{
    // Solves gain = (-20 - level) / 2 for the level. For -6 dB that is -20 + 12 = -8 dB, a
    // magnitude of about 0.398, and the curve gives (-20 + 8) / 2 = -6 dB back.
    return std::pow (10.0f, (-20.0f - 2.0f * gainDb) / 20.0f);
}

/** One block through one of the engine's detectors, with the curve and make-up setting the engine
    hands it. */
ChannelDetector::Result run (CompressorEngine& engine, ChannelDetector& d, float* values, int numSamples)
{
    // Overwrites values with the gains; a caller that still needs the levels has to copy them
    // first.
    return d.process (values, numSamples, engine.getGainComputer(), engine.isAutoMakeUp());
}

/** Instantaneous attack and release: the detector output is the static curve itself. */
void makeInstant (CompressorEngine& engine)
{
    // A time this short covers far less than one sample, so exp (-1 / (time * rate)) underflows to
    // 0 and no earlier gain is carried over.
    engine.setAttack (1.0e-9f);
    engine.setRelease (1.0e-9f);
}
} // namespace

TEST (FastDecibels, ConversionsStayWithinATenThousandthOfADecibel)
{
    // Zero has no logarithm, so the scale has a floor at exactly -100 dB, which is also where
    // 0.00001 lies.
    EXPECT_EQ (FastDecibels::magnitudeToDb (0.0f), -100.0f);
    EXPECT_EQ (FastDecibels::magnitudeToDb (0.00001f), -100.0f);
    EXPECT_NEAR (FastDecibels::magnitudeToDb (0.001f), -60.0f, 1.0e-4f);
    // The sign is ignored: 20 * log10 (0.5) = -6.0206.
    EXPECT_NEAR (FastDecibels::magnitudeToDb (-0.5f), -6.0206f, 1.0e-4f);
    // Infinity lands on the floor too, rather than counting as extremely loud.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity() })
        EXPECT_EQ (FastDecibels::magnitudeToDb (bad), -100.0f);

    // Steps of about 0.12 dB from -100 to +120 dB. The reference takes the value after its
    // rounding to float, so that rounding is not counted as a conversion error.
    for (double v = 1.0e-5; v < 1.0e6; v *= 1.0137)
        ASSERT_NEAR (FastDecibels::magnitudeToDb ((float) v), 20.0 * std::log10 ((double) (float) v), 1.0e-4) << v;

    // The floor maps to a true 0, not to 0.00001, so that a gain of -100 dB mutes completely.
    EXPECT_EQ (FastDecibels::dbToGain (-100.0f), 0.0f);
    EXPECT_EQ (FastDecibels::dbToGain (std::nanf ("")), 0.0f);
    for (double db = -99.9; db < 120.0; db += 0.0731)
    {
        const double exact = std::pow (10.0, (double) (float) db / 20.0);
        // Dividing by the exact gain checks the relative error, which keeps the tolerance equally
        // strict for gains near 0.00001 and near a million.
        ASSERT_NEAR (FastDecibels::dbToGain ((float) db) / exact, 1.0, 1.0e-6) << db;
    }
}

TEST (ChannelDetector, TimeCoefficients)
{
    CompressorEngine engine;
    auto& d = engine.getLeftDetector();
    // Without a rate the time cannot be turned into samples, so the coefficient stays 0, which
    // means instantaneous.
    d.setAttackTime (0.02);
    EXPECT_EQ (d.getAttackCoefficient(), 0.0) << "no sample rate yet";

    d.prepare (spec48k());
    d.setAttackTime (0.00025);
    // 0.25 ms at 48 kHz is 12 samples, and exp (-1 / 12) = 0.920044.
    EXPECT_NEAR (d.getAttackCoefficient(), 0.920044, 1.0e-6);
    d.setReleaseTime (0.1);
    EXPECT_NEAR (d.getReleaseCoefficient(), std::exp (-1.0 / 4800.0), 1.0e-12);

    // An unchanged time keeps its coefficient, even one computed at an older rate.
    d.prepare ({ 96000.0, 512, 2 });
    // prepare works the coefficient out again from the stored time: 0.25 ms is now 24 samples
    // instead of 12.
    const double atNewRate = d.getAttackCoefficient();
    EXPECT_NEAR (atNewRate, std::exp (-1.0 / 24.0), 1.0e-12);
    d.setAttackTime (0.00025);
    EXPECT_EQ (d.getAttackCoefficient(), atNewRate);
}

// Checks the one-pole recursion sample by sample: the attack coefficient applies while the gain
// moves down, the release coefficient while it moves back up.
TEST (ChannelDetector, SmoothsWithAttackWhileFallingAndReleaseWhileRising)
{
    CompressorEngine engine;
    auto& d = engine.getLeftDetector();
    d.prepare (spec48k());
    d.setAttackTime (0.001);
    d.setReleaseTime (0.05);
    const double ca = d.getAttackCoefficient();
    const double cr = d.getReleaseCoefficient();

    // Two samples at 0 dB pull the gain down, two silent ones let it recover, so both coefficients
    // are used within one block.
    std::vector<float> block { 1.0f, 1.0f, 0.0f, 0.0f };
    const auto result = run (engine, d, block.data(), (int) block.size());

    const double g = -10.0; // 0 dB in gives -10 dB
    // The smoother starts from 0 dB. With 1 ms, ca = exp (-1 / 48) = 0.97938, so s0 is about
    // -0.206 dB and s1 about -0.408 dB.
    const double s0 = (1.0 - ca) * g;
    const double s1 = (1.0 - ca) * g + ca * s0;
    // The target is 0 dB in silence, so only the decaying part cr * s1 remains of the recursion.
    const double s2 = cr * s1;
    EXPECT_NEAR (block[0], s0, 1.0e-4);
    EXPECT_NEAR (block[1], s1, 1.0e-4);
    EXPECT_NEAR (block[2], s2, 1.0e-4);
    EXPECT_NEAR (block[3], cr * s2, 1.0e-4);
    // The reported gain is the deepest of the block, reached at the second sample, not the last
    // one, which has already begun to recover.
    EXPECT_NEAR (result.gainDb, s1, 1.0e-4);
    EXPECT_EQ (result.makeUpDb, 0.0f);
}

TEST (ChannelDetector, StaticCurveThroughDetectorIsWithinAThousandthOfADecibel)
{
    CompressorEngine engine;
    auto& gc = engine.getGainComputer();
    gc.setThreshold (-18.0f);
    gc.setRatio (4.0f);
    gc.setKnee (24.0f);
    gc.setKneeDepth (0.33f);
    gc.updateKnee();
    makeInstant (engine);
    auto& d = engine.getLeftDetector();
    d.prepare (spec48k());

    std::vector<float> block;
    // Runs from -120 to +40 dB, so it covers the floor, the wide knee and the straight part above
    // it.
    for (double v = 1.0e-6; v < 100.0; v *= 1.01)
        block.push_back ((float) v);
    // Keeps the input magnitudes, because the run replaces them with gains.
    auto expected = block;
    run (engine, d, block.data(), (int) block.size());
    for (size_t i = 0; i < block.size(); ++i)
    {
        // The same floor as in the detector's conversion; without it the levels between -120 and
        // -100 dB would be compared at different inputs.
        const double levelDb = std::max (20.0 * std::log10 ((double) expected[i]), -100.0);
        ASSERT_NEAR (block[i], gc.computeGainDb ((float) levelDb), 1.0e-3) << expected[i];
    }
}

TEST (ChannelDetector, AutomaticMakeUpFollowsAverageGain)
{
    CompressorEngine engine;
    makeInstant (engine);
    auto& d = engine.getLeftDetector();
    d.prepare (spec48k());
    std::vector<float> block (64);

    engine.setAutoMakeUp (true);
    // The first average is taken over whole, with its sign turned: -6 dB of gain reports 6 dB at
    // once, with no build-up from 0.
    std::fill (block.begin(), block.end(), magnitudeForGain (-6.0f));
    EXPECT_NEAR (run (engine, d, block.data(), 64).makeUpDb, 6.0f, 1.0e-3f);

    // Off: nothing reported, the smoother keeps its state.
    engine.setAutoMakeUp (false);
    // A gain far from the others makes a leak visible: had the smoother taken this block in, it
    // would stand at 0.97 * 6 + 0.03 * 30 = 6.72 dB.
    std::fill (block.begin(), block.end(), magnitudeForGain (-30.0f));
    EXPECT_EQ (run (engine, d, block.data(), 64).makeUpDb, 0.0f);

    engine.setAutoMakeUp (true);
    std::fill (block.begin(), block.end(), magnitudeForGain (-12.0f));
    // One step of the smoother from the 6 dB kept through the switched-off block: 5.82 + 0.36 =
    // 6.18 dB.
    EXPECT_NEAR (run (engine, d, block.data(), 64).makeUpDb, 0.97f * 6.0f + 0.03f * 12.0f, 1.0e-3f);
}

TEST (ChannelDetector, AdaptiveTimesFollowCrestFactor)
{
    CompressorEngine engine;
    engine.setAdaptiveTimes (true);
    auto& d = engine.getLeftDetector();
    d.prepare (spec48k());

    // A sine starting on a negative sample: the trackers start from its square, so the times
    // are right from the first block instead of collapsing to 0.
    auto sine = orvix::test::makeSine (997.0, fs, 48000);
    for (auto& s : sine)
        s = -s;
    std::vector<float> block (512);
    // Begins three samples in, because sample 0 of the sine is zero and would not test a negative
    // start.
    std::copy (sine.begin() + 3, sine.begin() + 3 + 512, block.begin());
    ASSERT_LT (block[0], 0.0f);
    run (engine, d, block.data(), 512);
    EXPECT_GT (d.getAttackTime(), 0.01);
    EXPECT_GT (d.getReleaseTime(), 0.1);

    for (int start = 512; start + 512 <= 48000; start += 512)
    {
        std::copy (sine.begin() + start, sine.begin() + start + 512, block.begin());
        run (engine, d, block.data(), 512);
    }
    // A steady sine has a squared peak of twice its mean square. After nearly a second the times
    // have settled at the values for that ratio, 80 ms and 920 ms.
    EXPECT_NEAR (d.getAttackTime(), 0.08, 0.004);
    EXPECT_NEAR (d.getReleaseTime(), 0.92, 0.04);
    // The coefficient has to follow the adapted time, not the one set before.
    EXPECT_NEAR (d.getAttackCoefficient(), std::exp (-1.0 / (d.getAttackTime() * fs)), 1.0e-12);
}

TEST (ChannelDetector, AdaptiveTimesThroughSilence)
{
    CompressorEngine engine;
    engine.setAdaptiveTimes (true);
    auto& d = engine.getLeftDetector();

    // Only silence so far: no crest factor, both times 0, attack and release instantaneous.
    d.prepare ({ 1000.0, 512, 2 });
    std::vector<float> block (512, 0.0f);
    run (engine, d, block.data(), 512);
    EXPECT_EQ (d.getAttackTime(), 0.0);
    EXPECT_EQ (d.getReleaseTime(), 0.0);
    EXPECT_EQ (d.getAttackCoefficient(), 0.0);
    EXPECT_EQ (d.getReleaseCoefficient(), 0.0);

    // Silence up to from, then plus and minus 0.5 in runs of five samples. Peak and mean square of
    // such a wave are equal, the lowest crest factor there is, so the attack grows longer than a
    // sine's.
    auto squareWave = [&block] (int from) {
        for (int i = 0; i < 512; ++i)
            block[(size_t) i] = i < from ? 0.0f : ((i / 5) % 2 == 0 ? 0.5f : -0.5f);
    };
    for (int b = 0; b < 4; ++b)
    {
        squareWave (0);
        run (engine, d, block.data(), 512);
    }
    const double attackBefore = d.getAttackTime();
    const double releaseBefore = d.getReleaseTime();
    EXPECT_GT (attackBefore, 0.1);

    // A short silence: both trackers decay alike, their ratio and so the times stay.
    auto silence = [&block] {
        std::fill (block.begin(), block.end(), 0.0f); // process leaves the gains in the block
        return block.data();
    };
    for (int b = 0; b < 2; ++b)
        run (engine, d, silence(), 512);
    EXPECT_NEAR (d.getAttackTime(), attackBefore, 1.0e-9);
    EXPECT_NEAR (d.getReleaseTime(), releaseBefore, 1.0e-9);

    // A silence long enough (at this low rate) to drain both trackers: the times become 0.
    for (int b = 0; b < 60; ++b)
        run (engine, d, silence(), 512);
    EXPECT_EQ (d.getAttackTime(), 0.0);
    EXPECT_EQ (d.getReleaseTime(), 0.0);

    // The next onset is measured against trackers that only begin to fill: a high crest factor, a
    // short but finite attack, the silent samples before it counting as 0.
    squareWave (100);
    run (engine, d, block.data(), 512);
    EXPECT_GT (d.getAttackTime(), 0.0);
    EXPECT_LT (d.getAttackTime(), 0.5 * attackBefore);
    // Peak and mean square both start near 0 here, so their ratio must not turn into a division by
    // zero.
    EXPECT_TRUE (std::isfinite (d.getReleaseTime()));
}

TEST (ChannelDetector, EasyModeAttacksFromSilenceAsTheCrestAnalysisGives)
{
    // The easy engine at sensitivity 100 (threshold -60 dB, ratio 8) after digital silence, then a
    // 1 kHz sine at -10 dBFS from phase 0, in host blocks of 512. The detector hears it 1 ms late, behind
    // the side-chain equaliser's block.
    CompressorEngine engine;
    auto& curve = engine.getGainComputer();
    curve.setThreshold (-60.0f);
    curve.setRatio (8.0f);
    curve.updateKnee();
    engine.setAdaptiveTimes (true);
    auto& d = engine.getLeftDetector();
    d.prepare (spec48k());

    // The two switches stand for adaptive times on and automatic make-up off, matching the engine.
    orvix::test::ReferenceEngine reference { curve, 0, 1.0, 0.0, true, false, {}, {}, {} };
    auto& r = reference.detectors[0];
    // Both sides must start from the same times, or the first block would differ for reasons
    // outside the analysis.
    r.attackTime = d.getAttackTime();
    r.releaseTime = d.getReleaseTime();

    constexpr int silentBlocks = 4, soundBlocks = 4, n = 512, delay = 48;
    const auto sine = orvix::test::makeSine (1000.0, fs, soundBlocks * n, std::pow (10.0f, -10.0f / 20.0f));
    for (int b = 0; b < silentBlocks + soundBlocks; ++b)
    {
        std::vector<float> block ((size_t) n, 0.0f);
        for (int i = 0; i < n; ++i)
        {
            // Negative through the silent blocks and the first 48 samples of sound: block 4 starts
            // at -48. The last index is 3 * 512 + 511 - 48 = 1999, inside the 2048 samples of the
            // sine.
            const int t = (b - silentBlocks) * n + i - delay;
            if (t >= 0)
                block[(size_t) i] = std::abs (sine[(size_t) t]);
        }
        // Copied before the engine's run, which overwrites block.
        std::vector<double> expected (block.begin(), block.end());
        reference.runDetector (r, expected);
        run (engine, d, block.data(), n);
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (block[(size_t) i], expected[(size_t) i], 1.0e-3) << "block " << b << ", sample " << i;
        ASSERT_NEAR (d.getAttackTime(), r.attackTime, 1.0e-9) << "block " << b;
        ASSERT_NEAR (d.getReleaseTime(), r.releaseTime, 1.0e-9) << "block " << b;

        if (b < silentBlocks)
        {
            EXPECT_EQ (d.getAttackTime(), 0.0) << "silence: instantaneous";
        }
        else if (b == silentBlocks)
        {
            EXPECT_NEAR (d.getAttackTime(), 0.00173, 0.00002) << "the first block's attack, about 1.7 ms";
        }
    }
}

TEST (ChannelDetector, NonFiniteSamplesCountAsSilence)
{
    for (bool adaptive : { false, true })
    {
        SCOPED_TRACE (adaptive ? "adaptive" : "fixed times");
        // Two engines, so that each input builds up its own smoother and tracker state.
        CompressorEngine withBad, withSilence;
        for (auto* e : { &withBad, &withSilence })
        {
            e->setAdaptiveTimes (adaptive);
            e->getLeftDetector().prepare (spec48k());
        }

        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        std::vector<float> bad { 0.5f, nan, inf, -inf, 0.5f, nan, 0.25f, 0.5f };
        std::vector<float> clean { 0.5f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.25f, 0.5f };
        for (int b = 0; b < 3; ++b)
        {
            auto x = bad, y = clean;
            const auto rx = run (withBad, withBad.getLeftDetector(), x.data(), (int) x.size());
            const auto ry = run (withSilence, withSilence.getLeftDetector(), y.data(), (int) y.size());
            // Exact equality also rules out a NaN among the gains, since NaN never equals itself.
            EXPECT_EQ (x, y);
            EXPECT_EQ (rx.gainDb, ry.gainDb);
        }
        // The smoother feeds on its own last value, so a single NaN taken in would stay there for
        // good.
        EXPECT_TRUE (std::isfinite (withBad.getLeftDetector().getGainState()));
        EXPECT_EQ (withBad.getLeftDetector().getAttackTime(), withSilence.getLeftDetector().getAttackTime());
    }
}

TEST (ChannelDetector, EmptyBlockChangesNothing)
{
    CompressorEngine engine;
    engine.setAdaptiveTimes (true);
    engine.setAutoMakeUp (true);
    auto& d = engine.getLeftDetector();
    d.prepare (spec48k());
    // A loud block first, so the state differs from its starting values and an unwanted reset
    // would show.
    std::vector<float> block (64, 1.0f);
    run (engine, d, block.data(), 64);
    const double state = d.getGainState();
    const double attack = d.getAttackTime();

    // With no samples there is no average to form; the result is plain zeros, and smoother and
    // trackers are left alone.
    const auto result = run (engine, d, block.data(), 0);
    EXPECT_EQ (result.gainDb, 0.0f);
    EXPECT_EQ (result.makeUpDb, 0.0f);
    EXPECT_EQ (d.getGainState(), state);
    EXPECT_EQ (d.getAttackTime(), attack);
}

TEST (ChannelDetector, PairGivesTheSameAsTwoSingleRuns)
{
    for (bool adaptive : { false, true })
    {
        SCOPED_TRACE (adaptive ? "adaptive" : "fixed times");
        CompressorEngine pairEngine, singleEngine;
        for (auto* e : { &pairEngine, &singleEngine })
        {
            e->setAdaptiveTimes (adaptive);
            e->setAutoMakeUp (true);
            e->setAttack (3.0f);
            e->setRelease (80.0f);
            e->getLeftDetector().prepare (spec48k());
            e->getRightDetector().prepare (spec48k());
        }
        // Different signals on the two sides, so swapped channels or shared state could not go
        // unnoticed.
        const auto a = orvix::test::makeNoise (2048, 0.8f, 1);
        const auto b = orvix::test::makeSine (220.0, fs, 2048, 0.3f);
        for (int start = 0; start < 2048; start += 256)
        {
            std::vector<float> a1 (a.begin() + start, a.begin() + start + 256), b1 (b.begin() + start, b.begin() + start + 256);
            auto a2 = a1, b2 = b1;
            ChannelDetector::Result ra, rb;
            ChannelDetector::processPair (pairEngine.getLeftDetector(), a1.data(), ra, pairEngine.getRightDetector(), b1.data(), rb, 256,
                                          pairEngine.getGainComputer(), pairEngine.isAutoMakeUp());
            const auto sa = run (singleEngine, singleEngine.getLeftDetector(), a2.data(), 256);
            const auto sb = run (singleEngine, singleEngine.getRightDetector(), b2.data(), 256);
            // Compared bit for bit: the paired path must do the same arithmetic in the same order
            // as the single one, not just come close.
            ASSERT_EQ (a1, a2);
            ASSERT_EQ (b1, b2);
            EXPECT_EQ (ra.gainDb, sa.gainDb);
            EXPECT_EQ (rb.makeUpDb, sb.makeUpDb);
        }
        EXPECT_EQ (pairEngine.getRightDetector().getAttackTime(), singleEngine.getRightDetector().getAttackTime());
    }
}
