/*
 * Turns pushed audio into a smoothed, tilted level curve for the display. pushSamples sums the
 * channels into a FIFO; analyse takes one half-overlapping frame from it, transforms it, smooths
 * each bin in dB and resamples the result in two steps to the display points. createSpectrumPath
 * and copyDisplayValues read those points under displayLock. Configuration calls hold the gate
 * while they replace buffers and transform; pushing and analysing only try it and give up when
 * refused. analyse does nothing until prepare has supplied a usable rate.
 */
#include "AnalyzerChannel.h"

#include "DisplayFrequencies.h"
#include "EqParameters.h"

#include <algorithm>
#include <cmath>

namespace bdx
{
namespace
{
constexpr float defaultSpeed = 0.95f;
constexpr float maxSpectrumDb = 240.0f;
constexpr float gridLowHz = 10.0f;
constexpr float gridHighHz = 22000.0f;
constexpr int gridStep = 5;

// Doubling the frame with the rate keeps the bins about equally wide: 48000 / 2048, 96000 / 4096
// and 192000 / 8192 all give 23.4 Hz.
int fftOrderForRate (double rate) noexcept
{
    if (rate < 50000.0)
        return 11;

    return rate < 100000.0 ? 12 : 13;
}
} // namespace

AnalyzerChannel::AnalyzerChannel (bool usePfFft)
    : useFftImpl (usePfFft)
{
    displayValues.fill (emptySpectrumDb);
    nextDisplayValues.fill (emptySpectrumDb);
}

AnalyzerChannel::~AnalyzerChannel() = default;

void AnalyzerChannel::prepare (const juce::dsp::ProcessSpec& spec)
{
    const ConfigurationGate::Scope scope (gate);
    const bool rateIsUsable = std::isfinite (spec.sampleRate) && spec.sampleRate > 0.0 && spec.sampleRate < 1.0e7;

    if (! rateIsUsable)
    {
        // A zero size makes pushSamples and analyse return at once. The FIFO keeps one element
        // because JUCE's does not accept a size of zero.
        sampleRate.store (0.0f);
        fftSize.store (0);
        fifo.setTotalSize (1);
        fifoBuffer.setSize (1, 1);
        resetUnlocked();
        return;
    }

    // Stored before the order is set, which derives the bin width from it.
    sampleRate.store ((float) spec.sampleRate);
    const int order = fftOrderForRate (spec.sampleRate);
    // one second, but never less than two frames, so that low rates still reach a full frame
    const int fifoSize = std::max ((int) std::lround (spec.sampleRate), 2 << order);
    fifoBuffer.setSize (1, fifoSize);
    fifo.setTotalSize (fifoSize);
    setFftOrderUnlocked (order);
    resetUnlocked();
}

void AnalyzerChannel::setFftOrder (int order)
{
    const ConfigurationGate::Scope scope (gate);
    setFftOrderUnlocked (order);
}

// The caller must hold the gate, since everything analyse works with is replaced here.
void AnalyzerChannel::setFftOrderUnlocked (int order)
{
    order = juce::jlimit (minFftOrder, maxFftOrder, order);
    const int n = 1 << order;

    if (useFftImpl)
    {
        fftImpl = createFftImpl();
        fftImpl->setSize ((std::uint64_t) n);
    }
    else
    {
        juceFft = std::make_unique<juce::dsp::FFT> (order);
    }

    window = std::make_unique<juce::dsp::WindowingFunction<float>> ((size_t) n, juce::dsp::WindowingFunction<float>::hann, true);
    frameBuffer.setSize (1, n);
    // JUCE's transform needs 2n floats to work in; the other implementation writes its magnitudes
    // to the upper half.
    transformBuffer.setSize (1, 2 * n);
    frameBuffer.clear();
    transformBuffer.clear();

    const float rate = sampleRate.load();
    // without a rate the bins still need increasing abscissas; analyse refuses to run until the rate is known
    binWidth = rate > 0.0f ? rate / (float) n : 1.0f;

    // One point for each of the n/2 bins and a guard point at either end. Bin i is stored at i + 1
    // and placed at (i + 0.5) bin widths. At 44.1 kHz with n = 2048 the points run from -10.8 to
    // about 22061 Hz, around the whole 10 to 22000 Hz grid.
    const auto numPoints = (std::size_t) (n / 2 + 2);
    std::vector<float> binFrequencies (numPoints), levels (numPoints, emptySpectrumDb), slopes (numPoints, 0.0f);

    for (std::size_t i = 0; i < numPoints; ++i)
        binFrequencies[i] = ((float) i - 0.5f) * binWidth;

    spectrum = std::make_unique<cubic_hermite_interpolator<std::vector<float>>> (std::move (binFrequencies), std::move (levels), std::move (slopes));

    // Each inner grid point is every fifth display frequency; the two outer ones give the spline
    // support beyond the display's ends.
    gridFrequencies[0] = gridLowHz;
    for (int g = 1; g < numGridValues - 1; ++g)
        gridFrequencies[(size_t) g] = (float) displayFrequencies[(size_t) ((g - 1) * gridStep)];
    gridFrequencies[numGridValues - 1] = gridHighHz;

    // The display values use every second display frequency. 2 kHz gives +1 and 500 Hz gives -1,
    // to be multiplied by the tilt.
    for (int j = 0; j < numDisplayValues; ++j)
        octavesFrom1k[(size_t) j] = (float) std::log2 (displayFrequencies[(size_t) (2 * j)] / 1000.0);

    // A new order also discards a speed set earlier.
    speed.store (defaultSpeed);
    fftSize.store (n);

    const juce::ScopedLock lock (displayLock);
    displayValues.fill (emptySpectrumDb);
}

void AnalyzerChannel::reset()
{
    const ConfigurationGate::Scope scope (gate);
    resetUnlocked();
}

void AnalyzerChannel::resetUnlocked()
{
    fifo.reset();
    fifoBuffer.clear();

    // The smoothing falls slowly from the stored levels, so old ones would linger after a reset.
    // There is no spectrum before the first order is set.
    if (spectrum != nullptr)
        std::fill (spectrum->values().begin(), spectrum->values().end(), emptySpectrumDb);

    {
        const juce::ScopedLock lock (displayLock);
        displayValues.fill (emptySpectrumDb);
    }

    hasNewData.store (false);
}

int AnalyzerChannel::getNumReady() const noexcept
{
    // the FIFO's size changes under configuration: read nothing meanwhile
    if (! gate.tryEnter())
        return 0;

    const int ready = fifo.getNumReady();
    gate.exit();
    return ready;
}

// Stores the whole block or nothing, and returns false when it is dropped. Channels are summed,
// not averaged: two equal ones read 6 dB higher than one.
bool AnalyzerChannel::pushSamples (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0 || numSamples <= 0 || fftSize.load() <= 0)
        return false;

