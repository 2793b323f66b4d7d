#include "SideChainFilter.h"

#include "FastDecibels.h"

#include <cmath>

SideChainFilter::SideChainFilter (double sampleRateHz)
    : sampleRate (sampleRateHz)
{
}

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
}

void SideChainFilter::reset() noexcept
{
    state.fill ({});
}

void SideChainFilter::setNumChannels (int numChannels, bool clearAll) noexcept
{
    numChannels = juce::jlimit (0, maxChannels, numChannels);
    if (clearAll)
        reset();
    for (int ch = numStateChannels; ch < numChannels; ++ch)
        state[(size_t) ch] = {};
    numStateChannels = juce::jmax (numStateChannels, numChannels);
}

void SideChainFilter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void SideChainFilter::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    jassert (numChannels <= maxChannels);
    numChannels = juce::jmin (numChannels, maxChannels);
    if (numChannels > numStateChannels)
        setNumChannels (numChannels, false); // fixed storage: nothing allocates

    // Two channels per loop: their recursions are independent and overlap in the processor.
    int ch = 0;
    for (; ch + 1 < numChannels; ch += 2)
    {
        State* states[2] = { &state[(size_t) ch], &state[(size_t) ch + 1] };
        run<2> (channels + ch, states, numSamples);
    }
    if (ch < numChannels)
    {
        State* states[1] = { &state[(size_t) ch] };
        run<1> (channels + ch, states, numSamples);
    }
}

template <int N>
void SideChainFilter::run (float* const* channels, State* const* states, int numSamples) const noexcept
{
    const auto [b0, b1, b2, a1, a2] = coefficients;
    State s[N];
    float* data[N];
    for (int c = 0; c < N; ++c)
    {
        s[c] = *states[c];
        data[c] = channels[c];
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < N; ++c)
        {
            const double x = (double) data[c][i];
            // The newest output enters last, which keeps the recursion short.
            const double y = ((b0 * x + b1 * s[c].x1 + b2 * s[c].x2) - a2 * s[c].y2) - a1 * s[c].y1;
            s[c].x2 = s[c].x1;
            s[c].x1 = x;
            s[c].y2 = s[c].y1;
            s[c].y1 = y;
            data[c][i] = (float) y;
        }
    }

    for (int c = 0; c < N; ++c)
    {
        settle (s[c]);
        *states[c] = s[c];
    }
}

void SideChainFilter::settle (State& s) noexcept
{
    // A sample that was not finite would stay in the recursion for good: start afresh.
    if (! std::isfinite (s.x1 + s.x2 + s.y1 + s.y2))
        s = {};
    // Ringing out into silence must not reach denormal values.
    for (double* v : { &s.x1, &s.x2, &s.y1, &s.y2 })
        if (std::abs (*v) < 1.0e-30)
            *v = 0.0;
}

void SideChainFilter::processCascade (SideChainFilter& first, SideChainFilter& second, float* const* channels,
                                      int numChannels, int numSamples) noexcept
{
#if defined(__GNUC__)
    if (numChannels == 2 && first.canRunStereo() && second.canRunStereo())
    {
        runStereoCascade (first, second, channels[0], channels[1], numSamples);
        return;
    }
#endif
    first.process (channels, numChannels, numSamples);
    second.process (channels, numChannels, numSamples);
}

#if defined(__GNUC__)
ORVIX_BLOCK_LOOP void SideChainFilter::runStereoCascade (SideChainFilter& first, SideChainFilter& second, float* left,
                                                         float* right, int numSamples) noexcept
{
    StereoCascade cascade (first, second);
    for (int i = 0; i < numSamples; ++i)
        cascade.process (left[i], right[i]);
    cascade.store();
}
#endif
