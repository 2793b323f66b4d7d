/*
 * Runs audio and parameter changes through the whole three-band processor and compares the result
 * with delayed input, with separately built filter stages or with measured gain. Settings arrive
 * either through the controller, which resolves them first, or by writing a parameter directly,
 * and the bands, analysers and sum response follow. Audio is handled internally in blocks of 1 ms,
 * so the output lags the input by 48 samples and comparisons shift by that amount. The processor
 * must be prepared before it changes audio, and reset clears the delay and the filter state
 * between runs.
 */
#include "EqTestTrees.h"

#include <eq/engine/SideChainBandIds.h>
#include <eq/engine/BandixController.h>
#include <support/AllocationCounter.h>
#include <support/TestSignals.h>

#include <gtest/gtest.h>

using orvix::test::EqTestTrees;

namespace
{
constexpr double sampleRate = 48000.0;
// One millisecond at 48 kHz, which is both the latency and the internal block length. It has to
// change together with sampleRate.
constexpr int delay = 48;

// Even channels receive left and odd ones right. The length comes from left alone, so right must
// be at least as long.
juce::AudioBuffer<float> bufferOf (const std::vector<float>& left, const std::vector<float>& right, int numChannels = 2)
{
    juce::AudioBuffer<float> b (numChannels, (int) left.size());
    for (int ch = 0; ch < numChannels; ++ch)
        b.copyFrom (ch, 0, (ch % 2 == 0 ? left : right).data(), (int) left.size());
    return b;
}

/** Runs the whole buffer through the processor in host blocks of the given size. */
void processInBlocks (bdx::BandixProcessor<float>& p, juce::AudioBuffer<float>& buffer, int hostBlock)
{
    for (int start = 0; start < buffer.getNumSamples(); start += hostBlock)
    {
        const auto n = juce::jmin (hostBlock, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
        // The piece refers to the caller's memory and is passed for both arguments, so the output
        // replaces the input there.
        p.process (piece, piece);
    }
}
} // namespace

class BandixProcessorTest : public ::testing::Test
{
protected:
    void prepare (int maximumBlock = 512) { processor().prepare ({ sampleRate, (juce::uint32) maximumBlock, 2 }); }

    bdx::BandixProcessor<float>& processor() { return *controller->processor; }

    // Goes through the controller, so automatic types, gain doubling for shelves and clamping
    // apply. Powered or not, the band is marked as used.
    void setBand (int band, bdx::FilterType type, float freq, float gainDb, bool powered = true)
    {
        bdx::BandSettings s;
        s.type = (int) type;
        s.freq = freq;
        s.gain = gainDb;
        s.powered = powered;
        controller->setBand (band, s, false);
    }

    // Writes the plain parameter value and bypasses the controller's adjustments. A shelf gain of
    // 6 stays 6 dB here, where setBand would make it 12, and a slope is given as a choice index.
    void setBandParam (int band, const char* suffix, float value)
    {
        EqTestTrees::set (trees.params, makeBandParamId (suffix, (unsigned) band), value);
    }

    EqTestTrees trees;
    std::unique_ptr<bdx::BandixController<float>> controller = makeSideChainEq (trees.params, trees.otherState);
};

TEST_F (BandixProcessorTest, WithoutBandsTheOutputIsTheInputDelayedByOneMillisecond)
{
    prepare();
    const auto left = orvix::test::makeNoise (2048, 0.5f, 1);
    const auto right = orvix::test::makeNoise (2048, 0.5f, 2);

    // The processor was prepared for two channels, yet mono and four-channel buffers must come
    // back whole, with channels 2 and 3 repeating the first pair.
    for (const int numChannels : { 1, 2, 4 })
    {
        SCOPED_TRACE (numChannels);
        // Without this reset, the first 48 samples would be the end of the previous run's noise
        // instead of zeros.
        processor().reset();
        auto buffer = bufferOf (left, right, numChannels);
        processInBlocks (processor(), buffer, 512);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            const auto& source = (ch % 2 == 0 || numChannels == 1) ? left : right;
            for (int i = 0; i < 2048; ++i)
                ASSERT_EQ (buffer.getSample (ch, i), i < delay ? 0.0f : source[(size_t) (i - delay)]) << "channel " << ch << " sample " << i;
        }
    }
    EXPECT_EQ (processor().getLatency(), delay);
}

