#pragma once

#include "ConfigurationGate.h"
#include "CubicHermiteInterpolator.h"
#include "FftImpl.h"
#include "QuinticSplineInterpolator.h"

#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace bdx
{
/** One live spectrum: the audio thread appends samples, an analyser thread turns 50 %-overlapped Hann frames into a
    peak-and-decay dB spectrum on the equaliser's display grid.

    Threads: pushSamples on the audio thread never waits (a block that finds the channel being configured, or that
    does not fit into the one-second FIFO, is dropped for the analyser); analyse on one analyser thread; prepare,
    setFftOrder and reset are serialised with each other and exclude pushes and analyses; the display values are
    read under their own lock (createSpectrumPath, copyDisplayValues). */
class AnalyzerChannel
{
public:
    static constexpr int numDisplayValues = 400;
    static constexpr int numGridValues = 162;
    static constexpr int minFftOrder = 4;
    static constexpr int maxFftOrder = 15;
    static constexpr float silenceDb = -240.0f;

    /** Levels on the top and bottom edges of a spectrum path. */
    struct DbRange
    {
        float topDb = 0.0f;
        float bottomDb = -96.0f;
    };

    /** usePfFft: transform with the engine's own FFT front end; otherwise with JUCE's FFT. */
    explicit AnalyzerChannel (bool usePfFft);
    ~AnalyzerChannel();

    /** Sizes the FIFO to one second and the FFT to the rate (2048 below 50 kHz, 4096 below 100 kHz, else 8192),
        then resets. A rate that is not positive and finite leaves the channel unprepared (pushes and analyses do
        nothing). Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Rebuilds the FFT, window and spectrum for N = 2^order (order limited to 4 .. 15); speed returns to 0.95. */
    void setFftOrder (int order);

    /** Empties the FIFO and sets the spectrum and display values to -144 dB. */
    void reset();

    /** [audio thread] Appends the sum of the channels; returns false when the block was dropped. */
    bool pushSamples (const float* const* channels, int numChannels, int numSamples) noexcept;
    bool pushSamples (const juce::dsp::AudioBlock<const float>& block) noexcept;

    /** [analyser thread] Analyses one frame when N samples wait; returns whether the display values changed. */
    bool analyse();

    /** [view] Outline of the display values over bounds; clears hasNewData. */
    void createSpectrumPath (juce::Path& path, juce::Rectangle<float> bounds, DbRange range);

    /** Copies the 400 display values (dB). */
    void copyDisplayValues (float* destination) const;

    int getNumReady() const noexcept;
    int getFftSize() const noexcept { return fftSize.load(); }
    bool usesOwnFft() const noexcept { return useFftImpl; }

    /** Smoothing coefficient per frame: 0 follows each frame, 1 holds the peaks ("Frz"). */
    std::atomic<float> speed { 0.95f };
    /** dB per octave, pivoting at 1 kHz. */
    std::atomic<float> tilt { 0.0f };
    std::atomic<bool> hasNewData { false };

private:
    void setFftOrderUnlocked (int order);
    void resetUnlocked();

    const bool useFftImpl;

    mutable ConfigurationGate gate;

    juce::AbstractFifo fifo { 1 };
    juce::AudioBuffer<float> fifoBuffer;

    std::atomic<int> fftSize { 0 };
    std::atomic<float> sampleRate { 0.0f };
    float binWidth = 0.0f;
    std::unique_ptr<FftImpl> fftImpl;
    std::unique_ptr<juce::dsp::FFT> juceFft;
    std::unique_ptr<juce::dsp::WindowingFunction<float>> window;
    juce::AudioBuffer<float> frameBuffer, transformBuffer;

    // the spectrum (dB, with guard points) is the interpolant's value array; its abscissas are the bin frequencies
    std::unique_ptr<cubic_hermite_interpolator<std::vector<float>>> spectrum;
    quintic_spline_interpolator gridSpline;
    std::array<float, numGridValues> gridFrequencies {};
    std::array<float, numGridValues> gridValues {};
    std::array<float, numDisplayValues> octavesFrom1k {};
    std::array<float, numDisplayValues> nextDisplayValues {};

    juce::CriticalSection displayLock;
    std::array<float, numDisplayValues> displayValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyzerChannel)
};
} // namespace bdx
