/*
 * Checks the frame that processBlock() puts around a product's own processing: gains, the bypass
 * crossfade, the dry copy, the analysers and the level measurers. The fixture prepares a processor
 * that doubles its input, so 0.5 means dry, 1.0 means processed, and values between show how far a
 * fade has come. Counters on the processor tell whether a block was processed or bypassed. Later
 * tests let other threads read levels while the analysers are locked or replaced.
 */
#include "TestProduct.h"

#include <support/AllocationCounter.h>
#include <support/MessagePump.h>
#include <support/TestSignals.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orvix::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr int bypassRampSamples = 3600; // 75 ms at 48 kHz

/** A dispatched, prepared test product whose processing doubles the signal. */
struct FrameFixture : ::testing::Test
{
    TestProcessor p;
    juce::MidiBuffer midi;

    void SetUp() override
    {
        // Delivers the messages already queued when the fixture was built before the processor is
        // prepared.
        pumpMessages();
        p.prepareToPlay (rate, blockSize);
    }

    /** Runs numSamples of a constant through the default frame in host blocks; returns channel 0. */
    std::vector<float> run (int numSamples, float input = 0.5f, int hostBlock = blockSize)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, hostBlock);
        for (int done = 0; done < numSamples; done += hostBlock)
        {
            // The last block may be shorter: 3600 samples in blocks of 512 are 7 full blocks and
            // one of 16.
            const int n = std::min (hostBlock, numSamples - done);
            // Shrinks the buffer without reallocating it. Its content need not be kept, because
            // the loop below fills it again; that is needed since processing writes its output
            // over the input.
            buffer.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), input, n);
            p.processBlock (buffer, midi);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + n);
        }
        return out;
    }
};
} // namespace

TEST_F (FrameFixture, FirstBlocksAfterPrepareFadeTheProcessingInOver75ms)
{
    // The second pass shows that preparing again restarts the fade, although the first one had
    // finished.
    for (int prepare = 0; prepare < 2; ++prepare)
    {
        SCOPED_TRACE (prepare);
        const auto out = run (4096);
        // The indices cover the start, both sides of the first block edge, the middle and the end
        // of the ramp, and a sample well after it.
        for (int i : { 0, 1, 511, 512, 1799, 3598, 3599, 4095 })
        {
            // The ramp moves on with the first sample. At sample 1799 g is 1800 / 3600, so the
            // output is 0.5 + 0.25 = 0.75.
            const float g = std::min (1.0f, (float) (i + 1) / bypassRampSamples);
            EXPECT_NEAR (out[(size_t) i], 0.5f + 0.5f * g, 1.0e-4f) << "sample " << i;
        }
        EXPECT_EQ (p.bypassedCalls, 0);
        p.prepareToPlay (rate, blockSize); // every prepare fades in again
    }
}

TEST_F (FrameFixture, BypassCrossfadesToTheDrySignalThenSkipsProcessing)
{
    // Longer than the 3600 samples of the fade-in, so the crossfade below starts from the fully
    // processed signal.
    run (4096);
    p.parameter ("bypass").setValueNotifyingHost (1.0f);
    const int processedBefore = p.processCalls;

    const auto fade = run (bypassRampSamples);
    // One step down from 1.0 towards the dry 0.5. Halfway through, the mix is 0.75.
    EXPECT_NEAR (fade.front(), 1.0f - 0.5f / bypassRampSamples, 1.0e-4f);
    EXPECT_NEAR (fade[1799], 0.75f, 1.0e-3f);
    EXPECT_NEAR (fade.back(), 0.5f, 1.0e-4f);
    // The crossfade needs the processed signal, so processing goes on until the ramp has ended.
    EXPECT_GT (p.processCalls, processedBefore);

    const int processedAtRest = p.processCalls;
    const auto bypassed = run (blockSize);
    // With the ramp at its end the product's processing is skipped and its bypass call runs
    // instead.
    EXPECT_EQ (p.processCalls, processedAtRest);
    EXPECT_GT (p.bypassedCalls, 0);
    EXPECT_FLOAT_EQ (bypassed.back(), 0.5f);

    // Off again: the ramp starts from the dry signal without a jump.
    p.parameter ("bypass").setValueNotifyingHost (0.0f);
    const auto back = run (blockSize);
    EXPECT_NEAR (back.front(), 0.5f + 0.5f / bypassRampSamples, 1.0e-4f);
}