TEST_F (BandixProcessorTest, PoweredPeakBoostsAndSwitchedOffBandPassesTheDelayedInput)
{
    setBand (1, bdx::FilterType::Peak, 1000.0f, 12.0f);
    prepare();

    const auto sine = orvix::test::makeSine (1000.0, sampleRate, 24000, 0.1f);
    auto boosted = bufferOf (sine, sine);
    processInBlocks (processor(), boosted, 512);
    const auto gain = orvix::test::magnitudeAt (boosted.getReadPointer (0), 12000, 24000, 1000.0, sampleRate) / 0.1;
    // 12 dB is a factor of about 3.98. The measured level was divided by the sine's amplitude of
    // 0.1, and the first half was skipped while the filter settled.
    EXPECT_NEAR (gain, std::pow (10.0, 12.0 / 20.0), 0.1);

    setBandParam (1, "powered", 0.0f);
    processor().reset();
    auto plain = bufferOf (sine, sine);
    processInBlocks (processor(), plain, 512);
    // With the band off the match is exact, so the signal must bypass the filter and not run
    // through a flat one.
    for (int i = delay; i < 24000; ++i)
        ASSERT_EQ (plain.getSample (1, i), sine[(size_t) (i - delay)]) << i;
}

TEST_F (BandixProcessorTest, AMonoBufferComesBackFiltered)
{
    setBand (0, bdx::FilterType::Peak, 1000.0f, 12.0f);
    prepare();
    const auto sine = orvix::test::makeSine (1000.0, sampleRate, 24000, 0.1f);
    auto mono = bufferOf (sine, sine, 1);
    processInBlocks (processor(), mono, 480);
    // An amplitude of 0.1 raised by 12 dB is about 0.398, well inside the tolerance around 0.4.
    EXPECT_NEAR (orvix::test::magnitudeAt (mono.getReadPointer (0), 12000, 24000, 1000.0, sampleRate), 0.4, 0.01);
}

TEST_F (BandixProcessorTest, SameOutputWhateverTheHostBlockAndOversizedBlocksGoInPieces)
{
    setBand (0, bdx::FilterType::HighPass, 200.0f, 0.0f);
    setBand (2, bdx::FilterType::Peak, 3000.0f, -6.0f);
    const auto noise = orvix::test::makeNoise (4096, 0.5f);

    prepare (512);
    auto reference = bufferOf (noise, noise);
    processInBlocks (processor(), reference, 512);

    // 64 announced, 512 delivered: the processor must split, not allocate or overrun its rings.
    for (const auto& [announced, delivered] : { std::pair { 512, 1 }, { 512, 17 }, { 64, 512 }, { 1, 100 } })
    {
        SCOPED_TRACE (juce::String (announced) + " / " + juce::String (delivered));
        prepare (announced);
        // The filters and the delay still hold the end of the previous run, which would break the
        // sample-exact comparison with the reference.
        processor().reset();
        auto out = bufferOf (noise, noise);
        // The counter starts after prepare and after the output buffer exists, so it covers
        // nothing but the processing.
        orvix::test::ScopedAllocationCounter allocations;
        processInBlocks (processor(), out, delivered);
        EXPECT_EQ (allocations.count(), 0u);
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (out.getSample (0, i), reference.getSample (0, i)) << i;
    }
}

