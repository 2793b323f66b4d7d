/*
 * Turns a stream of audio blocks into a smoothed level and, where the flags ask for it, a smoothed
 * spectrum that can be drawn as a path. pushSamples() measures the level on the calling thread but
 * only queues the channel sum for the spectrum; the worker in run() takes overlapping frames from
 * that queue, transforms them and feeds an average that createSpectrumPath() reads under
 * spectrumLock. prepare() has to come first, as samples pushed before it are dropped. The gate
 * stands between prepare(), which replaces buffers and counters, and the pushing and analysing
 * threads, which give up their turn when they cannot enter.
 */
#include "FftAnalyser.h"

#include <eq/engine/WorkerThreadControl.h>

#include <xsimd/xsimd.hpp>

#include <algorithm>
#include <cmath>

namespace cmn
{
namespace
{
// Refuses zero, negative, infinite and not-a-number rates and those from 10 MHz up. Callers store
// 0 for such a rate, which createSpectrumPath() treats as nothing to draw, and the upper limit
// also bounds the one-second buffer made in prepare().
bool isUsableRate (double rate) noexcept
{
    return std::isfinite (rate) && rate > 0.0 && rate < 1.0e7;
}

/** max (peak, |x|) over the samples, where a sample that is not a number leaves the peak as it is. One
    running maximum would be one long dependency chain that the compiler does not split into vector
    lanes by itself; maxima are exact, so lanes of running maxima side by side give the same result.
    Four batches of lanes run side by side: with one, each step waits for the maximum of the step before.
    xsimd's max on x86 is the processor's max instruction, which gives its second operand where either is
    not a number: with the running maximum second, a sample that is not a number leaves it as it is, in
    one instruction where a compare and a select take three or four. */
float absoluteMaximum (const float* data, int count, float peak) noexcept
{
    using Batch = xsimd::batch<float>;
    constexpr int numBatches = 4;
    // With 8 floats to a batch the stride is 32: of 100 samples, 96 go through the wide loop, no
    // single batch fits into the remaining 4, and the scalar loop takes those.
    constexpr int stride = numBatches * (int) Batch::size;
    Batch lanes[numBatches];
    // Each lane starts from the peak so far, so a count of 0 gives it back unchanged.
    for (auto& batch : lanes)
        batch = Batch (peak);

    int i = 0;
    for (; i + stride <= count; i += stride)
    {
        for (int b = 0; b < numBatches; ++b)
        {
            const auto a = xsimd::abs (Batch::load_unaligned (data + i + b * (int) Batch::size));
            lanes[b] = xsimd::max (a, lanes[b]);
        }
    }
    for (; i + (int) Batch::size <= count; i += (int) Batch::size)
    {
        const auto a = xsimd::abs (Batch::load_unaligned (data + i));
        lanes[0] = xsimd::max (a, lanes[0]);
    }

    // 64 bytes is the width of the largest x86 batch, and each batch is stored at a multiple of
    // its own size, as store_aligned requires.
    alignas (64) float laneValues[numBatches * Batch::size];
    for (int b = 0; b < numBatches; ++b)
        lanes[b].store_aligned (laneValues + b * (int) Batch::size);
    for (const float lane : laneValues)
        peak = lane > peak ? lane : peak;
    for (; i < count; ++i)
    {
        // A comparison with a sample that is not a number is false, so the peak stays, as in the
        // batches above.
        const float a = std::abs (data[i]);
        peak = a > peak ? a : peak;
    }
    return peak;
}
} // namespace

// The frame length follows the rate given here, and prepare() does not change it: 44100 Hz gets
// 4096 points, about 10.8 Hz apart, and 96000 Hz gets 16384, about 5.9 Hz apart. The worker is not
// started yet; that is left to prepare().
template <typename SampleType>
FftAnalyser<SampleType>::FftAnalyser (int analyserFlags, double rate)
    : juce::Thread ("Oscilloscope"),
      flags (analyserFlags),
      fftSize (rate > 48000.0 ? 16384 : 4096)
{
    sampleRate.store (isUsableRate (rate) ? (float) rate : 0.0f);
    fftFifoBuffer.setSize (1, defaultFifoCapacity);
    fftFifoBuffer.clear();
    levelAverage.setSize (3, 1);

    if (measuresSpectrum())
    {
        // Twice the frame length: analyseFrame() puts samples into the first half only and leaves
        // the second half cleared.
        workBuffer.setSize (1, 2 * fftSize);
        workBuffer.clear();
        fftImpl.setSize (fftSize);
        magnitudes.setSize (1, fftSize);
        magnitudes.clear();
        spectrumAverage.setSize (6, fftSize);

        if ((flags & holdSpectrumPeaks) != 0)
        {
            peakHold.setSize (1, fftSize);
            peakHold.clear();
        }

        // The last argument normalises the table to a mean of 1. A plain Hann table has a mean of
        // about 0.5 and would halve the magnitudes.
        window = std::make_unique<juce::dsp::WindowingFunction<float>> ((size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true);
    }
}

template <typename SampleType>
FftAnalyser<SampleType>::~FftAnalyser()
{
    // run() uses the members, and these are destroyed before the juce::Thread base, so the worker
    // has to end here, while they still exist.
    bdx::stopWorkerBeforeDestruction (*this);
}

template <typename SampleType>
bool FftAnalyser<SampleType>::stop (int timeoutMs)
{
    // Only the worker is stopped. isPrepared stays set, so pushSamples() still measures the level
    // and queues samples until the fifo is full.
    return bdx::stopWorker (*this, timeoutMs);
}

template <typename SampleType>
void FftAnalyser<SampleType>::prepare (double rate, int blockSize)
{
    {
        const bdx::ConfigurationGate::Scope scope (gate);
        const bool rateIsUsable = isUsableRate (rate);

        // Restarts the pause clock; with an old time in it, run() could take the new stream for a
        // paused one and analyse silence at once.
        lastAnalysedMs.store (nowMs());
        const double blockMs = rateIsUsable && blockSize > 0 ? (double) blockSize * 1000.0 / rate : 0.0;
        // The timeout must not be shorter than one block, or the gaps between large blocks would
        // count as pauses: 8192 samples at 44100 Hz last 185.8 ms, so at least 186 ms are allowed.
        decayTimeoutMs.store (std::max (minDecayTimeoutMs, (int) std::lround (blockMs)));
        sampleRate.store (rateIsUsable ? (float) rate : 0.0f);
        skipNextBlock.store (true);

        // A half-filled level block is discarded, so samples from before and after the change are
        // not measured together.
        levelSums.fill (0.0f);
        levelPeaks.fill (0.0f);
        levelFill = 0;

        if (measuresSpectrum())
        {
            // one second, but always room for two frames so that analysis can start at any rate
            const int capacity = std::max (rateIsUsable ? (int) rate : defaultFifoCapacity, 2 * fftSize + 1);
            fftFifoBuffer.setSize (1, capacity);
            fftFifoBuffer.clear();
            // juce::AbstractFifo keeps one slot free, so a capacity of 2 * 4096 + 1 = 8193 holds
            // exactly two frames of 4096.
            fftFifo.setTotalSize (capacity);
            fftFifo.reset();
        }

        level.store (silentLevelDb);
        levelAverage.setSize (3, 1);
        isPrepared.store (true);
    }

    // Started after the scope above has ended, because run() has to enter the gate itself before
    // it can analyse.
    if (measuresSpectrum())
        bdx::startWorker (*this, juce::Thread::Priority::normal);
}

template <typename SampleType>
int FftAnalyser<SampleType>::getNumSamplesWaiting() const noexcept
{
    // An answer of 0 can also mean that the gate could not be entered, so it does not prove that
    // the fifo is empty.
    if (! gate.tryEnter())
        return 0;

    const int ready = fftFifo.getNumReady();
    gate.exit();
    return ready;
}

template <typename SampleType>
void FftAnalyser<SampleType>::pushSamples (const juce::AudioBuffer<SampleType>& buffer, int startChannel, int numChannels) noexcept
{
    startChannel = std::max (0, startChannel);
    // Asking for 2 channels from channel 1 of a stereo buffer leaves 1; a start beyond the last
    // channel leaves 0 or less and returns below.
    numChannels = std::min (numChannels, buffer.getNumChannels() - startChannel);

    // tryEnter() comes last, so a return for an empty request never leaves the gate entered. When
    // it fails, the block is dropped and the caller is not held up.
    if (numChannels <= 0 || buffer.getNumSamples() <= 0 || ! gate.tryEnter())
        return;

    if (isPrepared.load())
    {
        if (measuresLevel())
            pushLevel (buffer, startChannel, numChannels);

        if (measuresSpectrum())
            pushSpectrum (buffer, startChannel, numChannels);
    }

    gate.exit();
}

// Cuts the buffer at the borders of the level blocks, whose sums, peaks and fill count carry over
// from call to call. If a block were 1000 samples with 900 filled, a buffer of 512 would add 100,
// complete the block and start the next with 412.
template <typename SampleType>
void FftAnalyser<SampleType>::pushLevel (const juce::AudioBuffer<SampleType>& buffer, int startChannel, int numChannels) noexcept
{
    const bool rms = (flags & measureRmsLevel) != 0;
    // Channels beyond maxLevelChannels do not count for the level, though pushSpectrum() still
    // sums them.
    const int channels = std::min (numChannels, maxLevelChannels);
    const int numSamples = buffer.getNumSamples();

    for (int position = 0; position < numSamples;)
    {
        const int count = std::min (numSamples - position, levelBlockSize - levelFill);

        for (int c = 0; c < channels; ++c)
        {
            const auto* data = buffer.getReadPointer (startChannel + c, position);

            if (rms)
            {
                float sum = 0.0f;
                for (int i = 0; i < count; ++i)
                    sum += (float) (data[i] * data[i]);
                levelSums[(size_t) c] += sum;
            }
            else
            {
                auto& peak = levelPeaks[(size_t) c];
                peak = absoluteMaximum (data, count, peak);
            }
        }

        levelFill += count;
        position += count;

        if (levelFill == levelBlockSize)
            completeLevelBlock();
    }
}

// Called with exactly levelBlockSize samples gathered, which is why the sums can be divided by
// that constant. The block's level is that of its loudest channel, not a mean, so unused channels
// with their zeros have no effect.
template <typename SampleType>
void FftAnalyser<SampleType>::completeLevelBlock() noexcept
{
    const bool rms = (flags & measureRmsLevel) != 0;
    float blockLevel = 0.0f;

    for (size_t c = 0; c < (size_t) maxLevelChannels; ++c)
    {
        const float channelLevel = rms ? std::sqrt (levelSums[c] / (float) levelBlockSize) : levelPeaks[c];
        blockLevel = std::max (blockLevel, channelLevel);
    }

    levelSums.fill (0.0f);
    levelPeaks.fill (0.0f);
    levelFill = 0;

    levelAverage.push (&blockLevel);
    const float average = levelAverage.getAverage()[0];
    // The test for zero keeps log10 from returning minus infinity. An average of 0.5 reads about
    // -6.02 dB, and nothing below silentLevelDb is stored.
    level.store (average > 0.0f ? std::max (silentLevelDb, 20.0f * std::log10 (average)) : silentLevelDb);
}

template <typename SampleType>
void FftAnalyser<SampleType>::pushSpectrum (const juce::AudioBuffer<SampleType>& buffer, int startChannel, int numChannels) noexcept
{
    const int numSamples = buffer.getNumSamples();

    // A block goes in whole or not at all: when the worker is behind, new samples are lost and
    // those still waiting to be read are not overwritten.
    if (numSamples > fftFifo.getFreeSpace())
        return;

    int start1, size1, start2, size2;
    // The free space may wrap round the end of the buffer. With a capacity of 8193 and the write
    // position at 8000, 512 samples split into 193 at the end and 319 at the start, so the second
    // copy reads the source from offset size1.
    fftFifo.prepareToWrite (numSamples, start1, size1, start2, size2);
    auto* storage = fftFifoBuffer.getWritePointer (0);

    // The first channel overwrites what an earlier round left in the buffer and the others are
    // added to it. The sum is not divided, so two equal channels read about 6 dB above one.
    const auto copySum = [&] (float* destination, int offset, int count) {
        if (count <= 0)
            return;

        const auto* first = buffer.getReadPointer (startChannel, offset);
        for (int i = 0; i < count; ++i)
            destination[i] = (float) first[i];

        for (int c = 1; c < numChannels; ++c)
        {
            const auto* source = buffer.getReadPointer (startChannel + c, offset);
            for (int i = 0; i < count; ++i)
                destination[i] += (float) source[i];
        }
    };

    copySum (storage + start1, 0, size1);
    copySum (storage + start2, size1, size2);
    // The worker can see the samples from here on, so this has to follow both copies.
    fftFifo.finishedWrite (size1 + size2);

    // wake the worker only when it has a frame to take: the wake-up briefly locks the event's mutex
    if (fftFifo.getNumReady() >= fftSize)
        notify();
}

template <typename SampleType>
void FftAnalyser<SampleType>::run()
{
    bdx::useDefaultFloatingPointEnvironment();
    while (! threadShouldExit())
    {
        if (! gate.tryEnter())
        {
            // A short wait before trying again, so the worker does not spin while the gate is
            // taken.
            wait (minDecayTimeoutMs / 10);
            continue;
        }

        bool analysed = false;

        if (fftFifo.getNumReady() >= fftSize)
        {
            analyseFrame (false);
            analysed = true;
        }
        else if (nowMs() - lastAnalysedMs.load() > decayTimeoutMs.load())
        {
            // the stream has paused: analyse what waits, padded with silence, so the display decays
            analyseFrame (true);
            analysed = true;
        }

        // Read before the gate is left, since prepare() may resize the fifo afterwards.
        const bool hasBacklog = fftFifo.getNumReady() >= fftSize;
        gate.exit();

        // With another full frame waiting, the loop goes on at once to catch up. Otherwise it
        // sleeps until pushSpectrum() wakes it or the time runs out; the time limit is needed
        // because a paused stream sends no wake-up and the decay check must still run.
        if (! (analysed && hasBacklog))
            wait (minDecayTimeoutMs);
    }
}

template <typename SampleType>
void FftAnalyser<SampleType>::analyseFrame (bool padWithSilence)
{
    auto* frame = workBuffer.getWritePointer (0);
    // Clearing first supplies the silence: whatever the copies below do not fill stays zero.
    workBuffer.clear();

    const int wanted = padWithSilence ? std::min (fftFifo.getNumReady(), fftSize) : fftSize;
    int start1, size1, start2, size2;
    fftFifo.prepareToRead (wanted, start1, size1, start2, size2);
    const auto* storage = fftFifoBuffer.getReadPointer (0);
    juce::FloatVectorOperations::copy (frame, storage + start1, size1);
    juce::FloatVectorOperations::copy (frame + size1, storage + start2, size2);
    // At most half a frame is released, so neighbouring frames overlap by half: 4096 samples are
    // read and 2048 given up. In a pause with 3000 waiting, the padded frames release 2048, then
    // 952, and after that they are pure silence.
    fftFifo.finishedRead (std::min (size1 + size2, fftSize / 2));
    lastAnalysedMs.store (nowMs());

    // The first frame after prepare() is taken from the fifo but not shown. exchange() tests and
    // clears the flag in one step.
    if (skipNextBlock.exchange (false))
        return;

    window->multiplyWithWindowingTable (frame, (size_t) fftSize);
    fftImpl.getMagnitudes (frame, magnitudes.getWritePointer (0));

    {
        // The transform is done before the lock is taken, so drawing waits only for the push and
        // the peaks. The peaks are held from the averaged spectrum, not from the single frame.
        const juce::ScopedLock lock (spectrumLock);
        spectrumAverage.push (magnitudes.getReadPointer (0));

        if ((flags & holdSpectrumPeaks) != 0)
            juce::FloatVectorOperations::max (peakHold.getWritePointer (0), peakHold.getReadPointer (0), spectrumAverage.getAverage(), fftSize);
    }

    newData.store (true);
}

// Builds an open curve that starts at the bottom left corner and runs to the last column with a
// bin; closing it for a fill is left to the caller. Without a spectrum flag the path is not
// touched, and with unusable ranges it holds just the starting point.
template <typename SampleType>
void FftAnalyser<SampleType>::createSpectrumPath (juce::Path& path, juce::Rectangle<float> bounds, float cornerRadius, float minFrequency, float maxFrequency, double minDb, double maxDb)
{
    if (! measuresSpectrum())
        return;

    const float rate = sampleRate.load();
    // minDb lies on the bottom edge and maxDb on the top. From -90 to 0 dB over a height of 180, a
    // magnitude of 0.1 is -20 dB and lands 140 above the bottom; anything above maxDb goes beyond
    // the top edge.
    const auto magnitudeToY = [&] (float magnitude) {
        double db = minDb;
        if (magnitude > 0.0f)
            db = std::max (minDb, 20.0 * std::log10 ((double) magnitude));
        return (float) ((double) bounds.getBottom() - (db - minDb) / (maxDb - minDb) * (double) bounds.getHeight());
    };

    int numPoints = 0;
    {
        const juce::ScopedLock lock (spectrumLock);
        path.clear();
        path.preallocateSpace (3 * fftSize + 12);
        path.startNewSubPath (bounds.getX(), bounds.getBottom());

        const bool rangesAreUsable = rate > 0.0f && minFrequency > 0.0f && maxFrequency > minFrequency && maxDb > minDb;

        if (! rangesAreUsable)
            return;

        const auto* average = spectrumAverage.getAverage();
        const float logSpan = std::log (maxFrequency / minFrequency);
        int lastColumn = -1;

        for (int k = 0; k < fftSize; ++k)
        {
            const float f = (float) k * rate / (float) fftSize;

            if (f < minFrequency)
                continue;

            if (f > maxFrequency)
                break;

            const float t = f > 0.01f ? std::log (f / minFrequency) / logSpan : 0.0f;
            const int column = juce::roundToInt (bounds.getWidth() * t);

            // One point per pixel column, taken from the first bin that falls into it. At 48000 Hz
            // with 4096 points, 20 Hz to 20 kHz and a width of 300, bins 100 and 101 both round to
            // column 177, so the second is skipped.
            if (column > lastColumn)
            {
                const float y = magnitudeToY (average[k]);

                if (lastColumn < 0)
                {
                    // Extends the first value flat to the left edge, where the curve would
                    // otherwise slant up from the corner to the first bin.
                    path.lineTo (bounds.getX(), y);
                    ++numPoints;
                }

                path.lineTo (bounds.getX() + (float) column, y);
                ++numPoints;
                lastColumn = column;
            }
        }
    }

    // Runs after the lock is released, as it needs only the caller's path.
    if (cornerRadius >= 1.0f && numPoints > 1)
        path = path.createPathWithRoundedCorners (cornerRadius);
}

// The method bodies are defined here and not in the header, so another sample type needs an
// instantiation of its own beside this one.
template class FftAnalyser<float>;
} // namespace cmn
