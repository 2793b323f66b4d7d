/*
 * Designs a second-order low-pass or high-pass section and runs it in place over channel pairs,
 * alone or chained with a second section. Both ways of filtering end in run, which hands each
 * section's coefficients and pair state to one cascade and then tidies the state for the next
 * block. State carries over between blocks and survives a new design, so a stream stays continuous
 * until reset. A changed sample rate takes effect only with the next setCoefficients.
 */
#include "SideChainFilter.h"

#include <cmath>
#include <initializer_list>

SideChainFilter::SideChainFilter (double sampleRateHz)
    : sampleRate (sampleRateHz)
{
}

// The numerators are scaled for unity gain at DC (low-pass) or at Nyquist (high-pass). At a
// quarter of the sample rate with q 0.5, alpha is 1 and beta and gamma are 0, so the low-pass gets
// b0 = b2 = 0.25, b1 = 0.5 and no feedback. The sample rate and q are divisors and must not be
// zero.
void SideChainFilter::setCoefficients (double frequencyHz, double q, bool lowPass) noexcept
{
    const double w = juce::MathConstants<double>::twoPi * frequencyHz / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double beta = 0.5 * (1.0 - alpha) / (1.0 + alpha);
    const double gamma = (0.5 + beta) * std::cos (w);

    Coefficients c;
    if (lowPass)
    {
        c.b1 = 0.5 + beta - gamma;
        c.b0 = c.b2 = c.b1 / 2.0;
    }
    else
    {
        c.b1 = -(0.5 + beta + gamma);
        c.b0 = c.b2 = (0.5 + beta + gamma) / 2.0;
    }
    c.a1 = -2.0 * gamma;
    c.a2 = 2.0 * beta;
    coefficients = c;
    runningCoefficients = { c.b0, c.b1, c.b2, c.a1, c.a2 };
}

void SideChainFilter::reset() noexcept
{
    states.fill ({});
}

void SideChainFilter::setNumChannels (int numChannels, bool clearAll) noexcept
{
    numChannels = juce::jlimit (0, maxChannels, numChannels);
    if (clearAll)
        reset();
    // The count never shrinks, so only channels not counted before are zeroed: going from 2 to 3
    // clears pair 1, lane 0, and a later request for 1 leaves the count at 3.
    for (int ch = numStateChannels; ch < numChannels; ++ch)
    {
        auto& state = states[(size_t) ch / 2];
        state.s1[ch % 2] = state.s2[ch % 2] = 0.0;
    }
    numStateChannels = juce::jmax (numStateChannels, numChannels);
}

void SideChainFilter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void SideChainFilter::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    SideChainFilter* filters[] = { this };
    run (filters, 1, channels, numChannels, numSamples);
}

void SideChainFilter::processCascade (SideChainFilter& first, SideChainFilter& second, float* const* channels,
                                      int numChannels, int numSamples) noexcept
{
    SideChainFilter* filters[] = { &first, &second };
    run (filters, 2, channels, numChannels, numSamples);
}

void SideChainFilter::run (SideChainFilter* const* filters, int numFilters, float* const* channels, int numChannels,
                           int numSamples) noexcept
{
    jassert (numChannels <= maxChannels);
    numChannels = juce::jmin (numChannels, maxChannels);
    for (int f = 0; f < numFilters; ++f)
        if (numChannels > filters[f]->numStateChannels)
            filters[f]->setNumChannels (numChannels, false); // fixed storage: nothing allocates

    for (int ch = 0; ch < numChannels; ch += 2)
    {
        const auto pair = (size_t) ch / 2;
        float* left = channels[ch];
        float* right = ch + 1 < numChannels ? channels[ch + 1] : nullptr;

        Cascade cascade;
        Cascade::State kept[2];
        for (int f = 0; f < numFilters; ++f)
        {
            cascade.append (&filters[f]->runningCoefficients, &filters[f]->states[pair], 1);
            // Taken before the cascade runs, so that the unused lane can be put back after an odd
            // last channel.
            kept[f] = filters[f]->states[pair];
        }

        cascade.process (left, right, numSamples); // in doubles, frame by frame

        for (int f = 0; f < numFilters; ++f)
        {
            auto& state = filters[f]->states[pair];
            settle (state, 0);
            if (right != nullptr)
            {
                settle (state, 1);
            }
            else
            {
                // A lone last channel leaves the state beside it as it was.
                state.s1[1] = kept[f].s1[1];
                state.s2[1] = kept[f].s2[1];
            }
        }
    }
}

// One test on the sum covers both values, since a NaN or infinity in either makes it non-finite.
void SideChainFilter::settle (Cascade::State& state, int lane) noexcept
{
    double& s1 = state.s1[lane];
    double& s2 = state.s2[lane];
    // A sample that was not finite would stay in the recursion for good: start afresh.
    if (! std::isfinite (s1 + s2))
        s1 = s2 = 0.0;
    // Ringing out into silence must not reach denormal values.
    for (double* v : { &s1, &s2 })
        if (std::abs (*v) < 1.0e-30)
            *v = 0.0;
}
