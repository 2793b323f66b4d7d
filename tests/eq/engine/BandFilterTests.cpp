/*
 * Checks a single filter stage by processing noise, sine waves or silence in place and comparing
 * the buffer with an expected result. The usual setup is to prepare the stage with a rate, block
 * size and channel count, then store type, gain, Q and order, and set the frequency last so that
 * the design picks the others up. Later changes of type or order are followed by
 * updateCoefficients. Leftover ringing is found by processing loud noise, changing something and
 * then processing silence: an exactly zero result means the state was cleared. Broken input,
 * allocation and use from several threads are covered towards the end.
 */
#include <eq/engine/BandFilter.h>

#include <support/AllocationCounter.h>
#include <support/TestSignals.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>

using namespace bdx;
using orvix::test::magnitudeAt;
using orvix::test::makeNoise;
using orvix::test::makeSine;

namespace
{
constexpr double rate = 48000.0;

void prepareStereo (BandFilter& stage, double sampleRate = rate)
{
    stage.prepare ({ sampleRate, 512, 2 });
}

// setFrequency must stay last: callers measure or process straight afterwards without calling
// updateCoefficients, so this call has to redesign with the values stored just before it. A setter
// moved below it could miss that design.
void configure (BandFilter& stage, FilterType type, double frequencyHz, double gainDb, double q, std::size_t order)
{
    stage.setType ((int) type);
    stage.setGainDb (gainDb);
    stage.setQ (q);
    stage.setOrder (order);
    stage.setFrequency ((float) frequencyHz);
}

juce::AudioBuffer<float> stereoOf (const std::vector<float>& samples)
{
    juce::AudioBuffer<float> buffer (2, (int) samples.size());
    for (int ch = 0; ch < 2; ++ch)
        buffer.copyFrom (ch, 0, samples.data(), (int) samples.size());
    return buffer;
}

juce::AudioBuffer<float> loudNoise()
{
    return stereoOf (makeNoise (512, 0.9f));
}

juce::AudioBuffer<float> silence()
{
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.clear();
    return buffer;
}

// The comparison is exact, so even a tiny decaying filter tail counts as sound. That makes it a
// strict test of cleared state.
bool isSilent (const juce::AudioBuffer<float>& buffer)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        if (buffer.getMagnitude (ch, 0, buffer.getNumSamples()) != 0.0f)
            return false;
    return true;
}

// The loops take their limits from the first buffer, so the second needs at least as many channels
// and samples. A NaN differs from itself and therefore yields false.
bool equalSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;
    return true;
}
} // namespace

TEST (BandFilter, DefaultStageIsFlatAfterFirstRedesign)
{
    BandFilter stage;
    EXPECT_EQ (stage.getSectionCount(), 1u);
    prepareStereo (stage);
    EXPECT_TRUE (stage.hasResponseChanged());
    stage.updateMagnitudeResponse();
    for (auto db : stage.getResponseDb())
        ASSERT_NEAR (db, 0.0f, 1e-4f);
}

TEST (BandFilter, PeakBoostsItsCentre)
{
    BandFilter stage;
    prepareStereo (stage);
    configure (stage, FilterType::Peak, 1000.0, 6.0, 1.0, 2);

    EXPECT_NEAR (stage.getMagnitudeDb (1000.0f), 6.0f, 1e-3f);
    EXPECT_NEAR (stage.getMagnitudeDb (10.0f), 0.0f, 1e-2f);

    // Half of the 4800 samples are left out of the measurement so the filter can settle. The
    // remaining 2400 are 50 ms, or 50 whole cycles at 1 kHz.
    auto buffer = stereoOf (makeSine (1000.0, rate, 4800));
    stage.process (buffer);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_NEAR (20.0 * std::log10 (magnitudeAt (buffer.getReadPointer (ch), 2400, 4800, 1000.0, rate)), 6.0, 0.05);

    // The display response agrees with the point query.
    stage.updateMagnitudeResponse();
    for (std::size_t i = 0; i < numDisplayFrequencies; i += 37)
        EXPECT_NEAR (stage.getResponseDb()[i], stage.getMagnitudeDb ((float) displayFrequencies[i]), 1e-3f);
}

