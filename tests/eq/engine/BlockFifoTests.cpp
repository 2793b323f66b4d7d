/*
 * Pushes counting ramps through the ring buffer and the block fifo and checks every sample that
 * comes back for place, sign and count. The ring tests cover overfilling, short reads, wrap-around
 * and partial views. The fifo tests go through runBlockLoop, which pushes a host block, moves
 * whole internal blocks from the input ring to the output ring and pops the result over the same
 * host buffer. As nothing processes the blocks, the output must equal the input delayed by the
 * reported latency.
 */
#include <eq/engine/BlockFifo.h>

#include <gtest/gtest.h>

#include <numeric>

namespace
{
/** Two channels counting up from start (channel 1 negated), so order and channel mix-ups show. */
juce::AudioBuffer<float> ramp (int numSamples, float start, int numChannels = 2)
{
    juce::AudioBuffer<float> b (numChannels, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, (ch % 2 == 0 ? 1.0f : -1.0f) * (start + (float) i));
    return b;
}

/** The block loop the engine runs on every host block, with the block processing left out. */
void runBlockLoop (bdx::BlockFifo& fifo, juce::AudioBuffer<float>& host)
{
    juce::dsp::AudioBlock<float> block (host);
    // The push has to come first, because the pop at the end writes into this same memory.
    fifo.inputRing.push (juce::dsp::AudioBlock<const float> (block));
    // Less than one internal block stays behind for the next call. At a block size of 44, with 44
    // samples waiting and 64 pushed, 108 samples make two blocks and leave 20.
    while (fifo.inputRing.getNumReady() >= fifo.getBlockSize())
    {
        fifo.inputRing.pop (fifo.blockBuffer);
        fifo.outputRing.push (fifo.blockBuffer);
    }
    fifo.outputRing.pop (block);
}
} // namespace

TEST (AudioRingBuffer, FullRingDropsWhatDoesNotFit)
{
    bdx::AudioRingBuffer ring; // capacity 440
    EXPECT_EQ (ring.getCapacity(), 440);
    // One sample more than the capacity, so only the last one is lost.
    ring.push (ramp (441, 0.0f));
    EXPECT_EQ (ring.getNumReady(), 440);
    EXPECT_EQ (ring.getFreeSpace(), 0);

    ring.resize (2, 100);
    ring.push (ramp (70, 0.0f));
    // Only the values 70 to 99 fit, which makes the ring's contents count from 0 to 99 without a
    // gap.
    ring.push (ramp (100, 70.0f)); // 30 free
    EXPECT_EQ (ring.getNumReady(), 100);

    juce::AudioBuffer<float> out (2, 100);
    ring.pop (out);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (out.getSample (0, i), (float) i);
    EXPECT_EQ (ring.getNumReady(), 0);
}

TEST (AudioRingBuffer, ShortPopReadsWhatIsWaitingAndLeavesTheRestAlone)
{
    bdx::AudioRingBuffer ring;
    ring.resize (2, 64);
    ring.push (ramp (20, 1.0f));

    juce::AudioBuffer<float> out (2, 50);
    out.clear();
    // A marker far behind the 20 waiting samples, to show that a short pop does not clear the
    // tail.
    out.setSample (1, 49, 7.0f);
    ring.pop (out);
    EXPECT_EQ (out.getSample (0, 19), 20.0f);
    EXPECT_EQ (out.getSample (1, 19), -20.0f);
    EXPECT_EQ (out.getSample (0, 20), 0.0f);
    EXPECT_EQ (out.getSample (1, 49), 7.0f);

    // An empty ring leaves the destination as it was.
    ring.pop (out);
    EXPECT_EQ (out.getSample (0, 0), 1.0f);
}

TEST (AudioRingBuffer, WrappedWritesAndReadsComeOutInOrder)
{
    bdx::AudioRingBuffer ring;
    ring.resize (2, 10);
    juce::AudioBuffer<float> out (2, 7);
    float next = 0.0f, expected = 0.0f;
    // Seven in and seven out empties the ring of ten each round. The values stay small whole
    // numbers, so floats can be compared exactly.
    for (int round = 0; round < 20; ++round) // positions wrap many times, at varying offsets
    {
        ring.push (ramp (7, next));
        next += 7.0f;
        ring.pop (out);
        for (int i = 0; i < 7; ++i, expected += 1.0f)
        {
            ASSERT_EQ (out.getSample (0, i), expected) << round;
            ASSERT_EQ (out.getSample (1, i), -expected) << round;
        }
    }

    // A block view starting inside a buffer reads and writes from its start sample.
    juce::AudioBuffer<float> host (2, 8);
    host.clear();
    ring.push (ramp (3, 100.0f));
    // The view from sample 5 of 8 has room for exactly the three samples pushed.
    ring.pop (juce::dsp::AudioBlock<float> (host).getSubBlock (5));
    EXPECT_EQ (host.getSample (0, 4), 0.0f);
    EXPECT_EQ (host.getSample (0, 5), 100.0f);
    EXPECT_EQ (host.getSample (1, 7), -102.0f);
}

