#pragma once

#include "AnalyzerChannel.h"
#include "BandFilter.h"
#include "BandSettings.h"
#include "BlockFifo.h"
#include "ConflictAnalyzer.h"
#include "DisplayFrequencies.h"
#include "PrePostFFTAnalyzer.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace bdx
{
/** The side-chain equaliser's audio engine: three bands run in 1 ms blocks behind a block FIFO, feeding
    the spectrum and conflict analysers and summing the band responses for the views. */
template <typename SampleType>
class BandixProcessor : public juce::AsyncUpdater
{
public:
    static constexpr int numBands = 3;

    /** One band: the stage that filters the audio, the stage that holds the set point for the views,
        and its two switches. */
    struct Band
    {
        BandFilter activeStage;
        BandFilter staticStage;
        std::atomic<bool> off { false };
        std::atomic<bool> used { false };
    };

    class FiltersAttach;
    class ChoreAttach;

    BandixProcessor (juce::AudioProcessorValueTreeState& params,
                     juce::AudioProcessorValueTreeState& otherState,
                     std::function<void (int)> latencyCallback);
    ~BandixProcessor() override;

    /** Sizes every buffer for spec.maximumBlockSize and sets 1 ms blocks at spec.sampleRate; the
        channel count is not used. Allocates. */
    void prepare (const juce::dsp::ProcessSpec& spec);

    /** Equalises channels 0 and 1 of buffer in place (a mono buffer as a pair of equal channels), delayed
        by one inner block; channels 2 and 3, where present, get the delayed but unfiltered input pair.
        unused is not read. [audio thread] */
    void process (juce::AudioBuffer<SampleType>& buffer, const juce::AudioBuffer<SampleType>& unused) noexcept;

    /** Clears filter, analyser and FIFO states: silence in gives silence out straight away. */
    void reset();

    /** Sums in dB the responses of the used, powered bands with the given routing (0 Stereo ... 4 Side)
        into sumResponse. [response thread] */
    void updateSumResponse (int routing);

    void handleAsyncUpdate() override;

    FiltersAttach& getFiltersAttach() noexcept { return *filtersAttach; }
    ChoreAttach& getChoreAttach() noexcept { return *choreAttach; }

    /** Delay of the block FIFO in samples. */
    int getLatency() const noexcept { return blockFifo.getLatency(); }

    // Declared in reverse order of destruction: attachments first, bands last.
    std::array<Band, numBands> bands;
    std::array<std::atomic<int>, numBands> bandRouting;
    std::array<float, numDisplayFrequencies> sumResponse {};

private:
    juce::AudioBuffer<float> workBuffer; // channels of a 4-channel output the caller does not have
    BlockFifo blockFifo;
    StereoBiquadCascade bandCascade;  // the sections of the bands that run this block
    std::vector<double> stereoFrames; // the main pair of one block as 64-bit frames
    int maximumBlockSize = 0;
    bool isPrepared = false;

public:
    PrePostFFTAnalyzer<SampleType> spectrumAnalyser;
    ConflictAnalyzer<SampleType> conflictAnalyser;

private:
    std::function<void (int)> latencyCallback;

public:
    juce::AudioProcessorValueTreeState& paramsTree;
    juce::AudioProcessorValueTreeState& otherStateTree;

private:
    void processPiece (juce::AudioBuffer<SampleType>& buffer, int start, int numSamples) noexcept;
    void processInnerBlock() noexcept;
    void runBands (float* left, float* right, int numSamples) noexcept;

    std::unique_ptr<ChoreAttach> choreAttach;
    std::unique_ptr<FiltersAttach> filtersAttach;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BandixProcessor)
};

/** Keeps each band's flags and both filter stages in step with the band parameters of "params". */
template <typename SampleType>
class BandixProcessor<SampleType>::FiltersAttach : public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit FiltersAttach (BandixProcessor& owner);
    ~FiltersAttach() override;

    void setListening (bool shouldListen);

    /** Puts every band into the state its parameters hold; a suffix without a parameter takes its start
        value (not used, on, Peak, 12 dB/oct, 1 kHz, 0 dB, Q 0.707). */
    void initialiseBands();

    /** [any thread that changes a band parameter, the host's automation thread included] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** The per-band parameters that a band's filters follow. */
    static constexpr size_t numBandSuffixes = 7;

private:
    /** {band, index in the band's ids}; band is numBands when the id is none of them. */
    std::pair<size_t, size_t> findBandParameter (const juce::String& parameterID) const noexcept;

    BandixProcessor& processor;
    Band* bands;
    bool isListening = false;
    // Every band's ids, made once, so that the parameter callback only compares.
    std::array<std::array<juce::String, numBandSuffixes>, numBands> bandIds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiltersAttach)
};

/** Carries the analyser parameters of "otherState" into the spectrum and conflict analysers. */
template <typename SampleType>
class BandixProcessor<SampleType>::ChoreAttach : public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit ChoreAttach (BandixProcessor& owner);
    ~ChoreAttach() override;

    void setListening (bool shouldListen);

    /** [message thread] */
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    std::atomic<float> speedCoefficient { 0.95f };
    std::atomic<int> inMode { 1 };
    std::atomic<int> outMode { 1 };
    std::atomic<int> sideMode { 0 };

    static constexpr int frozenMode = 2;

private:
    void setChannelMode (AnalyzerChannel& channel, std::atomic<int>& storedMode,
                         void (PrePostFFTAnalyzer<SampleType>::*switchChannel) (int), float value);

    BandixProcessor& processor;
    bool isListening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChoreAttach)
};
} // namespace bdx