// Builds the expected signal from independent stages run one after another, which pins down both
// the band order and the rule that a band takes part just when it is used and powered.
TEST_F (BandixProcessorTest, UsedPoweredBandsRunInTurnAsTheirOwnStagesWould)
{
    const auto left = orvix::test::makeNoise (4800, 0.5f, 1);
    const auto right = orvix::test::makeNoise (4800, 0.5f, 2);

    struct Case
    {
        const char* name;
        int unusedBand, offBand; // -1: none
    };

    for (const auto& c : { Case { "all three", -1, -1 }, Case { "middle off", -1, 1 }, Case { "first unused", 0, -1 } })
    {
        SCOPED_TRACE (c.name);
        // The settings are rebuilt for each case because setBand replaces them with the band's
        // previous ones.
        bdx::BandSettings highPass, peak, lowPass;
        highPass.type = (int) bdx::FilterType::HighPass;
        highPass.freq = 80.0f;
        highPass.slope = 24.0f;
        peak.gain = 6.0f;
        peak.q = 1.0f;
        lowPass.type = (int) bdx::FilterType::LowPass;
        lowPass.freq = 12000.0f;
        lowPass.slope = 24.0f;
        int b = 0;
        for (auto* s : { &highPass, &peak, &lowPass })
        {
            s->powered = b != c.offBand;
            controller->setBand (b++, *s, false);
        }
        // setBand marks the band as used whatever the settings say, so an unused band has to be
        // made through the parameter afterwards.
        if (c.unusedBand >= 0)
            setBandParam (c.unusedBand, "used", 0.0f);
        prepare();
        processor().reset();

        // The reference: a stage of its own per running band, each over the whole 1 ms block in turn.
        std::vector<std::unique_ptr<bdx::BandFilter>> stages;
        for (auto& band : processor().bands)
        {
            if (! band.used.load() || band.off.load())
                continue;
            // The settings are read back from the band's own stage, after slope and gain have been
            // converted, so the reference needs no copy of those rules. Frequency is again set
            // last, so that the redesign includes the rest.
            const auto& source = band.activeStage;
            auto& stage = *stages.emplace_back (std::make_unique<bdx::BandFilter>());
            stage.prepare ({ sampleRate, (juce::uint32) delay, 2 });
            stage.setType (source.getType());
            stage.setGainDb (source.getGainDb());
            stage.setQ (source.getQ());
            stage.setOrder (source.getOrder());
            stage.setFrequency ((float) source.getFrequency());
        }
        ASSERT_EQ (stages.size(), c.unusedBand < 0 && c.offBand < 0 ? 3u : 2u);

        auto expected = bufferOf (left, right);
        // 4800 samples are exactly 100 blocks of 48. A length that is not a multiple of the delay
        // would make the last block run past the end.
        for (int start = 0; start < expected.getNumSamples(); start += delay)
        {
            juce::AudioBuffer<float> block (expected.getArrayOfWritePointers(), 2, start, delay);
            for (auto& stage : stages)
                stage->process (block);
        }

        auto out = bufferOf (left, right);
        processInBlocks (processor(), out, 512);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = delay; i < out.getNumSamples(); ++i)
                ASSERT_NEAR (out.getSample (ch, i), expected.getSample (ch, i - delay), 1.0e-5f) << "channel " << ch << " sample " << i;
    }
}

TEST_F (BandixProcessorTest, SilenceAfterResetIsSilence)
{
    setBand (0, bdx::FilterType::Peak, 100.0f, 12.0f);
    prepare (512);
    // 500 samples are ten internal blocks plus 20 samples, so reset finds a partly filled block as
    // well as a ringing filter and stored delay. The silent buffer has four channels to show that
    // the extra pair is clear too.
    const auto loud = orvix::test::makeSine (100.0, sampleRate, 500, 1.0f);
    auto buffer = bufferOf (loud, loud);
    processor().process (buffer, buffer);

    processor().reset();
    juce::AudioBuffer<float> silence (4, 512);
    silence.clear();
    processor().process (silence, silence);
    EXPECT_EQ (silence.getMagnitude (0, 512), 0.0f);
}