TEST_F (FrameFixture, BypassedOutputCarriesTheInputAndOutputGains)
{
    // Bypass is set before the first block, so there is no processed signal to fade out and
    // processing is not called at all.
    p.parameter ("bypass").setValueNotifyingHost (1.0f);
    p.parameter ("in_level").setValueNotifyingHost (1.0f);                           // +6 dB
    p.parameter ("out_level").setValueNotifyingHost (0.7408182f * std::exp (-0.3f)); // -6 dB
    pumpMessages();
    // The last sample is the one compared, because a change of gain is ramped over the blocks that
    // follow it.
    const auto out = run (4800);
    EXPECT_NEAR (out.back(), 0.5f * 1.9952623f * 0.5011872f, 1.0e-4f);
    EXPECT_EQ (p.processCalls, 0);
}

TEST_F (FrameFixture, HostBypassedBlockSkipsProcessingOnlyForThatBlock)
{
    run (4096);
    juce::AudioBuffer<float> buffer (2, blockSize);
    buffer.clear();
    const int processed = p.processCalls, bypassed = p.bypassedCalls;

    p.processBlockBypassed (buffer, midi);
    EXPECT_EQ (p.processCalls, processed);
    EXPECT_EQ (p.bypassedCalls, bypassed + 1);
    // The flag has to be back to false after the call, or the next ordinary block would be skipped
    // too.
    EXPECT_FALSE (p.hostBypassed);

    p.processBlock (buffer, midi);
    EXPECT_EQ (p.processCalls, processed + 1);
}

TEST_F (FrameFixture, OutputChannelsWithoutInputAreSilentInBufferAndDryCopy)
{
    p.acceptAnyLayout = true;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::quadraphonic());
    // The product has 2 inputs and 4 outputs from here on, so channels 2 and 3 have no input. The
    // new layout needs another prepareToPlay().
    ASSERT_TRUE (p.setBusesLayout (layout));
    p.prepareToPlay (rate, blockSize);

    bool hookSawClearedOutputs = false;
    {
        const juce::ScopedLock lock (p.frameworkLock);
        // The hook runs inside processBlock() and sees the buffer before the product's processing.
        // It writes to a local variable, so no block may run after this test ends.
        p.preProcessHook = [&] (juce::AudioBuffer<float>& b) {
            hookSawClearedOutputs = b.getMagnitude (2, 0, b.getNumSamples()) == 0.0f && b.getMagnitude (3, 0, b.getNumSamples()) == 0.0f;
        };
    }

    juce::AudioBuffer<float> buffer (4, blockSize);
    // The outputs without input start with 0.7 as well, so content left by the host would show up
    // if it were not cleared.
    for (int ch = 0; ch < 4; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.7f, blockSize);
    p.processBlock (buffer, midi);

    EXPECT_TRUE (hookSawClearedOutputs);
    // The dry copy has one channel for each output, not for each input, and the channels with
    // input keep their samples.
    EXPECT_EQ (p.dryBuffer.getNumChannels(), 4);
    EXPECT_EQ (p.dryBuffer.getMagnitude (2, 0, blockSize), 0.0f);
    EXPECT_EQ (p.dryBuffer.getMagnitude (3, 0, blockSize), 0.0f);
    EXPECT_FLOAT_EQ (p.dryBuffer.getSample (1, 10), 0.7f);
    EXPECT_EQ (buffer.getMagnitude (2, 0, blockSize), 0.0f);
    EXPECT_EQ (buffer.getMagnitude (3, 0, blockSize), 0.0f);
}

