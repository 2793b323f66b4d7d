#pragma once

#include <compressor/GainComputer.h>
#include <compressor/SideChainFilter.h>

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <optional>
#include <vector>

namespace orvix::test
{
/** The compressor engine's behaviour written out sample by sample in double, with exact logarithms
    and powers: the reference the block-wise engine is held to, and its baseline in the benchmarks.
    Covers settings whose level stage is at 0 dB, and silences too short (a few seconds) to drain the
    engine's crest trackers. */
struct ReferenceEngine
{
    struct Detector
    {
        double gainState = 0.0, attackTime, releaseTime, peakSquared = 0.0, meanSquare = 0.0, makeUp = 0.0;
        bool hasMakeUp = false;
    };

    /** One second-order section over two channels, in direct form I. */
    struct Biquad
    {
        SideChainFilter::Coefficients c;
        double x1[2] {}, x2[2] {}, y1[2] {}, y2[2] {};

        float process (int ch, float in);
    };

    const GainComputer& curve;
    int mode;
    double link, makeUpDb;
    bool adaptive, autoMakeUp;
    std::optional<Biquad> highPass, lowPass;
    Detector detectors[2];
    double sampleRate = 48000.0;

    /** One block of one detector: its input replaced by the gain in dB; returns the make-up. */
    double runDetector (Detector& d, std::vector<double>& values);

    /** One block: the side chain filtered in place, the main signal compressed in place. */
    void process (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& sc);

    static double toGain (double db) { return db <= -100.0 ? 0.0 : std::pow (10.0, db / 20.0); }
};
} // namespace orvix::test
