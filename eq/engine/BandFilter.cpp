#include "BandFilter.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>

namespace bdx
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double minResponseDb = -240.0;

float toResponseDb (double linear) noexcept
{
    return linear > 0.0 ? (float) std::max (20.0 * std::log10 (linear), minResponseDb) : (float) minResponseDb;
}

/** Frames converted to 64 bits per pass of BandFilter::process. */
constexpr int framesPerChunk = 256;
} // namespace

BandFilter::BandFilter() = default;

BandFilter::Coefficients BandFilter::toRunningCoefficients (const BiquadSection& s) noexcept
{
    if (std::abs (s.a0) <= (double) std::numeric_limits<float>::epsilon())
        return {};

    // Numerator and denominator both proportional to 1 + z^-1 + z^-2: its poles sit on the unit
    // circle and cancel only for a zero state. Run as the gain it is, so that state left over from
    // an earlier design drains instead of ringing at a third of the sample rate for ever.
    if (s.a0 == s.a1 && s.a1 == s.a2 && s.b0 == s.b1 && s.b1 == s.b2)
        return { s.b0 / s.a0, 0.0, 0.0, 0.0, 0.0 };

    return { s.b0 / s.a0, s.b1 / s.a0, s.b2 / s.a0, s.a1 / s.a0, s.a2 / s.a0 };
}

void BandFilter::prepare (const juce::dsp::ProcessSpec& newSpec)
{
    const std::lock_guard<std::mutex> config (configMutex);
    spec = newSpec;

    {
        const SharedExclusiveLock::ScopedShared lock (filterLock);
        channelPairs.resize ((spec.numChannels + 1) / 2);
        std::fill (channelPairs.begin(), channelPairs.end(), PairStates {});
        numChannels.store ((int) spec.numChannels);
    }

    redesign();
}

void BandFilter::reset() noexcept
{
    const std::lock_guard<std::mutex> config (configMutex);
    clearStates();
}

void BandFilter::clearStates() noexcept
{
    const SharedExclusiveLock::ScopedShared lock (filterLock);
    const auto count = sectionCount.load();
    for (auto& pair : channelPairs)
        std::fill_n (pair.begin(), count, StereoBiquadCascade::State {});
}

void BandFilter::updateCoefficients() noexcept
{
    const std::lock_guard<std::mutex> config (configMutex);
    redesign();
}

void BandFilter::redesign() noexcept
{
    const auto rate = spec.sampleRate;
    const auto design = designFilter (type.load(), frequency.load(), rate, gainDb.load(), q.load(), order.load());

    std::array<Coefficients, maxFilterSections> loaded;
    for (std::size_t i = 0; i < design.size(); ++i)
        loaded[i] = toRunningCoefficients (design[i]);

    const SharedExclusiveLock::ScopedShared lock (filterLock);
    responseChanged.store (true);
    designRate = rate;

    const auto previousCount = sectionCount.load();
    sectionCount.store (design.size());

    std::copy_n (loaded.begin(), design.size(), coefficients.begin());

    // A section joining the cascade holds whatever an earlier, longer design left in it.
    for (auto& pair : channelPairs)
        for (auto i = previousCount; i < design.size(); ++i)
            pair[i] = {};
}

void BandFilter::setFrequency (float frequencyHz) noexcept
{
    if (! (std::isfinite (frequencyHz) && frequencyHz > 0.0f))
    {
        jassertfalse;
        return;
    }

    const std::lock_guard<std::mutex> config (configMutex);
    const auto previous = frequency.load();
    const auto next = (double) frequencyHz;
    if (std::log10 (std::max (previous, next) / std::min (previous, next)) >= 2.0)
        clearStates();

    frequency.store (next);
    redesign();
}

void BandFilter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    const SharedExclusiveLock::ScopedTryExclusive lock (filterLock);
    if (! lock.isLocked())
        return;

    const auto count = (int) sectionCount.load();
    const auto channels = std::min (buffer.getNumChannels(), numChannels.load());
    const auto numSamples = buffer.getNumSamples();

    if (count == 0 || numSamples <= 0 || channels <= 0)
        return;

    alignas (16) double frames[2 * framesPerChunk];
    auto* const* data = buffer.getArrayOfWritePointers();

    for (int first = 0; first < channels; first += 2)
    {
        StereoBiquadCascade cascade;
        cascade.append (coefficients.data(), channelPairs[(std::size_t) first / 2].data(), count);
        auto* left = data[first];
        auto* right = first + 1 < channels ? data[first + 1] : nullptr;

        for (int start = 0; start < numSamples; start += framesPerChunk)
        {
            const auto n = std::min (framesPerChunk, numSamples - start);
            StereoBiquadCascade::interleave (left + start, right != nullptr ? right + start : nullptr, frames, n);
            cascade.process (frames, n);
            StereoBiquadCascade::deinterleave (frames, left + start, right != nullptr ? right + start : nullptr, n);
        }

        cascade.flushDecayedStates();
    }
}

