#pragma once

#include <bench/support/ThrowAwayHome.h>
#include <compressor/OrvixProcessor.h>

#include <eq/engine/EqParameters.h>
#include <eq/engine/SideChainBandIds.h>

#include <cmath>
#include <cstdlib>
#include <memory>

// What the whole-block benchmarks share: the processor set up as a producer would have it on a mix bus
// (threshold -18 dB, 4:1), and the music-like programme they all play.
namespace orvix_bench
{
constexpr double sampleRate = 48000.0;
constexpr int programmeSeconds = 1;

enum Mode
{
    fullBandsOff,
    fullThreeBands,
    easy
};

/** JUCE's message manager for the processor's dispatch, and a throw-away home for its preset folder. */
inline void initialiseOnce()
{
    static const bool done = [] {
        useThrowAwayHome();
        juce::initialiseJuce_GUI(); // left running until exit: static teardown order would be unknown
        return true;
    }();
    (void) done;
}

inline void setParameter (OrvixProcessor& processor, const juce::String& id, float plainValue)
{
    if (auto* parameter = processor.params.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** A processor prepared for the mode at 48 kHz and the block size, its parameter changes dispatched. */
inline std::unique_ptr<OrvixProcessor> makeProcessor (Mode mode, int blockSize)
{
    initialiseOnce();
    auto processor = std::make_unique<OrvixProcessor>();
    setParameter (*processor, "threshold", -18.0f);
    setParameter (*processor, "ratio", 4.0f);
    if (mode == fullThreeBands)
    {
        // 24 dB/oct high pass, Peak and 24 dB/oct low pass, as the constructor sets them up.
        for (const unsigned band : { 0u, 1u, 2u })
            setParameter (*processor, makeBandParamId (bdx::bandParamIds::powered, band), 1.0f);
        setParameter (*processor, makeBandParamId (bdx::bandParamIds::gain, 1u), 6.0f);
    }
    if (mode == easy)
        setParameter (*processor, "easy_power", 1.0f);
    processor->handleAsyncUpdate();
    processor->prepareToPlay (sampleRate, blockSize);
    return processor;
}

/** A second of a stereo mix at 120 bpm: kick and snare hits, a bass line, a held chord and hi-hat noise,
    peaking near -3 dBFS with most of its time between -30 and -10 dBFS, the channels a little apart. */
inline const juce::AudioBuffer<float>& getProgramme()
{
    static const juce::AudioBuffer<float> programme = [] {
        const int n = (int) sampleRate * programmeSeconds;
        juce::AudioBuffer<float> out (2, n);
        juce::Random random (42);
        const double twoPi = juce::MathConstants<double>::twoPi;
        const int beat = (int) (sampleRate / 2.0);
        for (int i = 0; i < n; ++i)
        {
            const double t = i / sampleRate;
            const int inBeat = i % beat;
            const double sinceBeat = inBeat / sampleRate;
            const bool snare = (i / beat) % 2 == 1;
            const double kick = std::exp (-sinceBeat * 18.0) * std::sin (twoPi * (50.0 + 90.0 * std::exp (-sinceBeat * 40.0)) * sinceBeat);
            const double noise = random.nextFloat() * 2.0 - 1.0;
            const double hit = snare ? 0.35 * std::exp (-sinceBeat * 25.0) * noise : 0.0;
            const double hat = 0.04 * std::exp (-std::fmod (t, 0.125) * 60.0) * (random.nextFloat() * 2.0 - 1.0);
            const double bass = 0.18 * std::sin (twoPi * (i < n / 2 ? 55.0 : 73.4) * t);
            double chord = 0.0;
            for (const double f : { 261.6, 329.6, 392.0, 523.3 })
                chord += 0.035 * (std::sin (twoPi * f * t) + 0.3 * std::sin (twoPi * 2.0 * f * t));
            const double centre = 0.55 * kick + hit + bass;
            out.setSample (0, i, (float) (centre + chord * (1.0 + 0.2 * std::sin (twoPi * 0.5 * t)) + hat));
            out.setSample (1, i, (float) (centre + chord * (1.0 - 0.2 * std::sin (twoPi * 0.5 * t)) - 0.7 * hat));
        }
        return out;
    }();
    return programme;
}
} // namespace orvix_bench