TEST_F (BandixProcessorTest, BuffersWithoutChannelsOrBeforePrepareAreLeftAlone)
{
    juce::AudioBuffer<float> empty (0, 64);
    processor().process (empty, empty);

    auto buffer = bufferOf (std::vector<float> (64, 0.5f), std::vector<float> (64, 0.5f));
    // An unprepared processor must not even delay the signal: the first sample would then be 0 and
    // not 0.5.
    processor().process (buffer, buffer); // not prepared yet
    EXPECT_EQ (buffer.getSample (0, 0), 0.5f);
}

TEST_F (BandixProcessorTest, SumResponseAddsTheUsedPoweredBands)
{
    processor().updateSumResponse (0);
    EXPECT_TRUE (std::all_of (processor().sumResponse.begin(), processor().sumResponse.end(), [] (float v) { return v == 0.0f; }));

    setBand (0, bdx::FilterType::Peak, 1000.0f, 6.0f);
    setBand (1, bdx::FilterType::Peak, 1000.0f, 6.0f);
    setBand (2, bdx::FilterType::Peak, 1000.0f, 6.0f, false);
    prepare();

    processor().updateSumResponse (0);
    // grid point nearest 1 kHz
    const auto k = (size_t) std::lround (std::log (100.0) / std::log (2200.0) * 799.0);
    // The index works out at about 478.1 and rounds to 478. Two bands of 6 dB add up to 12; the
    // third is switched off and would have made it 18.
    EXPECT_NEAR (processor().sumResponse[k], 12.0f, 0.1f);
    EXPECT_NEAR (processor().sumResponse[0], 0.0f, 0.05f);

    // No band contributes to routings 1 to 4, so a boost counted there by mistake would lift the
    // maximum above zero.
    for (int routing = 1; routing <= 4; ++routing)
    {
        processor().updateSumResponse (routing);
        EXPECT_EQ (*std::max_element (processor().sumResponse.begin(), processor().sumResponse.end()), 0.0f) << routing;
    }
}

TEST_F (BandixProcessorTest, ForeignIdsLeaveTheBandsAlone)
{
    setBand (0, bdx::FilterType::Peak, 500.0f, 3.0f);
    // The flag is cleared directly while the parameter still says used. If one of the foreign ids
    // were matched by mistake, its value of 1 would turn the flag on again.
    controller->processor->bands[0].used.store (false);
    auto& band = processor().bands[0];
    const auto before = band.staticStage.getMagnitudeDb (500.0f);
    for (const auto* id : { "maximum_db", "XX_Lo_used", "used", "SC_Lo_" })
        processor().getFiltersAttach().parameterChanged (id, 1.0f);
    EXPECT_FALSE (band.used.load());
    EXPECT_EQ (band.staticStage.getMagnitudeDb (500.0f), before);
}

TEST_F (BandixProcessorTest, OnlyATypeChangeClearsTheFilterState)
{
    setBand (0, bdx::FilterType::Peak, 100.0f, 12.0f);
    prepare();
    const auto loud = orvix::test::makeSine (100.0, sampleRate, 48, 1.0f);

    /** Rings the active stage with a loud block, applies the change, then measures what a silent block gives. */
    const auto tailAfter = [&] (const char* suffix, float value) {
        // Works on the band's stage directly, so the processor's delay can't hide or shift the
        // tail.
        auto& stage = processor().bands[0].activeStage;
        auto ring = bufferOf (loud, loud);
        stage.process (ring);
        setBandParam (0, suffix, value);
        juce::AudioBuffer<float> silence (2, 48);
        silence.clear();
        stage.process (silence);
        return silence.getMagnitude (0, 48);
    };
    // The changes build on one another, with the type last. Gain, slope and Q redesign the filter
    // but must let it go on ringing, while the move from peak to low shelf must leave exact
    // silence.
    EXPECT_GT (tailAfter ("gain", 6.0f), 1e-3f);
    EXPECT_GT (tailAfter ("q", 2.0f), 1e-3f);
    EXPECT_GT (tailAfter ("slope", 2.0f), 1e-3f);
    EXPECT_EQ (tailAfter ("type", (float) bdx::FilterType::LowShelf), 0.0f);
}