TEST_F (FrameFixture, BlocksOfAnyLengthGiveTheSameOutput)
{
    p.parameter ("in_level").setValueNotifyingHost (1.0f); // a gain ramp runs through the blocks
    pumpMessages();
    // Goes through the same steps as the fixture's processor, so both start the fade-in and the
    // gain ramp at the same sample.
    TestProcessor reference;
    pumpMessages();
    reference.prepareToPlay (rate, blockSize);
    reference.parameter ("in_level").setValueNotifyingHost (1.0f);
    pumpMessages();

    juce::AudioBuffer<float> signal (2, 6000);
    for (int ch = 0; ch < 2; ++ch)
    {
        // The channels get different noise, so mixing them up would be noticed.
        const auto noise = makeNoise (6000, 0.5f, 7 + ch);
        signal.copyFrom (ch, 0, noise.data(), 6000);
    }
    juce::AudioBuffer<float> expected (signal);
    for (int start = 0; start < expected.getNumSamples(); start += blockSize)
    {
        // Refers to the samples in expected without copying them, so processing writes straight
        // into it. The last piece has 6000 - 11 * 512 = 368 samples.
        juce::AudioBuffer<float> piece (expected.getArrayOfWritePointers(), 2, start, std::min (blockSize, expected.getNumSamples() - start));
        reference.processBlock (piece, midi);
    }

    // One host block of 1, 17, 0 and then the rest in one block far longer than prepared.
    juce::AudioBuffer<float> actual (signal);
    int start = 0;
    // The block of 0 samples must not move the ramps. The last has 5982 samples where 512 were
    // announced, so the frame has to cope with more than it was prepared for.
    for (int length : { 1, 17, 0, 6000 - 18 })
    {
        juce::AudioBuffer<float> piece (actual.getArrayOfWritePointers(), 2, start, length);
        p.processBlock (piece, midi);
        start += length;
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 6000; i += 7)
            ASSERT_NEAR (actual.getSample (ch, i), expected.getSample (ch, i), 1.0e-5f) << ch << ":" << i;
}

TEST_F (FrameFixture, ProcessBlockAllocatesNothingAfterPrepare)
{
    // Turns on the analysers as well, so that their work on the audio thread is counted too.
    p.analyserFlags = cmn::analyseInput | cmn::analyseOutput | cmn::analyseSpectrum | cmn::measurePeakLevel;
    p.prepareToPlay (rate, blockSize);
    ASSERT_NE (p.outputAnalyser, nullptr);
    p.parameter ("in_level").setValueNotifyingHost (1.0f);
    pumpMessages();
    // The buffers are made before counting starts, so their own memory does not add to the result.
    juce::AudioBuffer<float> buffer (2, 4 * blockSize);
    buffer.clear();
    juce::AudioBuffer<float> shortBlock (2, 100);
    shortBlock.clear();

    // The counter lives just around the work, and its count is read before it goes out of scope.
    auto countAllocations = [] (auto&& work) {
        ScopedAllocationCounter counter;
        work();
        return counter.count();
    };

    EXPECT_EQ (countAllocations ([&] {
                   for (int i = 0; i < 4; ++i)
                       p.processBlock (shortBlock, midi); // fade-in and gain ramp
                   p.processBlock (buffer, midi);         // longer than prepared
               }),
               0u);
    p.parameter ("bypass").setValueNotifyingHost (1.0f); // the change itself posts the dispatch message
    EXPECT_EQ (countAllocations ([&] {
                   p.processBlock (buffer, midi); // crossfade
                   p.processBlock (buffer, midi); // at rest, bypassed
                   p.processBlockBypassed (shortBlock, midi);
               }),
               0u);
}