TEST (BlockFifo, NewFifoHasNoDelay)
{
    bdx::BlockFifo fifo;
    EXPECT_EQ (fifo.getBlockSize(), 1);
    EXPECT_EQ (fifo.getLatency(), 0);
    EXPECT_EQ (fifo.inputRing.getNumReady(), 0);
}

TEST (BlockFifo, DelaysByOneMillisecondBlockAndReturnsWholeHostBlocks)
{
    struct Case
    {
        double sampleRate;
        int hostBlock;
        int expectedDelay;
    };
    // The host blocks are longer than, close to, and much shorter than the internal block, down to
    // a single sample. 44.1 samples per millisecond become 44 whole ones.
    for (const auto& c : { Case { 44100.0, 512, 44 }, Case { 48000.0, 64, 48 }, Case { 96000.0, 17, 96 }, Case { 192000.0, 1, 192 } })
    {
        SCOPED_TRACE (c.sampleRate);
        bdx::BlockFifo fifo;
        fifo.prepare (c.sampleRate, c.hostBlock);
        EXPECT_EQ (fifo.getBlockSize(), c.expectedDelay);
        EXPECT_EQ (fifo.getLatency(), c.expectedDelay);
        EXPECT_EQ (fifo.getNumChannels(), 4);

        // Counting starts at 1, so the first real sample differs from the silence that precedes
        // it.
        float written = 1.0f;
        for (int call = 0; call < 40; ++call)
        {
            auto host = ramp (c.hostBlock, written, 4);
            // Zero-based position of this host block in the whole stream, taken before written
            // moves on.
            const auto first = (int) written - 1;
            written += (float) c.hostBlock;
            runBlockLoop (fifo, host);
            for (int i = 0; i < c.hostBlock; ++i)
            {
                const auto t = first + i;
                // With a delay of 44, samples 0 to 43 are silent and sample 44 carries the first
                // input value, 1.
                const auto expected = t < c.expectedDelay ? 0.0f : (float) (t - c.expectedDelay + 1);
                ASSERT_EQ (host.getSample (0, i), expected) << "call " << call << " sample " << i;
                ASSERT_EQ (host.getSample (3, i), -expected);
            }
        }
    }
}

TEST (BlockFifo, RatesBelowOneKilohertzRunBlocksOfOneSample)
{
    bdx::BlockFifo fifo;
    // One millisecond is 0.8 samples here, so the block length is held at one.
    fifo.prepare (800.0, 32);
    EXPECT_EQ (fifo.getBlockSize(), 1);
    EXPECT_EQ (fifo.getLatency(), 0);

    auto host = ramp (32, 1.0f, 4);
    runBlockLoop (fifo, host); // would never end with a block length of 0
    EXPECT_EQ (host.getSample (0, 31), 32.0f);

    fifo.setBlockSize (-5);
    EXPECT_EQ (fifo.getBlockSize(), 1);
}

TEST (BlockFifo, RestartDropsOldAudioAndPrimesAgain)
{
    bdx::BlockFifo fifo;
    fifo.prepare (44100.0, 64);
    auto host = ramp (64, 1.0f, 4);
    runBlockLoop (fifo, host);
    // The 20 samples left of 108 are old audio that restart has to discard.
    EXPECT_GT (fifo.inputRing.getNumReady(), 0);

    fifo.restart();
    // One block of silence is waiting again, which is what produces the delay.
    EXPECT_EQ (fifo.inputRing.getNumReady(), 44);
    EXPECT_EQ (fifo.outputRing.getNumReady(), 0);

    juce::AudioBuffer<float> silence (4, 64);
    silence.clear();
    // Anything left from the ramp would come out here as a magnitude above zero.
    runBlockLoop (fifo, silence);
    EXPECT_EQ (silence.getMagnitude (0, 64), 0.0f);
}