bool BandFilter::beginStereoRun (StereoBiquadCascade& cascade) noexcept
{
    if (! filterLock.tryEnterExclusive())
        return false;

    const auto count = (int) sectionCount.load();
    if (count > 0 && ! channelPairs.empty() && cascade.append (coefficients.data(), channelPairs.front().data(), count))
        return true;

    filterLock.exitExclusive();
    return false;
}

void BandFilter::endStereoRun() noexcept
{
    filterLock.exitExclusive();
}

BandFilter::Snapshot BandFilter::takeSnapshot() noexcept
{
    Snapshot snapshot;
    snapshot.count = sectionCount.load();
    snapshot.sampleRate = designRate;
    for (std::size_t k = 0; k < snapshot.count; ++k)
        snapshot.coefficients[k] = coefficients[k];
    return snapshot;
}

double BandFilter::magnitudeAt (const Snapshot& snapshot, double frequencyHz) noexcept
{
    // A stage prepared with a rate that is not a positive number runs the pass-through design.
    const auto omega = snapshot.sampleRate > 0.0 ? 2.0 * pi * frequencyHz / snapshot.sampleRate : 0.0;
    const auto z1 = std::polar (1.0, -omega);
    const auto z2 = z1 * z1;

    double m = 1.0;
    for (std::size_t k = 0; k < snapshot.count; ++k)
    {
        const auto& c = snapshot.coefficients[k];
        m *= std::abs (c.b0 + c.b1 * z1 + c.b2 * z2) / std::abs (1.0 + c.a1 * z1 + c.a2 * z2);
    }
    return m;
}

void BandFilter::updateMagnitudeResponse() noexcept
{
    // Checked before any lock: the response thread calls this 25 times a second, and each exclusive
    // hold of the filter lock would make the audio skip this stage for a block.
    if (! responseChanged.load())
        return;

    const std::lock_guard<std::mutex> serial (responseMutex);
    const SharedExclusiveLock::ScopedShared writing (responseLock);

    Snapshot snapshot;
    {
        const SharedExclusiveLock::ScopedExclusive lock (filterLock);
        if (! responseChanged.exchange (false))
            return;
        snapshot = takeSnapshot();
    }

    // z^-1 and z^-2 at every display frequency depend only on the rate: made once per rate.
    if (gridRate != snapshot.sampleRate)
    {
        for (std::size_t i = 0; i < numDisplayFrequencies; ++i)
        {
            const auto omega = snapshot.sampleRate > 0.0 ? 2.0 * pi * displayFrequencies[i] / snapshot.sampleRate : 0.0;
            gridTable[i] = { std::cos (omega), std::sin (omega), std::cos (2.0 * omega), std::sin (2.0 * omega) };
        }
        gridRate = snapshot.sampleRate;
    }

    // Squared magnitudes multiply without a square root per section; one logarithm per frequency.
    for (std::size_t i = 0; i < numDisplayFrequencies; ++i)
    {
        const auto& z = gridTable[i];
        double power = 1.0;
        for (std::size_t k = 0; k < snapshot.count; ++k)
        {
            const auto& c = snapshot.coefficients[k];
            const auto numRe = c.b0 + c.b1 * z.cos1 + c.b2 * z.cos2;
            const auto numIm = c.b1 * z.sin1 + c.b2 * z.sin2;
            const auto denRe = 1.0 + c.a1 * z.cos1 + c.a2 * z.cos2;
            const auto denIm = c.a1 * z.sin1 + c.a2 * z.sin2;
            power *= (numRe * numRe + numIm * numIm) / (denRe * denRe + denIm * denIm);
        }
        responseDb[i] = power > 0.0 ? (float) std::max (10.0 * std::log10 (power), minResponseDb) : (float) minResponseDb;
    }

    // The notch's zero falls between grid points: mark its centre so the curve shows the dip.
    if (type.load() == (int) FilterType::Notch && order.load() >= 2)
    {
        const auto index = std::floor (std::log (frequency.load() / 10.0) / std::log (2200.0) * 800.0);
        if (index >= 0.0 && index < (double) numDisplayFrequencies)
        {
            const auto k = (std::size_t) index;
            const auto v = responseDb[k];
            responseDb[k] = -90.0f;
            if (k + 1 < numDisplayFrequencies)
                responseDb[k + 1] = v - 90.0f - responseDb[k + 1];
        }
    }
}

float BandFilter::getMagnitudeDb (float frequencyHz) noexcept
{
    Snapshot snapshot;
    {
        const SharedExclusiveLock::ScopedExclusive lock (filterLock);
        snapshot = takeSnapshot();
    }
    return toResponseDb ((double) (float) magnitudeAt (snapshot, (double) frequencyHz));
}
} // namespace bdx
