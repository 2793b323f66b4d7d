/*
 * Sizes and primes the two rings that turn host blocks into fixed blocks: prepare stores the new
 * settings, setBlockSize applies them, and restart empties the rings and primes again.
 */
#include "BlockFifo.h"

namespace bdx
{
BlockFifo::BlockFifo()
    : blockBuffer (2, 441)
{
    setBlockSize (1);
}

void BlockFifo::prepare (double newSampleRate, int maximumHostBlock)
{
    savedSampleRate = newSampleRate;
    savedMaximumHostBlock = juce::jmax (0, maximumHostBlock);
    savedNumChannels = 4;
    // The cast drops the fraction: 44100 Hz gives 44.1, hence blocks of 44 samples.
    setBlockSize ((int) (newSampleRate * 0.001));
}

void BlockFifo::setBlockSize (int n)
{
    // Below 1 kHz the rate gives a block of 0 samples, and a block loop waiting for 0 samples never ends.
    n = juce::jmax (1, n);

    reset();
    sampleRate = savedSampleRate;
    blockSize = n;
    numChannels = savedNumChannels;

    if (blockBuffer.getNumChannels() != numChannels || blockBuffer.getNumSamples() != blockSize)
        blockBuffer.setSize (numChannels, blockSize, false, true, false);

    inputRing.resize (numChannels, blockSize + savedMaximumHostBlock);
    outputRing.resize (numChannels, blockSize + savedMaximumHostBlock);

    restart();
}

void BlockFifo::restart() noexcept
{
    reset();
    // reset has just zeroed blockBuffer, so this pushes silence. Blocks of one sample get none, in
    // step with the 0 from getLatency.
    if (blockSize >= 2)
        inputRing.push (blockBuffer, blockSize);
}

void BlockFifo::reset() noexcept
{
    inputRing.clear();
    outputRing.clear();
    blockBuffer.clear();
}
} // namespace bdx
