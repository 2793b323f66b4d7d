#pragma once

#include "AudioRingBuffer.h"

namespace bdx
{
/** Re-blocks host audio into fixed blocks: host blocks enter inputRing, whole blocks are taken out into
    blockBuffer, processed, pushed into outputRing, and the host block is refilled from outputRing.

    The input ring is primed with one block of silence, so a full block is ready on every host call at the
    price of a constant delay of one block (getLatency()). */
class BlockFifo
{
public:
    BlockFifo();

    /** Four channels (main pair and side-chain pair), blocks of sampleRate / 1000 samples. Allocates. */
    void prepare (double sampleRate, int maximumHostBlock);

    /** Empties and re-sizes the rings for blocks of n samples and primes the input ring. A block length
        below 1 counts as 1. Allocates when the sizes change. */
    void setBlockSize (int n);

    /** Empties both rings and clears the block buffer, without priming. */
    void reset() noexcept;

    /** Empties everything and primes again at the current sizes: after it, the output is silence
        until new input has passed the delay. Does not allocate. */
    void restart() noexcept;

    /** The delay the priming adds: the block length when it is 2 or more, else 0. */
    int getLatency() const noexcept { return blockSize >= 2 ? blockSize : 0; }

    int getBlockSize() const noexcept { return blockSize; }
    int getNumChannels() const noexcept { return numChannels; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getMaximumHostBlock() const noexcept { return savedMaximumHostBlock; }

    juce::AudioBuffer<float> blockBuffer;
    AudioRingBuffer inputRing;
    AudioRingBuffer outputRing;

private:
    double sampleRate = 44100.0;
    int blockSize = 441;
    int numChannels = 2;

    double savedSampleRate = 44100.0;
    int savedMaximumHostBlock = 441;
    int savedNumChannels = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BlockFifo)
};
} // namespace bdx