TEST (ProcessingFrame, UnpreparedBlocksPassUnchanged)
{
    TestProcessor p;
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 64);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.25f, 64);
    // The constructor of AudioBuffer leaves the samples unset, so the second channel needs a
    // defined content too.
    buffer.clear (1, 0, 64);
    // prepareToPlay() has not been called, so the block goes through without the product's
    // processing.
    p.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (0, 63), 0.25f);
    EXPECT_EQ (p.processCalls, 0);
}

TEST_F (FrameFixture, AnalysersFollowTheFlagsAndAreReplacedOnlyOnPrepare)
{
    EXPECT_EQ (p.inputAnalyser, nullptr); // flags 0: nothing is made
    EXPECT_EQ (p.outputAnalyser, nullptr);
    EXPECT_FALSE (p.hasNewAnalyserData());
    EXPECT_EQ (p.getAnalyserLevel (true), -100.0f);

    p.analyserFlags = cmn::analyseInput;
    p.prepareToPlay (rate, blockSize);
    ASSERT_NE (p.inputAnalyser, nullptr);
    EXPECT_EQ (p.outputAnalyser, nullptr);
    EXPECT_EQ (p.getAnalyserLevel (true), -100.0f); // no level bit

    p.analyserFlags = cmn::analyseInput | cmn::analyseOutput | cmn::measurePeakLevel;
    // The address tells whether the analyser was kept or replaced by a new one.
    auto* before = p.inputAnalyser.get();
    p.prepareAnalysers (true); // the editor's call keeps what exists
    EXPECT_EQ (p.inputAnalyser.get(), before);
    // The flags now ask for an output analyser, but this call does not add it; the next
    // prepareToPlay() does.
    EXPECT_EQ (p.outputAnalyser, nullptr);

    p.prepareToPlay (rate, blockSize);
    ASSERT_NE (p.outputAnalyser, nullptr);
    EXPECT_EQ (p.outputAnalyser->getFlags(), 35);

    run (4096);
    // A constant 0.5 is 20 * log10 (0.5) = -6.02 dB. The output is doubled to 1.0, or 0 dB, once
    // the fade-in is over.
    EXPECT_NEAR (p.getAnalyserLevel (true), -6.02f, 0.1f);
    EXPECT_GT (p.getAnalyserLevel (false), -1.0f); // the processed block, still averaging over the fade-in
    juce::Path path;
    path.startNewSubPath (1, 1);
    p.getAnalyserSpectrum (path, { 0, 0, 100, 50 }, 0.0f, false);
    EXPECT_TRUE (path.isEmpty()); // no spectrum bit

    p.analyserFlags = 0;
    p.prepareToPlay (rate, blockSize); // flags 0 keep what exists
    EXPECT_NE (p.outputAnalyser, nullptr);

    // Setting the flags to 0 did not remove the analysers; releasing the resources does.
    p.releaseResources();
    EXPECT_EQ (p.inputAnalyser, nullptr);
    EXPECT_EQ (p.outputAnalyser, nullptr);
}

TEST_F (FrameFixture, AnalyserLevelsAreReadWithoutTheAnalyserLock)
{
    p.analyserFlags = cmn::analyseInput | cmn::analyseOutput | cmn::measurePeakLevel;
    p.prepareToPlay (rate, blockSize);
    run (4096);

    // The display reads the levels every frame on the OpenGL thread: a reader holding the lock would make
    // the audio thread's try-lock fail and drop that block from the analysers. Held here, as while the
    // analysers are replaced, it must not hold up a reader either.
    std::atomic<bool> read { false };
    std::atomic<float> level { 0.0f };
    std::thread reader;
    {
        const juce::ScopedLock lock (p.analyserLock);
        // The level is stored before the flag, so whoever sees the flag set can rely on the level.
        reader = std::thread ([&] {
            level = p.getAnalyserLevel (true);
            read = true;
        });
        // A reader that waited for the lock would run into the time limit. The lock is released at
        // the end of this block, so the join below can return even then.
        EXPECT_TRUE (pumpUntil ([&] { return read.load(); }, 5000));
    }
    reader.join();
    EXPECT_NEAR (level.load(), -6.02f, 0.1f);

    // Resetting brings both levels back to the -100 dB that stands for silence.
    p.resetAnalysers();
    EXPECT_EQ (p.getAnalyserLevel (true), -100.0f);
    EXPECT_EQ (p.getAnalyserLevel (false), -100.0f);
}

