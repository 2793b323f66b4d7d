#pragma once

#include "ChannelDetector.h"
#include "GainComputer.h"
#include "SideChainFilter.h"

#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <functional>
#include <memory>

/** One complete compressor: derives a gain curve from a stereo side chain, applies it to a stereo
    main signal in place and publishes the block's gain reduction. */
class CompressorEngine
{
public:
    /** Called with (main buffer, side-chain buffer) once per block. Installed at prepare time. */
    using Hook = std::function<void (juce::AudioBuffer<float>&, juce::AudioBuffer<float>&)>;

    /** Side-chain processing modes, in the order of the "Processing" choices. */
    enum SideChainMode
    {
        stereo = 0,
        midOnly,
        sideOnly,
        midToSide,
        sideToMid
    };

    CompressorEngine();

    Hook preHook;  // on the side chain after its level stage, before the filters and detection
    Hook postHook; // after the gain reductions are published

    /** Sizes every buffer for the given ProcessSpec and clears the detectors' and filters' state. */
    void prepare (const juce::dsp::ProcessSpec& newSpec);

    /** One block in place on the main buffer; the side chain (at least as long) changes too.
        Blocks longer than prepared are processed in pieces. Nothing allocates. [audio thread] */
    void process (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& sideChain) noexcept;

    // [message thread] under the processor's engine lock
    GainComputer& getGainComputer() noexcept { return gainComputer; }
    const GainComputer& getGainComputer() const noexcept { return gainComputer; }
    void setAttack (float ms) noexcept;
    void setRelease (float ms) noexcept;
    void setMakeUp (float db) noexcept { makeUp.store (db); }
    void setAutoMakeUp (bool shouldMakeUp) noexcept { autoMakeUp.store (shouldMakeUp); }
    void setSideChainLevel (float db) noexcept { sideChainLevel.store (db); }
    void setSideChainMode (int mode) noexcept { sideChainMode.store (mode); }
    void setChannelLink (float link) noexcept { channelLink.store (link); }
    void setSideChainHighPass (double hz) noexcept;
    void setSideChainLowPass (double hz) noexcept;
    void setAdaptiveTimes (bool shouldAdapt) noexcept;
    void clearGainReduction() noexcept { gainReduction.store (0.0f); }

    bool isAutoMakeUp() const noexcept { return autoMakeUp.load (std::memory_order_relaxed); }
    double getSideChainHighPass() const noexcept { return highPassFrequency; }
    double getSideChainLowPass() const noexcept { return lowPassFrequency; }
    ChannelDetector& getLeftDetector() noexcept { return *leftDetector; }
    ChannelDetector& getRightDetector() noexcept { return *rightDetector; }
    const SideChainFilter& getHighPass() const noexcept { return highPass; }
    const SideChainFilter& getLowPass() const noexcept { return lowPass; }

    // [any thread] published once per block, in dB
    float getGainReduction() const noexcept { return gainReduction.load(); }
    float getGainReductionLeft() const noexcept { return gainReductionLeft.load(); }
    float getGainReductionRight() const noexcept { return gainReductionRight.load(); }

private:
    struct Results
    {
        float overall = 0.0f, left = 0.0f, right = 0.0f;
    };

    void applySideChainLevel (juce::AudioBuffer<float>& sideChain, int numSamples) noexcept;
    void filterSideChain (juce::AudioBuffer<float>& sideChain, int start, int numSamples) noexcept;
    bool isHighPassOn() const noexcept { return highPassFrequency > 20.0; }
    bool isLowPassOn() const noexcept { return lowPassFrequency < 20000.0; }
    Results processPiece (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& sideChain, int start, int numSamples,
                          int mode, float link) noexcept;
    Results processStereo (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& sideChain, int start, int numSamples,
                           float link) noexcept;
    Results processMidSide (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& sideChain, int start, int numSamples,
                            int mode, float link) noexcept;

    std::atomic<int> sideChainMode { 0 };
    std::unique_ptr<ChannelDetector> leftDetector, rightDetector;
    juce::dsp::ProcessSpec spec { -1.0, 0, 0 };
    juce::AudioBuffer<float> sideChainCopy; // silence standing in for a missing side-chain channel
    juce::AudioBuffer<float> workBuffer;    // the detector inputs, turned into gain curves in place
    GainComputer gainComputer;
    SideChainFilter highPass { 44100.0 }, lowPass { 44100.0 };
    double highPassFrequency = 20.0;
    double lowPassFrequency = 20000.0;
    std::atomic<float> makeUp { 0.0f };
    std::atomic<bool> autoMakeUp { false };
    std::atomic<float> sideChainLevel { 0.0f };
    float appliedSideChainLevel = 0.0f;
    std::atomic<float> gainReduction { 0.0f };
    std::atomic<float> gainReductionLeft { 0.0f };
    std::atomic<float> gainReductionRight { 0.0f };
    std::atomic<float> channelLink { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CompressorEngine)
};
