#pragma once

#include <eq/engine/StereoBiquadCascade.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** One second-order low-pass or high-pass section with its own state per channel. Runs on the
    equaliser's stereo biquad cascade, channels in pairs. */
class SideChainFilter
{
public:
    /** Channels beyond this many pass unfiltered; the side chain has two. */
    static constexpr int maxChannels = 8;

    explicit SideChainFilter (double sampleRateHz);

    void setSampleRate (double sampleRateHz) noexcept { sampleRate = sampleRateHz; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Designs the section for the current sample rate; the state is kept. */
    void setCoefficients (double frequencyHz, double q, bool lowPass) noexcept;

    /** Zeroes every channel's state; the coefficients stay. */
    void reset() noexcept;

    /** Adds zeroed state for channels up to numChannels; clearAll also zeroes the existing ones. */
    void setNumChannels (int numChannels, bool clearAll) noexcept;
    int getNumChannels() const noexcept { return numStateChannels; }

    /** Filters every channel of the buffer in place. [audio thread] */
    void process (juce::AudioBuffer<float>& buffer) noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The same as first.process, then second.process, in one pass: the cascade overlaps the two
        sections' recursions. [audio thread] */
    static void processCascade (SideChainFilter& first, SideChainFilter& second, float* const* channels,
                                int numChannels, int numSamples) noexcept;

    struct Coefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };
    const Coefficients& getCoefficients() const noexcept { return coefficients; }

private:
    using Cascade = bdx::StereoBiquadCascade;

    static void run (SideChainFilter* const* filters, int numFilters, float* const* channels, int numChannels,
                     int numSamples) noexcept;
    static void settle (Cascade::State& state, int lane) noexcept;

    double sampleRate;
    Coefficients coefficients;
    Cascade::Coefficients runningCoefficients { 1.0, 0.0, 0.0, 0.0, 0.0 }; // the same, as the cascade takes them
    std::array<Cascade::State, maxChannels / 2> states {};                 // channel ch: pair ch / 2, lane ch % 2
    int numStateChannels = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SideChainFilter)
};
