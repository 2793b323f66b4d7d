/*
 * Makes repeatable sine and noise buffers and measures level or a single frequency over a
 * half-open sample range. The measurements take absolute indices into the buffer, and an empty
 * range reads as silence.
 */
#include "TestSignals.h"

#include <cmath>

namespace orvix::test
{
std::vector<float> makeSine (double frequencyHz, double sampleRate, int numSamples, float amplitude)
{
    std::vector<float> data ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
        data[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequencyHz * i / sampleRate);
    return data;
}

std::vector<float> makeNoise (int numSamples, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    std::vector<float> data ((size_t) numSamples);
    for (auto& x : data)
        x = amplitude * (2.0f * random.nextFloat() - 1.0f);
    return data;
}

float rmsDb (const float* data, int start, int end)
{
    double sum = 0.0;
    for (int i = start; i < end; ++i)
        sum += (double) data[i] * data[i];
    auto rms = std::sqrt (sum / juce::jmax (1, end - start));
    // The floor keeps log10 away from zero, so silence reads -240 dB.
    return (float) (20.0 * std::log10 (juce::jmax (rms, 1.0e-12)));
}

float peakDb (const float* data, int start, int end)
{
    float peak = 0.0f;
    for (int i = start; i < end; ++i)
        peak = juce::jmax (peak, std::abs (data[i]));
    return (float) (20.0 * std::log10 (juce::jmax ((double) peak, 1.0e-12)));
}

double magnitudeAt (const float* data, int start, int end, double frequencyHz, double sampleRate)
{
    double re = 0.0, im = 0.0;
    for (int i = start; i < end; ++i)
    {
        auto phase = 2.0 * juce::MathConstants<double>::pi * frequencyHz * i / sampleRate;
        re += data[i] * std::cos (phase);
        im += data[i] * std::sin (phase);
    }
    // A sine of amplitude 0.5 over N samples of whole cycles correlates to 0.5 * N / 2, so the
    // factor 2 / N gives back 0.5, whatever its phase. A range that cuts a cycle short gives an
    // approximate value.
    return 2.0 * std::sqrt (re * re + im * im) / juce::jmax (1, end - start);
}
} // namespace orvix::test
