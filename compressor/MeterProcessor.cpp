#include "MeterProcessor.h"

#include <cmath>

namespace mtr
{
namespace
{
// A full-scale sine has an RMS of -3.0103 dB; adding it back makes such a sine read 0 dB.
constexpr double sineRmsCorrectionDb = 3.0103;

// Below this RMS on both channels a stereo block counts as silent: in phase and centred.
constexpr double stereoSilenceRms = 0.0001;

// How far ahead of the write position a push asks for the ring's memory.
constexpr int samplesPerCacheLine = 64 / (int) sizeof (float);
constexpr int prefetchLimit = 2048;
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
    writerViewOfReadPosition = 0;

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

    // The view of the read position is never ahead of it: the free space it gives is never too large.
    const auto write = writePosition.load (std::memory_order_relaxed);
    if (fifoSize - 1 - ringDistance (writerViewOfReadPosition, write) < numSamples)
    {
        writerViewOfReadPosition = readPosition.load (std::memory_order_acquire);
        if (fifoSize - 1 - ringDistance (writerViewOfReadPosition, write) < numSamples)
            return;
    }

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

    const auto next = wrap (write + numSamples);
    writePosition.store (next, std::memory_order_release);

    // The ring is a second long, so the part the next push writes is no longer in this core's cache (the meter
    // thread read it last). Asking for it now lets it arrive while the rest of the block is processed, rather
    // than stalling the next push.
    const auto ahead = juce::jmin (numSamples, fifoSize - next, prefetchLimit);
    for (int ch = 0; ch < fifoBuffer.getNumChannels(); ++ch)
        for (int i = 0; i < ahead; i += samplesPerCacheLine)
            __builtin_prefetch (fifoChannels[(size_t) ch] + next + i, 1);
}

template <typename SampleType>
void MeterProcessor<SampleType>::pushAndNotify (const juce::AudioBuffer<SampleType>& block, int numChannelsToPush) noexcept
{
    pushSamples (block, numChannelsToPush);

    if (! prepared.load())
        return;

    // Counted from the view of the read position this may be too many, never too few; the view is renewed
    // only when the count might call for a wake-up, as the meter thread writes that position.
    const auto write = writePosition.load (std::memory_order_relaxed);
    if (ringDistance (writerViewOfReadPosition, write) < blockSize)
        return;

    // A wake-up is a system call that can cost microseconds: only a sleeping thread needs one, and a
    // thread on its timer only when it has fallen half a FIFO behind (audio faster than real time).
    auto state = waitState.load();
    if (state == waitingOnTimer)
    {
        // The timer wakes it anyway, and it goes to sleep only after a long time without new samples.
        if (ringDistance (writerViewOfReadPosition, write) < fifoSize / 2)
            return;

        writerViewOfReadPosition = readPosition.load (std::memory_order_acquire);
        if (ringDistance (writerViewOfReadPosition, write) >= fifoSize / 2 && waitState.compare_exchange_strong (state, busy))
            notify();
        return;
    }

    writerViewOfReadPosition = readPosition.load (std::memory_order_acquire);
    if (ringDistance (writerViewOfReadPosition, write) < blockSize)
        return;

    // The thread may be on its way to sleep. The fence orders the published write position before the
    // second look at its state; the thread publishes "sleeping" before it looks at the FIFO once more, so
    // one of the two sees the other.
    std::atomic_thread_fence (std::memory_order_seq_cst);
    state = waitState.load();
    if (state == sleeping && waitState.compare_exchange_strong (state, busy))
        notify();
}

template <typename SampleType>
bool MeterProcessor<SampleType>::measureNextBlock() noexcept
{
    const auto read = readPosition.load (std::memory_order_relaxed);
    if (ringDistance (read, writePosition.load (std::memory_order_acquire)) < blockSize)
        return false;

    blockBuffer.clear();
    const auto channels = juce::jmin (numChannels.load(), blockBuffer.getNumChannels(), fifoBuffer.getNumChannels());
    const auto size1 = juce::jmin (blockSize, fifoSize - read);
    const auto size2 = blockSize - size1;

    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* source = fifoChannels[(size_t) ch];
        auto* dest = blockBuffer.getWritePointer (ch);
        juce::FloatVectorOperations::copy (dest, source + read, size1);
        juce::FloatVectorOperations::copy (dest + size1, source, size2);
    }

    readPosition.store (wrap (read + blockSize), std::memory_order_release);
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
    writerViewOfReadPosition = 0;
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
    // Until the first block arrives the thread sleeps; while audio flows it measures everything that waits
    // and then sleeps on a timer until the next block is due, so the audio thread need not wake it; once
    // the stream has paused for a while it sleeps until woken again.
    waitState = busy;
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
            waitState = sleeping;
            if (hasBlockWaiting() || threadShouldExit())
            {
                waitState = busy;
                continue;
            }

            wait (-1);
            waitState = busy;
            idleMs = 0;
            lastReady = getNumSamplesWaiting();
            continue;
        }

        const auto waitMs = millisecondsToNextBlock();
        waitState = waitingOnTimer;
        wait (waitMs);
        waitState = busy;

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