TEST (BandFilter, OutputDoesNotDependOnBlockSize)
{
    const auto input = stereoOf (makeNoise (2048, 0.5f));
    juce::AudioBuffer<float> reference;

    // The first pass, 2048 samples in one call, exceeds the 512 the stage was prepared for and
    // becomes the reference. The smaller sizes must then match it bit for bit, so filter state has
    // to carry over exactly from block to block.
    for (int blockSize : { 2048, 512, 17, 1 })
    {
        SCOPED_TRACE (blockSize);
        BandFilter stage;
        prepareStereo (stage);
        configure (stage, FilterType::LowPass, 3000.0, 0.0, 0.9, 8);

        juce::AudioBuffer<float> output (input);
        for (int start = 0; start < output.getNumSamples(); start += blockSize)
        {
            // The last block may be short: with 17 samples a time, 120 blocks cover 2040 and the
            // final one holds 8.
            const auto n = std::min (blockSize, output.getNumSamples() - start);
            // This buffer refers to the memory of output without copying, so processing it filters
            // output in place.
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, n);
            stage.process (block);
        }

        if (reference.getNumSamples() == 0)
            reference = output;
        else
            EXPECT_TRUE (equalSamples (output, reference));
    }
}

// Two ways of doing nothing are told apart. The first three cases design no section at all, while
// a peak of order 1 keeps one section that passes its input through. Both must leave samples
// bit-identical and report 0 dB, in spite of the 9 dB gain requested.
TEST (BandFilter, EmptyAndPassThroughDesignsLeaveAudioUnchanged)
{
    struct Case
    {
        FilterType type;
        std::size_t order, sections;
    };
    for (const auto& c : { Case { FilterType::Notch, 1, 0 }, Case { FilterType::BandPass, 1, 0 }, Case { FilterType::BandShelf, 2, 0 }, Case { FilterType::Peak, 1, 1 } })
    {
        SCOPED_TRACE ((int) c.type);
        BandFilter stage;
        prepareStereo (stage);
        configure (stage, c.type, 500.0, 9.0, 2.0, c.order);
        EXPECT_EQ (stage.getSectionCount(), c.sections);

        const auto input = loudNoise();
        auto output = input;
        stage.process (output);
        EXPECT_TRUE (equalSamples (output, input));

        stage.updateMagnitudeResponse();
        for (auto db : stage.getResponseDb())
            ASSERT_NEAR (db, 0.0f, 1e-5f);
    }
}

TEST (BandFilter, PassThroughAfterARingingDesignDoesNotKeepTheOldState)
{
    BandFilter stage;
    prepareStereo (stage);
    configure (stage, FilterType::Peak, 2000.0, 18.0, 8.0, 2);
    auto loud = loudNoise();
    stage.process (loud);

    // 6 dB/oct turns the peak into the pass-through section without a reset.
    stage.setOrder (1);
    stage.updateCoefficients();

    const auto input = stereoOf (makeSine (440.0, rate, 1024, 0.5f));
    auto output = input;
    stage.process (output);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 8; i < output.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (ch, i), input.getSample (ch, i)) << "sample " << i;
}

// Order 2 uses fewer sections than order 16, and reset is called while the cascade is short. Going
// back to 16 must clear the sections that rejoin, or the noise they stored would be heard in the
// silent block.
TEST (BandFilter, SectionsJoiningTheCascadeStartFromRest)
{
    BandFilter stage;
    prepareStereo (stage);
    configure (stage, FilterType::LowPass, 300.0, 0.0, 0.707, 16);
    auto loud = loudNoise();
    stage.process (loud);

    // Fewer sections, then the remaining one cleared: the later sections keep what they held.
    stage.setOrder (2);
    stage.updateCoefficients();
    stage.reset();

    stage.setOrder (16);
    stage.updateCoefficients();
    auto quiet = silence();
    stage.process (quiet);
    EXPECT_TRUE (isSilent (quiet));
}

TEST (BandFilter, OnlyLargeFrequencyJumpsClearTheState)
{
    struct Case
    {
        float target;
        bool cleared;
    };
    // Starting from 1000 Hz, the targets bracket the limit for a downward jump: 9 Hz is a factor
    // of about 111 and clears the state, 11 Hz is about 91 and keeps it ringing. The move up to
    // 20000 Hz is a factor of 20 and keeps it too.
    for (const auto& c : { Case { 9.0f, true }, Case { 20000.0f, false }, Case { 11.0f, false } })
    {
        SCOPED_TRACE (c.target);
        BandFilter stage;
        prepareStereo (stage);
        configure (stage, FilterType::Peak, 1000.0, 12.0, 4.0, 2);
        auto loud = loudNoise();
        stage.process (loud);

        stage.setFrequency (c.target);
        auto quiet = silence();
        stage.process (quiet);
        EXPECT_EQ (isSilent (quiet), c.cleared);
    }
}

