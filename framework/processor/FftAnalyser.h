#pragma once

#include "FftImpl.h"
#include "MovingAverageBuffer.h"

#include <eq/engine/ConfigurationGate.h>

#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>

namespace cmn
{
/** Bits that choose what an FftAnalyser measures (and, in the two lowest bits, which analysers a processor makes). */
enum FftAnalyserFlags : int
{
    analyseInput = 0x01,
    analyseOutput = 0x02,
    analyseSpectrum = 0x04,
    holdSpectrumPeaks = 0x08,
    measureRmsLevel = 0x10,
    measurePeakLevel = 0x20
};

/** Measures one audio stream for the displays: a level in dB over blocks of 1024 samples (computed on the audio
    thread) and an averaged magnitude spectrum (computed on the worker thread "Oscilloscope").

    Threads: pushSamples on the audio thread never waits and allocates nothing (a block that finds the analyser being
    prepared, or that does not fit into the FIFO, is dropped); the worker is the FIFO's only reader and writes
    nothing into it; createSpectrumPath, getLevelDb and testAndClearNewData on drawing threads. prepare and stop run
    on the thread that owns the analyser. */
template <typename SampleType>
class FftAnalyser : public juce::Thread
{
public:
    static constexpr int levelBlockSize = 1024;
    static constexpr int maxLevelChannels = 16;
    static constexpr int defaultFifoCapacity = 9600;
    static constexpr int minDecayTimeoutMs = 100;
    static constexpr int stopTimeoutMs = 1000;
    static constexpr float silentLevelDb = -100.0f;

    /** The FFT size follows the rate given here (16384 above 48 kHz, else 4096) and stays for the analyser's life. */
    FftAnalyser (int flags, double sampleRate);
    ~FftAnalyser() override;

    /** Sets the FIFO up for one second at this rate, resets the level and starts the worker when a spectrum is
        wanted. A rate that is not positive and finite is taken as unknown: no division by it, the FIFO keeps a
        default size and the spectrum path stays empty until a real rate arrives. Allocates. */
    void prepare (double sampleRate, int blockSize);

    /** [audio thread] Measures the level of the channels and queues their sum for the spectrum. */
    void pushSamples (const juce::AudioBuffer<SampleType>& buffer, int startChannel, int numChannels) noexcept;
    void pushSamples (const juce::AudioBuffer<SampleType>& buffer, int numChannels) noexcept { pushSamples (buffer, 0, numChannels); }

    /** Asks the worker to stop and waits at most timeoutMs; never kills it. Returns whether it has stopped. */
    bool stop (int timeoutMs = stopTimeoutMs);

    void run() override;

    /** An open polyline of the averaged spectrum over bounds, one point per pixel column, from minFrequency to
        maxFrequency on a log scale and from minDb (bottom edge) to maxDb (top edge, not clamped). Leaves the path
        untouched when no spectrum is measured. */
    void createSpectrumPath (juce::Path& path, juce::Rectangle<float> bounds, float cornerRadius, float minFrequency, float maxFrequency, double minDb, double maxDb);

    float getLevelDb() const noexcept { return level.load(); }
    bool testAndClearNewData() noexcept { return newData.exchange (false); }
    int getFlags() const noexcept { return flags; }
    int getFftSize() const noexcept { return fftSize; }
    int getDecayTimeoutMs() const noexcept { return decayTimeoutMs.load(); }
    int getNumSamplesWaiting() const noexcept;

private:
    bool measuresSpectrum() const noexcept { return (flags & analyseSpectrum) != 0; }
    bool measuresLevel() const noexcept { return (flags & (measureRmsLevel | measurePeakLevel)) != 0; }
    void pushLevel (const juce::AudioBuffer<SampleType>& buffer, int startChannel, int numChannels) noexcept;
    void pushSpectrum (const juce::AudioBuffer<SampleType>& buffer, int startChannel, int numChannels) noexcept;
    void completeLevelBlock() noexcept;

    /** Takes one frame from the FIFO: fftSize samples, or, when padWithSilence, what waits followed by zeros.
        Consumes half a frame at most, so frames overlap by half. */
    void analyseFrame (bool padWithSilence);

    static juce::int64 nowMs() noexcept { return (juce::int64) juce::Time::getMillisecondCounter(); }

    std::atomic<bool> skipNextBlock { true };
    const int flags;
    mutable bdx::ConfigurationGate gate;
    juce::CriticalSection spectrumLock;
    std::atomic<float> sampleRate { 0.0f };
    FftImpl fftImpl;
    juce::AudioBuffer<float> magnitudes;
    juce::AbstractFifo fftFifo { defaultFifoCapacity };
    juce::AudioBuffer<float> fftFifoBuffer;
    juce::AudioBuffer<float> workBuffer;
    const int fftSize;
    MovingAverageBuffer spectrumAverage;
    juce::AudioBuffer<float> peakHold;
    std::unique_ptr<juce::dsp::WindowingFunction<float>> window;

    // level blocks are gathered on the audio thread as running sums and peaks: no ring and no allocation
    std::array<float, maxLevelChannels> levelSums {}, levelPeaks {};
    int levelFill = 0;
    std::atomic<bool> isPrepared { false };

    std::atomic<bool> newData { false };
    std::atomic<juce::int64> lastAnalysedMs { 0 };
    std::atomic<int> decayTimeoutMs { minDecayTimeoutMs };
    std::atomic<float> level { silentLevelDb };
    MovingAverageBuffer levelAverage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FftAnalyser)
};
} // namespace cmn