// A low-pass has no use for the gain, so the level at 30 Hz stays at 0 dB. The value must still be
// remembered, because switching to a low shelf has to show it without the gain being set again.
TEST_F (BandixProcessorTest, GainIsKeptForALaterShelf)
{
    prepare();
    auto& stage = processor().bands[2].staticStage;
    setBandParam (2, "type", (float) bdx::FilterType::LowPass);
    setBandParam (2, "freq", 1000.0f);
    setBandParam (2, "gain", 6.0f);
    EXPECT_NEAR (stage.getMagnitudeDb (30.0f), 0.0f, 0.1f);

    setBandParam (2, "type", (float) bdx::FilterType::LowShelf);
    EXPECT_NEAR (stage.getMagnitudeDb (20.0f), 6.0f, 0.2f);
    EXPECT_NEAR (processor().bands[2].activeStage.getMagnitudeDb (20.0f), 6.0f, 0.2f);
}

TEST_F (BandixProcessorTest, AnalyserModesAndSpeedFollowTheirParameters)
{
    prepare();
    auto& spectrum = processor().spectrumAnalyser;
    auto& other = trees.otherState;

    EqTestTrees::set (other, "fft_speed", 3.0f); // Slow: 0.98
    EXPECT_EQ (spectrum.in.speed.load(), 0.98f);

    EqTestTrees::set (other, "fft_in_on", 0.0f);
    EXPECT_FALSE (spectrum.inOn.load());
    EqTestTrees::set (other, "fft_in_on", 1.0f);
    EXPECT_TRUE (spectrum.inOn.load());
    EXPECT_EQ (spectrum.in.speed.load(), 0.98f);

    // Freezing leaves the channel on but pins its speed at 1.0, whatever the speed parameter says.
    EqTestTrees::set (other, "fft_out_on", 2.0f); // frozen
    EXPECT_TRUE (spectrum.outOn.load());
    EXPECT_EQ (spectrum.out.speed.load(), 1.0f);

    EqTestTrees::set (other, "fft_speed", 0.0f); // Very Fast: 0.9, but not for the frozen channel
    EXPECT_EQ (spectrum.in.speed.load(), 0.9f);
    EXPECT_EQ (spectrum.side.speed.load(), 0.9f);
    EXPECT_EQ (spectrum.out.speed.load(), 1.0f);

    // Leaving the frozen mode must pick up the speed chosen in the meantime, 0.9, and not the 0.98
    // that applied before.
    EqTestTrees::set (other, "fft_out_on", 1.0f);
    EXPECT_EQ (spectrum.out.speed.load(), 0.9f);

    EqTestTrees::set (other, "fft_tilt", 2.0f);
    for (auto* channel : { &spectrum.in, &spectrum.out, &spectrum.side })
        EXPECT_EQ (channel->tilt.load(), 3.0f);
}

TEST_F (BandixProcessorTest, ConflictParametersReachTheConflictAnalyser)
{
    auto& conflict = processor().conflictAnalyser;
    EXPECT_EQ (conflict.strength.load(), 0.375f);
    // The analyser receives the parameter times 0.75, so 0.2 arrives as 0.15, and the 0.375 found
    // before a change matches a parameter of 0.5. The scale below is passed on unchanged.
    for (const auto& [value, expected] : { std::pair { 1.0f, 0.75f }, { 0.5f, 0.375f }, { 0.2f, 0.15f } })
    {
        EqTestTrees::set (trees.otherState, "conflict_strength", value);
        EXPECT_NEAR (conflict.strength.load(), expected, 1e-6f);
    }
    EqTestTrees::set (trees.otherState, "conflict_scale", 2.5f);
    EXPECT_EQ (conflict.scale.load(), 2.5f);
    EqTestTrees::set (trees.otherState, "conflict_on", 1.0f);
    EXPECT_TRUE (conflict.on.load());
    EXPECT_FALSE (conflict.isThreadRunning()); // no view has made it active
}