TEST (BandFilter, TypeChangeAfterResetStartsFromRest)
{
    BandFilter stage;
    prepareStereo (stage);
    configure (stage, FilterType::HighShelf, 1000.0, 12.0, 1.0, 4);
    auto loud = loudNoise();
    stage.process (loud);

    stage.reset();
    stage.setType ((int) FilterType::BandPass);
    stage.updateCoefficients();
    auto quiet = silence();
    stage.process (quiet);
    EXPECT_TRUE (isSilent (quiet));
}

// The test holds the lock on the thread that calls process, so a blocking wait there would hang.
// The block has to pass through unfiltered instead, and the next call, with the lock free, must
// filter again.
TEST (BandFilter, ProcessSkipsTheBlockWhileConfigurationHoldsTheLock)
{
    BandFilter stage;
    prepareStereo (stage);
    configure (stage, FilterType::LowPass, 200.0, 0.0, 0.707, 4);

    const auto input = loudNoise();
    auto output = input;
    stage.getFilterLock().enterShared();
    stage.process (output);
    stage.getFilterLock().exitShared();
    EXPECT_TRUE (equalSamples (output, input));

    stage.process (output);
    EXPECT_FALSE (equalSamples (output, input));
}

TEST (BandFilter, ResponseIsRecomputedOncePerRedesign)
{
    BandFilter stage;
    prepareStereo (stage);
    configure (stage, FilterType::HighPass, 300.0, 0.0, 0.707, 4);
    EXPECT_TRUE (stage.hasResponseChanged());

    stage.updateMagnitudeResponse();
    EXPECT_FALSE (stage.hasResponseChanged());
    const auto first = stage.getResponseDb();
    EXPECT_LT (first[0], -60.0f);

    stage.updateMagnitudeResponse();
    EXPECT_EQ (stage.getResponseDb(), first);

    // Without a redesign the update neither waits for nor takes the filter lock.
    stage.getFilterLock().enterShared();
    // The update runs on another thread so that a wait on the held lock shows up as a timeout. The
    // lock is released before update.wait(), which lets a blocked update finish and the test fail
    // instead of hanging.
    auto update = std::async (std::launch::async, [&stage] { stage.updateMagnitudeResponse(); });
    const auto finished = update.wait_for (std::chrono::seconds (2)) == std::future_status::ready;
    stage.getFilterLock().exitShared();
    update.wait();
    EXPECT_TRUE (finished);
}

TEST (BandFilter, NotchCentreIsMarkedOnTheDisplayGrid)
{
    BandFilter stage;
    prepareStereo (stage);
    configure (stage, FilterType::Notch, 1000.0, 0.0, 1.0, 2);
    stage.updateMagnitudeResponse();
    // The point query hits the notch centre exactly and gives -240 dB. A grid point need not fall
    // on the centre, so the nearest one is expected to hold exactly -90 dB to keep the notch
    // visible.
    EXPECT_EQ (stage.getResponseDb()[478], -90.0f);
    EXPECT_EQ (stage.getMagnitudeDb (1000.0f), -240.0f);

    // A notch below the grid leaves the grid alone.
    configure (stage, FilterType::Notch, 9.0, 0.0, 1.0, 2);
    stage.updateMagnitudeResponse();
    for (auto db : stage.getResponseDb())
        ASSERT_TRUE (std::isfinite (db));
}

// The poisoned block itself may come out non-finite. What matters is that nothing stays in the
// recursive state, where one NaN would otherwise spoil the samples that follow; the next block
// must be finite from its first sample.
TEST (BandFilter, RecoversFromNonFiniteInput)
{
    for (auto bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (bad);
        BandFilter stage;
        prepareStereo (stage);
        configure (stage, FilterType::Peak, 1000.0, 6.0, 1.0, 4);

        auto poisoned = loudNoise();
        poisoned.setSample (0, 100, bad);
        poisoned.setSample (1, 200, -bad);
        stage.process (poisoned);

        auto next = loudNoise();
        stage.process (next);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < next.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (next.getSample (ch, i)));
    }
}

