#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

/** Signals and measurements shared by the DSP tests. */
namespace orvix::test
{
std::vector<float> makeSine (double frequencyHz, double sampleRate, int numSamples, float amplitude = 1.0f);
std::vector<float> makeNoise (int numSamples, float amplitude, juce::int64 seed = 1234);

float rmsDb (const float* data, int start, int end);
float peakDb (const float* data, int start, int end);

/** Magnitude (linear) of one frequency component over [start, end), by correlation with a sine and cosine. */
double magnitudeAt (const float* data, int start, int end, double frequencyHz, double sampleRate);
} // namespace orvix::test