TEST_F (FrameFixture, AnalyserLevelsStayReadableWhileTheAnalysersAreReplaced)
{
    // An editor opening (it re-prepares the analysers) while audio runs and the display reads the levels.
    p.analyserFlags = cmn::analyseInput | cmn::measurePeakLevel;
    p.prepareToPlay (rate, blockSize);
    std::atomic<bool> running { true };
    // The threads count what they see, and the test's own thread checks the numbers after they
    // have ended.
    std::atomic<int> blocks { 0 }, reads { 0 }, outOfRange { 0 };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer noMidi;
        while (running.load())
        {
            // Filled again for each block, because processing doubles the samples in place and the
            // input would grow otherwise.
            for (int ch = 0; ch < 2; ++ch)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, 256);
            p.processBlock (buffer, noMidi);
            blocks.fetch_add (1);
        }
    });
    std::thread display ([&] {
        while (running.load())
        {
            // Silence before the first measurement; then the first block level averaged with the empty
            // slot (-12 dB) or two of them (-6 dB).
            const float level = p.getAnalyserLevel (true);
            // 0.5 is -6.02 dB, and averaged with an empty slot it is 0.25, or -12.04 dB. The range
            // leaves a little room on both sides.
            if (level != -100.0f && ! (level >= -12.1f && level <= -5.9f))
                outOfRange.fetch_add (1);
            reads.fetch_add (1);
        }
    });

    for (int i = 0; i < 20; ++i)
    {
        const int before = blocks.load();
        // With false the existing analysers are replaced, while both threads go on using them.
        p.prepareAnalysers (false);
        // Waits for 40 more blocks, so the new analysers are in use before the next exchange.
        // EXPECT is needed here: ASSERT would leave the test with the threads still running, and
        // destroying a running std::thread ends the program.
        EXPECT_TRUE (pumpUntil ([&] { return blocks.load() >= before + 40 && reads.load() > 0; }, 10000));
    }
    // Both loops end on this flag, and the joins come before the local variables they use go away.
    running = false;
    audio.join();
    display.join();
    EXPECT_EQ (outOfRange.load(), 0);
}

TEST_F (FrameFixture, MeasurersSeeTheDryAndTheProcessedBlockAndResetOnRelease)
{
    // Client works as it is, so an empty type is enough to read the peaks. A client has its own
    // peaks to take.
    struct Reader : cmn::LevelMeasurer::Client
    {
    } input, output;
    p.inputMeasurer->addClient (&input);
    p.outputMeasurer->addClient (&output);

    run (4096); // after the fade-in the processing doubles 0.5
    // The input is measured before processing and the output after it, which shows as 0.5 against
    // 1.0.
    EXPECT_NEAR (input.takePeak (0).db, -6.02f, 0.01f);
    EXPECT_NEAR (output.takePeak (1).db, 0.0f, 0.01f);
    EXPECT_EQ (output.getNumChannels(), 2);

    // Another block gives the clients new peaks, so the -100 dB below come from releaseResources()
    // and not from the peaks having been taken.
    run (blockSize);
    p.releaseResources();
    EXPECT_EQ (input.takePeak (0).db, -100.0f);
    EXPECT_EQ (output.takePeak (0).db, -100.0f);

    // The measurers hold the addresses of these local objects and outlive them, so the clients
    // have to be removed before the test ends.
    p.inputMeasurer->removeClient (&input);
    p.outputMeasurer->removeClient (&output);
}
