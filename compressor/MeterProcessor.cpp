#include "MeterProcessor.h"

#include <eq/engine/WorkerThreadControl.h>

#include <cmath>

namespace mtr
{
namespace
{
// A full-scale sine has an RMS of -3.0103 dB; adding it back makes such a sine read 0 dB.
constexpr double sineRmsCorrectionDb = 3.0103;

// Below this RMS on both channels a stereo block counts as silent: in phase and centred.
constexpr double stereoSilenceRms = 0.0001;

// How far ahead of its write position a push asks for the FIFO's memory.
constexpr int samplesPerCacheLine = 64 / (int) sizeof (float);
constexpr int prefetchLimit = 2048;

/** Asks for the cache line at the address, to be written; a hint only, nothing where the compiler has none. */
inline void prefetchForWrite ([[maybe_unused]] const void* address) noexcept
{
#if defined(__GNUC__)
    __builtin_prefetch (address, 1);
#endif
}
} // namespace

template <typename SampleType>
MeterProcessor<SampleType>::MeterProcessor (Measuring measuringToUse)
    : IMeterProcessor (false),
      juce::Thread ("meter_calc"),
      measuring (measuringToUse)
{
}

template <typename SampleType>
MeterProcessor<SampleType>::~MeterProcessor()
{
    reset();
}

template <typename SampleType>
void MeterProcessor<SampleType>::prepare (int newNumChannels, double newSampleRate)
{
    // The meter thread reads the buffers resized below, so it must be stopped first; audio is
    // stopped while a processor prepares, and late pushes see prepared cleared.
    prepared = false;
    stopThread (1000);

    if (! (newSampleRate > 0.0) || ! std::isfinite (newSampleRate))
        newSampleRate = 44100.0;

    const auto channels = juce::jlimit (1, MeterSnapshot::maxChannels, newNumChannels);
    sampleRate = (float) newSampleRate;
    numChannels = channels;
    blockSize = measuringBlockSize;
    isStereo = channels == 2;

    // One second of audio, but never too short to hold a whole measuring block.
    fifoSize = juce::jmax (juce::roundToInt (newSampleRate), 2 * blockSize);
    fifoBuffer.setSize (channels, fifoSize, false, false, true);
    fifoBuffer.clear();
    fifoChannels.fill (nullptr);
    for (int ch = 0; ch < channels; ++ch)
        fifoChannels[(size_t) ch] = fifoBuffer.getWritePointer (ch);

    writePosition = 0;
    readPosition = 0;
    sleeping = false;

    blockBuffer.setSize (channels, blockSize + 1, false, false, true);
    blockBuffer.clear();

    blockPeak.fill (0.0f);
    blockRms.fill (0.0f);
    blockLevelDb.fill (meterFloorDb);
    blockClips.fill (0);
    elapsed = 0.0f;

    auto fresh = std::make_unique<MeterBallistics> (channels);
    {
        const juce::ScopedLock sl (lock);
        ballistics.swap (fresh);
    }

    if (measuring == Measuring::onOwnThread)
        startThread (juce::Thread::Priority::low);

    prepared = true;
}

template <typename SampleType>
void MeterProcessor<SampleType>::updateChannel (int channel, float elapsedSeconds, float peak, float secondPeak, float levelDb, int clipCount)
{
    if (ballistics != nullptr)
        ballistics->updateChannel (channel, elapsedSeconds, peak, secondPeak, levelDb, clipCount);
}

template <typename SampleType>
void MeterProcessor<SampleType>::advance (float elapsedSeconds, float correlation, float balance)
{
    if (ballistics != nullptr)
    {
        ballistics->setCorrelation (elapsedSeconds, correlation);
        ballistics->setBalance (elapsedSeconds, balance);
    }
}

template <typename SampleType>
void MeterProcessor<SampleType>::getSnapshot (MeterSnapshot& out) const
{
    const juce::ScopedLock sl (lock);

    if (ballistics != nullptr)
        ballistics->copyTo (out);
}

template <typename SampleType>
float MeterProcessor<SampleType>::getLevel (int channel) const
{
    const juce::ScopedLock sl (lock);
    return ballistics != nullptr ? ballistics->getPeak (channel) : -100.0f;
}

template <typename SampleType>
float MeterProcessor<SampleType>::getCorrelation() const
{
    const juce::ScopedLock sl (lock);
    return ballistics != nullptr ? ballistics->getCorrelation() : 1.0f;
}

template <typename SampleType>
float MeterProcessor<SampleType>::getBalance() const
{
    const juce::ScopedLock sl (lock);
    return ballistics != nullptr ? ballistics->getBalance() : 0.0f;
}

template <typename SampleType>
int MeterProcessor<SampleType>::getNumSamplesWaiting() const noexcept
{
    return ringDistance (readPosition.load(), writePosition.load());
}

template <typename SampleType>
void MeterProcessor<SampleType>::pushSamples (const juce::AudioBuffer<SampleType>& block, int numChannelsToPush) noexcept
{
    if (! prepared.load())
        return;

    const auto numSamples = block.getNumSamples();
    if (numSamples <= 0)
        return;

    const auto write = writePosition.load (std::memory_order_relaxed);
    if (fifoSize - 1 - ringDistance (readPosition.load (std::memory_order_acquire), write) < numSamples)
        return;

    const auto channelsToCopy = block.hasBeenCleared() ? 0 : juce::jmin (numChannelsToPush, block.getNumChannels(), fifoBuffer.getNumChannels());
    const auto size1 = juce::jmin (numSamples, fifoSize - write);
    const auto size2 = numSamples - size1;

    for (int ch = 0; ch < fifoBuffer.getNumChannels(); ++ch)
    {
        auto* dest = fifoChannels[(size_t) ch];

        // Channels the block lacks are written as silence, never left holding older samples.
        if (ch < channelsToCopy)
        {
            const auto* source = block.getReadPointer (ch);
            juce::FloatVectorOperations::copy (dest + write, source, size1);
            juce::FloatVectorOperations::copy (dest, source + size1, size2);
        }
        else
        {
            juce::FloatVectorOperations::clear (dest + write, size1);
            juce::FloatVectorOperations::clear (dest, size2);
        }
    }

    const auto next = (write + numSamples) % fifoSize;
    writePosition.store (next, std::memory_order_release);

    // The part the next push writes has left this core's cache (the FIFO is a second long). Asked for now,
    // it arrives while the rest of the block is processed; otherwise the next copy's stores wait for it,
    // and so does the next lock the audio thread takes or releases, which waits for every pending store.
    const auto ahead = juce::jmin (numSamples, fifoSize - next, prefetchLimit);
    for (int ch = 0; ch < fifoBuffer.getNumChannels(); ++ch)
        for (int i = 0; i < ahead; i += samplesPerCacheLine)
            prefetchForWrite (fifoChannels[(size_t) ch] + next + i);
}

template <typename SampleType>
void MeterProcessor<SampleType>::pushAndNotify (const juce::AudioBuffer<SampleType>& block, int numChannelsToPush) noexcept
{
    pushSamples (block, numChannelsToPush);

    if (! prepared.load())
        return;

    const auto ready = getNumSamplesWaiting();
    if (ready < blockSize)
        return;

    // While audio flows the meter thread wakes on its own timer, so a wake-up (a system call) is paid only
    // when it sleeps, or when audio comes faster than real time and half the FIFO waits. The thread sets the
    // flag before it looks at the FIFO once more; the push has no fence between publishing its samples and
    // looking at the flag (a fence would wait for every store of the copy), so in that instant both may
    // miss the other: the thread then sleeps with a block waiting until the next push wakes it.
    if ((sleeping.load (std::memory_order_relaxed) && sleeping.exchange (false)) || ready >= fifoSize / 2)
        notify();
}

template <typename SampleType>
bool MeterProcessor<SampleType>::measureNextBlock() noexcept
{
    if (! hasBlockWaiting())
        return false;

    blockBuffer.clear();
    const auto channels = juce::jmin (numChannels.load(), blockBuffer.getNumChannels(), fifoBuffer.getNumChannels());

    const auto read = readPosition.load (std::memory_order_relaxed);
    const auto size1 = juce::jmin (blockSize, fifoSize - read);
    const auto size2 = blockSize - size1;
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* source = fifoChannels[(size_t) ch];
        auto* dest = blockBuffer.getWritePointer (ch);
        juce::FloatVectorOperations::copy (dest, source + read, size1);
        juce::FloatVectorOperations::copy (dest + size1, source, size2);
    }
    readPosition.store ((read + blockSize) % fifoSize, std::memory_order_release);