TEST (BandFilter, UnpreparedOrBadlyPreparedStagesAreSafe)
{
    BandFilter unprepared;
    auto untouched = loudNoise();
    const auto copy = untouched;
    unprepared.process (untouched);
    EXPECT_TRUE (equalSamples (untouched, copy));

    BandFilter mono;
    mono.prepare ({ rate, 512, 1 });
    configure (mono, FilterType::LowPass, 100.0, 0.0, 0.707, 2);
    auto stereo = loudNoise();
    const auto input = stereo;
    mono.process (stereo);
    // The stage was prepared for one channel, so the second channel of a wider buffer keeps its
    // level. The first is compared over its second half, after the low-pass has settled.
    EXPECT_EQ (stereo.getMagnitude (1, 0, 512), input.getMagnitude (1, 0, 512));
    EXPECT_LT (stereo.getMagnitude (0, 256, 256), input.getMagnitude (0, 256, 256));

    juce::AudioBuffer<float> empty (1, 0);
    mono.process (empty);

    for (auto badRate : { 0.0, std::numeric_limits<double>::quiet_NaN() })
    {
        BandFilter stage;
        prepareStereo (stage, badRate);
        configure (stage, FilterType::HighPass, 1000.0, 0.0, 0.707, 4);
        auto block = loudNoise();
        stage.process (block);
        // The expected buffer comes from an earlier loudNoise() call, so this relies on makeNoise
        // returning the same samples for the same arguments.
        EXPECT_TRUE (equalSamples (block, copy));
        stage.updateMagnitudeResponse();
        EXPECT_EQ (stage.getResponseDb()[400], 0.0f);
    }
}

TEST (BandFilter, AudioThreadWorkDoesNotAllocate)
{
    BandFilter stage;
    prepareStereo (stage);
    configure (stage, FilterType::Peak, 1000.0, 6.0, 1.0, 2);
    auto buffer = loudNoise();

    // Counting starts here, after prepare and the creation of the buffer, because those are
    // allowed to allocate.
    orvix::test::ScopedAllocationCounter counter;
    stage.process (buffer);
    // Automation may redesign on the audio thread.
    stage.setOrder (16);
    stage.setType ((int) FilterType::BandShelf);
    stage.updateCoefficients();
    stage.setFrequency (30.0f);
    stage.setFrequency (5000.0f);
    stage.reset();
    stage.process (buffer);
    EXPECT_EQ (counter.count(), 0u);
}

// Three threads share one stage: one redesigns it, one recomputes and reads the display response,
// and the test's own thread processes audio. The values need not be predictable, but they must
// stay finite whatever the interleaving.
TEST (BandFilter, ConcurrentRedesignsResponsesAndProcessingStaySound)
{
    BandFilter stage;
    prepareStereo (stage);
    std::atomic<bool> done { false };

    std::thread configuration ([&] {
        for (int i = 0; ! done.load(); ++i)
        {
            stage.setType (i % 9);
            stage.setOrder (bdx::maxFilterSections >> (i % 4));
            stage.setGainDb ((i % 13) - 6.0);
            stage.updateCoefficients();
            stage.setFrequency (i % 2 == 0 ? 12000.0f : 60.0f);
            std::this_thread::yield();
        }
    });
    std::thread response ([&] {
        while (! done.load())
        {
            stage.updateMagnitudeResponse();
            const SharedExclusiveLock::ScopedExclusive reading (stage.getResponseLock());
            for (auto db : stage.getResponseDb())
                ASSERT_TRUE (std::isfinite (db));
        }
    });

    auto block = stereoOf (makeNoise (48, 0.5f));
    for (int i = 0; i < 2000; ++i)
    {
        stage.process (block);
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_TRUE (std::isfinite (block.getMagnitude (ch, 0, 48)));
        // The output is fed back as the next input, so repeated boosts would grow without limit. A
        // peak of 2.0 is scaled by 0.25 back to 0.5, while a peak below 0.5 is left as it is.
        block.applyGain (0.5f / juce::jmax (0.5f, block.getMagnitude (0, 48)));
    }

    done = true;
    configuration.join();
    response.join();
}