    if (! gate.tryEnter())
        return false;

    bool pushed = false;

    if (numSamples <= fifo.getFreeSpace())
    {
        int start1, size1, start2, size2;
        // A block that passes the FIFO's end is split in two. With 48000 places and the write
        // position at 47900, 256 samples become 100 at the end and 156 at the start, the second
        // part read from offset 100.
        fifo.prepareToWrite (numSamples, start1, size1, start2, size2);
        auto* storage = fifoBuffer.getWritePointer (0);

        const auto copySum = [&] (float* destination, int offset, int count) {
            juce::FloatVectorOperations::copy (destination, channels[0] + offset, count);

            for (int c = 1; c < numChannels; ++c)
                juce::FloatVectorOperations::add (destination, channels[c] + offset, count);
        };

        if (size1 > 0)
            copySum (storage + start1, 0, size1);

        if (size2 > 0)
            copySum (storage + start2, size1, size2);

        fifo.finishedWrite (size1 + size2);
        pushed = true;
    }

    gate.exit();
    return pushed;
}

// Channels after the eighth are left out of the sum.
bool AnalyzerChannel::pushSamples (const juce::dsp::AudioBlock<const float>& block) noexcept
{
    constexpr int maxChannels = 8;
    const float* channels[maxChannels] {};
    const int numChannels = std::min ((int) block.getNumChannels(), maxChannels);

    for (int c = 0; c < numChannels; ++c)
        channels[c] = block.getChannelPointer ((size_t) c);

    return pushSamples (channels, numChannels, (int) block.getNumSamples());
}