    measureBlock();
    return true;
}

template <typename SampleType>
void MeterProcessor<SampleType>::measureBlock() noexcept
{
    const auto n = blockBuffer.getNumSamples();
    const auto channels = juce::jmin (numChannels.load(), blockBuffer.getNumChannels());
    elapsed = (float) n / sampleRate;

    std::array<double, MeterSnapshot::maxChannels> sumOfSquares {};

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* data = blockBuffer.getReadPointer (ch);
        float peak = 0.0f;
        double sum = 0.0;
        int clips = 0;

        for (int i = 0; i < n; ++i)
        {
            const auto x = (float) data[i];

            // A sample that is not a number or infinite counts as clipped and adds nothing else,
            // so one bad sample cannot leave the meter stuck at NaN.
            if (! std::isfinite (x))
            {
                ++clips;
                continue;
            }

            const auto magnitude = std::abs (x);
            peak = juce::jmax (peak, magnitude);
            sum += (double) x * (double) x;

            if (magnitude > clipThreshold)
                ++clips;
        }

        const auto rmsOfMeasuredSamples = std::sqrt (sum / (double) blockSize);
        auto levelDb = juce::jmax (20.0 * std::log10 (rmsOfMeasuredSamples), (double) meterFloorDb);
        levelDb = juce::jmax (levelDb + sineRmsCorrectionDb, (double) meterFloorDb);

        sumOfSquares[(size_t) ch] = sum;
        blockPeak[(size_t) ch] = peak;
        blockRms[(size_t) ch] = (float) std::sqrt (sum / (double) n);
        blockLevelDb[(size_t) ch] = (float) levelDb;
        blockClips[(size_t) ch] = clips;
    }

    float correlation = 1.0f;
    float balance = 0.0f;

    if (isStereo && channels == 2)
    {
        const auto rmsLeft = (double) blockRms[0];
        const auto rmsRight = (double) blockRms[1];

        if (rmsLeft >= stereoSilenceRms || rmsRight >= stereoSilenceRms)
        {
            const auto* left = blockBuffer.getReadPointer (0);
            const auto* right = blockBuffer.getReadPointer (1);
            double cross = 0.0;

            for (int i = 0; i < n; ++i)
            {
                const auto product = (double) left[i] * (double) right[i];

                if (std::isfinite (product))
                    cross += product;
            }

            const auto energy = sumOfSquares[0] * sumOfSquares[1];
            correlation = energy > 0.0 ? (float) juce::jlimit (-1.0, 1.0, cross / std::sqrt (energy)) : 1.0f;
            balance = (float) (rmsRight >= rmsLeft ? 1.0 - rmsLeft / rmsRight : rmsRight / rmsLeft - 1.0);
        }
    }

    const juce::ScopedLock sl (lock);

    for (int ch = 0; ch < channels; ++ch)
        updateChannel (ch, elapsed, blockPeak[(size_t) ch], 0.0f, blockLevelDb[(size_t) ch], blockClips[(size_t) ch]);

    if (isStereo && channels == 2)
        advance (elapsed, correlation, balance);
}

