#pragma once

#include "CompressorEngine.h"
#include "GrMeterProcessor.h"
#include "MeterProcessor.h"

#include <eq/engine/BandixController.h>
#include <framework/processor/PluginProcessor.h>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

/** The compressor plug-in's processor: routes the host channels into a main and a side-chain signal,
    runs the full-mode or the easy-mode compressor engine on them, mixes the result with the dry signal
    and feeds the side-chain equaliser and the meter sources on the way. */
class OrvixProcessor : public cmn::PluginProcessor
{
public:
    /** Sent when "ext-side-chain" is dispatched and when a preparation finds the availability of the
        external side chain changed. */
    static constexpr const char* sideChainChangedMessage = "USCC";
    static constexpr double minimumSampleRate = 44100.0;
    static constexpr double maximumSampleRate = 192000.0;
    /** Resource id of the factory-preset archive. */
    static constexpr int factoryPresetArchiveId = 5;
    /** Limits of a saved editor size when an editor applies it. */
    static constexpr juce::Point<int> editorMinimumSize { 200, 150 };
    static constexpr juce::Point<int> editorMaximumSize { 4096, 4096 };

    OrvixProcessor();
    ~OrvixProcessor() override;

    //==============================================================================
    /** The compressor's editor at the size saved in the processor. Defined by the editor library, which every
        program linking this library also links. */
    juce::AudioProcessorEditor* createEditor() override;
    /** True only where there is a display to show the editor on; a host then offers no editor instead of
        opening one that cannot be shown. Defined with createEditor. */
    bool hasEditor() const override;
    /** Works out the routing of the new layout, which the audio thread then reads per block. */
    void processorLayoutsChanged() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void prepareProcessing (double newSampleRate, int maximumBlockSize) override;
    void releaseProcessing() override;
    void processAudio (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    void onParameterChanged (const juce::String& parameterId, float value) override;
    void applyParameterToDsp (int dispatchIndex, float target) noexcept override;
    juce::String getManualUrl() const override;
    int getIconResourceId() const override { return 1; }
    juce::String getPresetFileExtension() const override;
    bool installFactoryPresets (const juce::File& folder) override;
    void reloadParameterState (bool notifyListeners) override;
    /** Input analyser, output analyser, peak level. */
    int getAnalyserFlags() const override { return 35; }

    //==============================================================================
    /** Turns one product parameter value into engine settings under the engine lock, and announces the side
        chain for "ext-side-chain"; false for an id that is not a product compressor parameter. [while no
        block runs, or the message thread] */
    bool applyParameter (const juce::String& parameterId, float value);

    /** The gain reduction in dB the plot shows: 0 when nothing is reduced, when bypassed, unprepared or
        at an unsupported rate. [any thread] */
    double getGainReduction();

    /** Fills outputDb with the full-mode engine's static curve for the input levels. [message thread] */
    void getTransferCurve (const std::vector<float>& inputDb, std::vector<float>& outputDb);

    void saveShownPlots (juce::XmlElement& element);
    void loadShownPlots (const juce::XmlElement& element);

    bool isSampleRateSupported() const noexcept { return sampleRateSupported.load(); }
    bool isPrepared() const noexcept { return prepared.load(); }
    bool isSideChainAvailable() const noexcept { return sideChainAvailable; }
    int getEasyModeState() const noexcept { return easyModeState.load(); }

    //==============================================================================
    /** PlotFlags of the compressor plot (Input 1, Output 2, Gain Reduce 4, Knee 8); -1 when never set. */
    std::atomic<int> shownPlots { -1 };

    juce::CriticalSection engineLock;
    std::unique_ptr<CompressorEngine> fullEngine;
    std::unique_ptr<CompressorEngine> easyEngine;
    std::unique_ptr<bdx::BandixController<float>> sideChainEq;
    std::unique_ptr<mtr::MeterProcessor<float>> preEqMeter;
    std::unique_ptr<mtr::MeterProcessor<float>> postEqMeter;
    std::unique_ptr<mtr::GrMeterProcessor> grMeter;

private:
    /** Inside a plug-in wrapper, starts work that the process's first editor would otherwise do while the host
        waits for its window (JUCE's scan of the system's fonts, the editor's fonts decoded, the OpenGL driver
        loaded, JUCE's desktop made); finishEditorWorkAhead waits for the scan and the loading. Defined with createEditor. [any thread] */
    void startEditorWorkAhead();
    void finishEditorWorkAhead();

    /** The first work-buffer channel of the main and of the side-chain signal (two each); -1 when the layout
        gives neither and both are silent. */
    struct Routing
    {
        int firstMain = -1;
        int firstSideChain = -1;
    };

    /** [audio thread] The product's block in the framework's frame: routing, compression, dry/wet, soft bypass,
        gains, measuring. Nothing allocates once prepared. */
    void processPiece (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    const juce::AudioBuffer<float>& takeRoutingSource (const juce::AudioBuffer<float>& buffer);
    void fillWorkBuffer (const juce::AudioBuffer<float>& buffer);
    void routeIntoMainAndSideChain (const juce::AudioBuffer<float>& source, int numSamples);
    void compress();
    void writeOutput (juce::AudioBuffer<float>& buffer);
    Routing computeRouting (bool externalSideChainWanted) const;
    Routing getRouting (bool externalSideChainWanted) const noexcept;
    void updateRouting();
    void mixDryWet (int numSamples);
    void installHooks (CompressorEngine& engine);
    void onEngineSideChain (juce::AudioBuffer<float>& sideChain);
    void onEngineProcessed (const CompressorEngine& engine, juce::AudioBuffer<float>& sideChain);
    bool computeSideChainAvailable() const;

    /** Turns one product parameter's value into engine settings; called under the engine lock. */
    using ParameterSetter = void (*) (OrvixProcessor&, float);
    static std::map<juce::String, ParameterSetter> makeParameterSetters();
    static const std::map<juce::String, ParameterSetter>& getParameterSetters();
    /** The setter of each dispatch index, null for parameters the product's engines do not take. */
    std::vector<ParameterSetter> dspSetters;
    void sizeBuffers (int maximumBlockSize);

    juce::AudioBuffer<float> workBuffer;
    juce::AudioBuffer<float> mainBuffer;
    juce::AudioBuffer<float> sideChainBuffer;
    /** The routing of the current layout without and with the external side chain wanted: working it out
        compares channel sets, too slow for every block. Written while no block runs. */
    std::atomic<int> routedMain[2] { -1, -1 };
    std::atomic<int> routedSideChain[2] { -1, -1 };

    std::atomic<int> easyModeState { -1 };
    bool sideChainAvailable = false;
    std::atomic<bool> sampleRateSupported { false };
    std::atomic<bool> prepared { false };

    /** The soft bypass's target as the audio thread last set it, for readers on other threads. */
    std::atomic<float> bypassTarget { 0.0f };

    std::atomic<float>* extSideChainValue = nullptr;
    cmn::ParameterSmoother* dryWetSmoother = nullptr;
    cmn::ParameterSmoother* easyPowerSmoother = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvixProcessor)
};

// createPluginFilter, declared by JUCE's juce_audio_processors.h, makes a new product processor owned by the
// caller (the plug-in wrapper or the standalone application).