// Handles at most one frame per call and returns true when it has published new values, so a
// caller that is behind can repeat it until it returns false.
bool AnalyzerChannel::analyse()
{
    const int n = fftSize.load();

    if (n <= 0 || ! (sampleRate.load() > 0.0f) || ! gate.tryEnter())
        return false;

    // the configuration may have changed since the first look
    if (n != fftSize.load() || fifo.getNumReady() < n)
    {
        gate.exit();
        return false;
    }

    auto* frame = frameBuffer.getWritePointer (0);
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (n, start1, size1, start2, size2);
        const auto* storage = fifoBuffer.getReadPointer (0);
        juce::FloatVectorOperations::copy (frame, storage + start1, size1);
        juce::FloatVectorOperations::copy (frame + size1, storage + start2, size2);
        fifo.finishedRead (n / 2); // the next frame overlaps this one by half
    }

    window->multiplyWithWindowingTable (frame, (size_t) n);

    const float* magnitudes = nullptr;
    auto* work = transformBuffer.getWritePointer (0);

    if (useFftImpl)
    {
        fftImpl->getMagnitudes (frame, work + n);
        magnitudes = work + n;
    }
    else
    {
        // JUCE transforms in place, so the frame is copied to the work buffer first.
        juce::FloatVectorOperations::copy (work, frame, n);
        juceFft->performFrequencyOnlyForwardTransform (work, true);
        magnitudes = work;
    }

    const float coefficient = juce::jlimit (0.0f, 1.0f, speed.load());
    // The normalised window keeps a mean of 1, so a sine of amplitude 1 at a bin's centre has
    // magnitude n/2 and reads 0 dB.
    const float scale = 2.0f / (float) n;
    auto& levels = spectrum->values();
    const int halfSize = n / 2;

    for (int i = 0; i < halfSize; ++i)
    {
        const float v = scale * magnitudes[i];
        // NaN (from non-finite input) counts as silence, infinity as the loudest level, so the state stays finite
        const float d = v > 0.0f ? juce::jlimit (silenceDb, maxSpectrumDb, 20.0f * std::log10 (v)) : silenceDb;
        auto& stored = levels[(size_t) i + 1];
        // Rises are taken at once, falls are smoothed: at 0.95, a stored -20 dB meeting -100 dB
        // drops only to -24 dB. A coefficient of 1 would hold peaks until a reset.
        stored = d >= stored ? d : (1.0f - coefficient) * d + coefficient * stored;
    }

    // The guard points have no bin of their own and take twice their neighbour's dB value: -60
    // gives -120.
    levels[0] = 2.0f * levels[1];
    levels[(size_t) halfSize + 1] = 2.0f * levels[(size_t) halfSize];

    const auto& binFrequencies = spectrum->abscissas();
    // The slopes follow from the levels, so they must be renewed before the spectrum is evaluated
    // below.
    makimaSlopes (binFrequencies.data(), levels.data(), spectrum->slopes().data(), levels.size(), 1.0f, -1.0f);

    for (size_t g = 0; g < gridValues.size(); ++g)
        gridValues[g] = (*spectrum) (gridFrequencies[g]);

    // The spline runs over display indices: grid point 0 lies at -5, point 1 at 0, point 2 at 5.
    // Display value j is then read at index 2j.
    gridSpline.fit (gridValues.data(), gridValues.size(), -(double) gridStep, (double) gridStep);
    const float tiltDbPerOctave = tilt.load();

    for (size_t j = 0; j < nextDisplayValues.size(); ++j)
        nextDisplayValues[j] = (float) gridSpline (2.0 * (double) j) + tiltDbPerOctave * octavesFrom1k[j];

    {
        // The values were computed outside the lock, which is held only for the copy. Setting the
        // flag inside it keeps a path being built at the same time from clearing the news of this
        // frame.
        const juce::ScopedLock lock (displayLock);
        displayValues = nextDisplayValues;
        hasNewData.store (true);
    }

    gate.exit();
    return true;
}

// The outline starts and ends on the bottom edge, ready to be filled. Levels outside the range are
// not clipped to the bounds.
void AnalyzerChannel::createSpectrumPath (juce::Path& path, juce::Rectangle<float> bounds, DbRange range)
{
    const float span = range.topDb - range.bottomDb;
    const float left = bounds.getX();
    const float width = bounds.getWidth();

    const juce::ScopedLock lock (displayLock);
    path.clear();
    path.preallocateSpace (3 * (numDisplayValues + 2));
    path.startNewSubPath (left, bounds.getBottom());

    // A zero or non-finite span leaves just the base line.
    if (span != 0.0f && std::isfinite (span))
    {
        // With 0 to -72 dB over 144 px this is 2 px per dB, so -12 dB lies 24 px below the top.
        const float pixelsPerDb = bounds.getHeight() / span;

        for (int j = 0; j < numDisplayValues; ++j)
            path.lineTo (left + (float) (2 * j) / (float) (numDisplayFrequencies - 1) * width,
                         bounds.getY() + (range.topDb - displayValues[(size_t) j]) * pixelsPerDb);
    }

    path.lineTo (bounds.getRight(), bounds.getBottom());
    hasNewData.store (false);
}

// The destination needs room for all display values. Unlike building a path, this leaves the
// new-data flag as it is.
void AnalyzerChannel::copyDisplayValues (float* destination) const
{
    const juce::ScopedLock lock (displayLock);
    std::copy (displayValues.begin(), displayValues.end(), destination);
}
} // namespace bdx
