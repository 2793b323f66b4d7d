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

/** Feedback state that has decayed below hearing, or gone non-finite after bad input, restarts from
    zero: keeps denormals out and lets the stage recover from NaN or Inf samples. */
inline void snapToZero (double& v) noexcept
{
    if (! (std::abs (v) > 1.0e-8 && std::abs (v) < std::numeric_limits<double>::infinity()))
        v = 0.0;
}

float toResponseDb (double linear) noexcept
{
    return linear > 0.0 ? (float) std::max (20.0 * std::log10 (linear), minResponseDb) : (float) minResponseDb;
}

using StateRows = double (*)[maxFilterSections];

/** Runs a cascade of count sections over numChannels channels at once (1 or 2), sample by sample
    through every section, so that the independent recursions of the sections and channels overlap.
    The count is a compile-time constant so that states and coefficients can stay in registers. */
template <int numChannels, std::size_t count>
void runCascade (float* const* data, int numSamples, const BandFilter::Coefficients* coefficients, StateRows s1In, StateRows s2In) noexcept
{
    BandFilter::Coefficients c[count];
    double s1[numChannels][count], s2[numChannels][count];
    for (std::size_t k = 0; k < count; ++k)
    {
        c[k] = coefficients[k];
        for (int ch = 0; ch < numChannels; ++ch)
        {
            s1[ch][k] = s1In[ch][k];
            s2[ch][k] = s2In[ch][k];
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        double x[numChannels];
        for (int ch = 0; ch < numChannels; ++ch)
            x[ch] = (double) data[ch][i];

        for (std::size_t k = 0; k < count; ++k)
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const auto y = c[k].b0 * x[ch] + s1[ch][k];
                s1[ch][k] = c[k].b1 * x[ch] - c[k].a1 * y + s2[ch][k];
                s2[ch][k] = c[k].b2 * x[ch] - c[k].a2 * y;
                x[ch] = y;
            }

        for (int ch = 0; ch < numChannels; ++ch)
            data[ch][i] = (float) x[ch];
    }

    for (std::size_t k = 0; k < count; ++k)
        for (int ch = 0; ch < numChannels; ++ch)
        {
            s1In[ch][k] = s1[ch][k];
            s2In[ch][k] = s2[ch][k];
        }
}

using CascadeKernel = void (*) (float* const*, int, const BandFilter::Coefficients*, StateRows, StateRows) noexcept;

template <int numChannels, std::size_t... counts>
constexpr std::array<CascadeKernel, sizeof...(counts)> makeKernels (std::index_sequence<counts...>) noexcept
{
    return { &runCascade<numChannels, counts + 1>... };
}

/** Kernels for 1 to 16 sections, indexed by count - 1. */
template <int numChannels>
constexpr auto cascadeKernels = makeKernels<numChannels> (std::make_index_sequence<maxFilterSections> {});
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
        for (auto& slot : sections)
        {
            slot.channels.resize (spec.numChannels);
            std::fill (slot.channels.begin(), slot.channels.end(), ChannelState {});
        }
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
    for (std::size_t i = 0; i < count; ++i)
        std::fill (sections[i].channels.begin(), sections[i].channels.end(), ChannelState {});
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

    for (std::size_t i = 0; i < design.size(); ++i)
    {
        sections[i].coefficients = loaded[i];

        // A section joining the cascade holds whatever an earlier, longer design left in it.
        if (i >= previousCount)
            std::fill (sections[i].channels.begin(), sections[i].channels.end(), ChannelState {});
    }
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

    const auto count = sectionCount.load();
    const auto channels = std::min (buffer.getNumChannels(), numChannels.load());
    const auto numSamples = buffer.getNumSamples();

    if (count == 0 || numSamples <= 0 || channels <= 0)
        return;

    Coefficients c[maxFilterSections];
    for (std::size_t k = 0; k < count; ++k)
        c[k] = sections[k].coefficients;

    auto* const* data = buffer.getArrayOfWritePointers();

    for (int first = 0; first < channels; first += 2)
    {
        const auto width = std::min (2, channels - first);
        double s1[2][maxFilterSections], s2[2][maxFilterSections];

        for (int ch = 0; ch < width; ++ch)
            for (std::size_t k = 0; k < count; ++k)
            {
                const auto& state = sections[k].channels[(std::size_t) (first + ch)];
                s1[ch][k] = state.s1;
                s2[ch][k] = state.s2;
            }

        if (width == 2)
            cascadeKernels<2>[count - 1](data + first, numSamples, c, s1, s2);
        else
            cascadeKernels<1>[count - 1](data + first, numSamples, c, s1, s2);

        for (int ch = 0; ch < width; ++ch)
            for (std::size_t k = 0; k < count; ++k)
            {
                auto& state = sections[k].channels[(std::size_t) (first + ch)];
                snapToZero (s1[ch][k]);
                snapToZero (s2[ch][k]);
                state.s1 = s1[ch][k];
                state.s2 = s2[ch][k];
            }
    }
}

BandFilter::Snapshot BandFilter::takeSnapshot() noexcept
{
    Snapshot snapshot;
    snapshot.count = sectionCount.load();
    snapshot.sampleRate = designRate;
    for (std::size_t k = 0; k < snapshot.count; ++k)
        snapshot.coefficients[k] = sections[k].coefficients;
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

    std::fill (responseLinear.begin(), responseLinear.end(), 1.0f);
    for (std::size_t k = 0; k < snapshot.count; ++k)
    {
        Snapshot one;
        one.count = 1;
        one.sampleRate = snapshot.sampleRate;
        one.coefficients[0] = snapshot.coefficients[k];
        for (std::size_t i = 0; i < numDisplayFrequencies; ++i)
            responseLinear[i] *= (float) magnitudeAt (one, displayFrequencies[i]);
    }

    for (std::size_t i = 0; i < numDisplayFrequencies; ++i)
        responseDb[i] = toResponseDb ((double) responseLinear[i]);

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