template <typename SampleType>
void MeterProcessor<SampleType>::reset()
{
    prepared = false;
    stopThread (1000);

    const juce::ScopedLock sl (lock);

    if (ballistics != nullptr)
        ballistics->reset();

    writePosition = 0;
    readPosition = 0;
}

template <typename SampleType>
int MeterProcessor<SampleType>::millisecondsToNextBlock() const noexcept
{
    const auto missing = juce::jmax (0, blockSize - getNumSamplesWaiting());
    return juce::jlimit (1, sleepAfterIdleMs, 1 + (int) std::ceil ((double) missing * 1000.0 / (double) sampleRate));
}

template <typename SampleType>
void MeterProcessor<SampleType>::run()
{
    bdx::useDefaultFloatingPointEnvironment();
    // Until the first block arrives the thread sleeps; while audio flows it measures everything that waits
    // and then sleeps on a timer until the next block is due, so the audio thread need not wake it; once
    // the stream has paused for a while it sleeps until woken again.
    sleeping = false;
    auto idleMs = sleepAfterIdleMs;
    auto lastReady = 0;

    while (! threadShouldExit())
    {
        auto measured = false;
        while (! threadShouldExit() && measureNextBlock())
            measured = true;

        const auto ready = getNumSamplesWaiting();
        if (measured || ready != lastReady)
            idleMs = 0;
        lastReady = ready;

        if (idleMs >= sleepAfterIdleMs)
        {
            sleeping = true;
            if (hasBlockWaiting() || threadShouldExit())
            {
                sleeping = false;
                continue;
            }

            wait (-1);
            sleeping = false;
            idleMs = 0;
            lastReady = getNumSamplesWaiting();
            continue;
        }

        const auto waitMs = millisecondsToNextBlock();
        wait (waitMs);

        if (getNumSamplesWaiting() == lastReady)
            idleMs += waitMs;
    }
}

template class MeterProcessor<float>;

std::unique_ptr<MeterProcessor<float>> makeMeterProcessor()
{
    return std::make_unique<MeterProcessor<float>>();
}
} // namespace mtr
