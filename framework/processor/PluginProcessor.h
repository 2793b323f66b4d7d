#pragma once

#include "DummyProcessor.h"
#include "FftAnalyser.h"
#include "FlaggedAsyncUpdater.h"
#include "LevelMeasurer.h"
#include "ParameterSmoother.h"
#include "UserEditRecorder.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace cmn
{
/** The framework's base audio processor: parameter trees, gains and soft bypass, dispatch to the message
    thread, state blob, A/B states with undo. Products derive from it and fill in the pure hooks. */
class PluginProcessor : public juce::AudioProcessor,
                        public juce::AudioProcessorValueTreeState::Listener,
                        public FlaggedAsyncUpdater,
                        public juce::ActionBroadcaster,
                        public juce::Timer
{
public:
    static constexpr const char* abStateTag = "ab_state";
    /** Sent after an A/B switch or its undo. */
    static constexpr const char* abStateChangedMessage = "ABSC";
    static constexpr double bypassRampSeconds = 0.075;
    static constexpr const char* defaultProgramName = "Default";
    /** Written into the preset folder after the factory presets were unpacked into it. */
    static constexpr const char* factoryPresetsMarkerName = ".factory_presets_installed";

    /** JUCE keeps this type protected; products name it through here for createProductBuses. */
    using BusesProperties = juce::AudioProcessor::BusesProperties;

    PluginProcessor();
    ~PluginProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double newSampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    /** Hosts publish the one program as a program list, whose entries must have names. */
    const juce::String getProgramName (int) override { return defaultProgramName; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // The product's hooks.

    /** Last step of prepareToPlay. */
    virtual void prepareProcessing (double newSampleRate, int maximumBlockSize) = 0;
    /** First step of releaseResources. */
    virtual void releaseProcessing() = 0;
    virtual void resetProcessing() {}
    /** [audio thread] The product's processing inside the default block frame. */
    virtual void processAudio (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    /** [audio thread] Called instead of processAudio while bypassed. */
    virtual void processBypassedAudio (juce::AudioBuffer<float>&, juce::MidiBuffer&) {}
    /** [message thread] One call per dispatched parameter, with its smoothing target: what only the message
        thread may do with a change. The DSP has it already (applyParameterToDsp). */
    virtual void onParameterChanged (const juce::String& parameterId, float value);
    /** [audio thread, or the message thread while no block runs] Puts a changed parameter's smoothing target
        into the product's DSP; the index is the parameter's position in getDispatchIds(). Real-time safe:
        no allocation, no string work. */
    virtual void applyParameterToDsp (int dispatchIndex, float target) noexcept;
    /** The smoothing target of a parameter value: linear gains for the level parameters, else the value. */
    float getParameterTarget (const juce::String& parameterId, float value) const;
    virtual void prepareAnalysers (bool keepExisting);
    virtual void resetAnalysers();
    virtual juce::String getProductTitle() const { return productTitle; }
    virtual juce::String getManualUrl() const = 0;
    virtual int getIconResourceId() const = 0;
    virtual juce::String getPresetFileExtension() const = 0;
    /** [message thread] Unpacks the factory presets into an existing folder; true when every one is in place
        whole. A preset that could not be written whole (a full disk) is not left behind. */
    virtual bool installFactoryPresets (const juce::File& folder) = 0;
    /** [message thread] Installs the factory presets into the folder, created when missing, unless its marker
        says they were installed; the marker is written last, and only whole after a complete installation,
        so an interrupted or failed installation is redone. False when the folder path is empty or cannot be
        created. */
    bool installFactoryPresetsIfMissing (const juce::File& folder);
    /** [message thread] Flushes the parameter values into the "params" tree; the flag is not used here. */
    virtual void reloadParameterState (bool notifyListeners);
    /** Writes every parameter's normalised value and "uid" into the element. */
    virtual void storeParameters (juce::XmlElement& element);
    /** Sets every parameter from the element; a missing or non-finite attribute keeps the parameter's value,
        others are limited to 0..1. A non-empty "uid" becomes the current preset uid. */
    virtual void loadParameters (const juce::XmlElement& element);
    /** True when every parameter has an approximately equal attribute in the element. */
    virtual bool parametersMatch (const juce::XmlElement& element);
    virtual juce::XmlElement* getCurrentPresetXml() { return &currentPresetXml; }
    /** Bits: 1 input analyser, 2 output analyser, then spectrum, peak hold, RMS and peak level. */
    virtual int getAnalyserFlags() const { return 6; }

    //==============================================================================
    // Parameter dispatch.

    /** [any thread] Marks the parameter pending and triggers the dispatch. */
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    /** [message thread] Dispatches every pending parameter in id order; puts those that no block took yet
        into the DSP first. */
    void handleAsyncUpdate() override;
    /** The dispatched parameter ids in id order; a parameter's position is its dispatch index. */
    const juce::StringArray& getDispatchIds() const noexcept { return dispatchIds; }
    /** [any thread] How far the DSP is with the parameter changes. Whether any waits for the DSP to take it,
        and a count of the takes that is odd while one is under way: a view that draws what the DSP does (not
        the parameters' values) looks at these to know when the DSP has all the changes it heard of. Read
        the first before the second: a take makes the count odd before it clears the waiting flag. */
    bool dspHasChangesWaiting() const noexcept { return anyDspPending.load (std::memory_order_acquire); }
    std::uint32_t getDspTakeCount() const noexcept { return dspTakeCount.load (std::memory_order_acquire); }

    void timerCallback() override {}

    //==============================================================================
    /** The preset folder: documents, maker, "Plugin_Presets", product; an empty path when the documents folder
        is unknown, so that nothing is ever created at the file-system root. */
    static juce::File getPresetsFolder();

    /** The saved editor size limited to the editor's limits; none when no size was saved. */
    std::optional<juce::Point<int>> getSavedEditorSize (juce::Point<int> minimum, juce::Point<int> maximum) const;

    juce::String getCurrentPresetUid() const;
    void setCurrentPresetUid (const juce::String& uid);

    //==============================================================================
    // The editor's analyser display.

    /** True when the input or else the output analyser has new results; takes their flags. */
    bool hasNewAnalyserData();
    /** The level in dB of the input or output analyser when it measures one, else -100. Takes no lock: the
        display samples it on the OpenGL thread every frame. [any thread] */
    float getAnalyserLevel (bool input) const noexcept;
    /** The chosen analyser's spectrum over the grid's frequency range and -96..+12 dB; an empty path without it. */
    void getAnalyserSpectrum (juce::Path& path, juce::Rectangle<float> area, float cornerRadius, bool input);

    //==============================================================================
    // A/B states, message thread.
    bool switchToAState();
    bool switchToBState();
    bool syncABStates();
    bool isBStateActive() const noexcept { return bStateActive; }
    bool abStatesEqual() const;
    /** Stores the current parameters into the active A/B element (the editor does so when it closes). */
    void storeActiveABState();
    void undo();
    void redo();
    bool canUndo() const;
    bool canRedo() const;
    void clearUndoHistory();

    class SwitchABStatesAction;
    class CopyABStatesAction;

    //==============================================================================
    std::function<void (const juce::XmlElement&)> stateLoadHook;
    std::function<void (juce::XmlElement&)> stateSaveHook;

    /** The user's edits of "params" and the A/B steps. The tree itself records nothing: it takes the host's
        automation in as well, so editRecorder picks out the user's edits. */
    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState params;
    UserEditRecorder editRecorder { undoManager, getParameters() };
    DummyProcessor dummyProcessor;
    juce::AudioProcessorValueTreeState otherState;

    /** Guards the A/B elements and the editor values against the host's state calls on other threads. */
    juce::CriticalSection stateLock;
    juce::XmlElement abStateA { abStateTag };
    juce::XmlElement abStateB { abStateTag };
    std::atomic<bool> bStateActive { false };
    /** Tells the editor's toolbar, a message-loop turn later, that the dispatch wrote new values into the active
        A/B element: whatever changed them (the user, the host's automation), Sync may now have something to
        copy. The undo manager's messages tell of the user's edits only. */
    juce::ChangeBroadcaster activeABElementChanges;

    std::atomic<int> savedEditorWidth { -1 };
    std::atomic<int> savedEditorHeight { -1 };
    static constexpr float defaultCtrlPanelX = 0.5f;
    static constexpr float defaultCtrlPanelY = 0.0f;
    std::atomic<float> ctrlPanelX { defaultCtrlPanelX };
    std::atomic<float> ctrlPanelY { defaultCtrlPanelY };
    std::atomic<bool> ctrlPanelCollapsed { false };

    const juce::Array<float> analyserGridFrequencies { 20.0f, 40.0f, 80.0f, 160.0f, 320.0f, 640.0f,
                                                       1250.0f, 2500.0f, 5000.0f, 10000.0f, 20000.0f };

    LevelMeasurer::Ptr inputMeasurer;
    LevelMeasurer::Ptr outputMeasurer;

    /** Written by prepareToPlay on the host's thread, read by the message thread when analysers are made. */
    std::atomic<double> sampleRate { 44100.0 };
    std::atomic<int> blockSize { 1024 };
    /** The block's input channels after the input gain; channels without input are silent. Sized by
        prepareToPlay; blocks longer than prepared are processed in pieces. */
    juce::AudioBuffer<float> dryBuffer;

    /** Either may be null. The audio thread feeds them under analyserLock, taken by try-lock (a busy lock
        drops that block for the analysers); they are replaced under the lock and stopped outside it. */
    std::unique_ptr<FftAnalyser<float>> inputAnalyser;
    std::unique_ptr<FftAnalyser<float>> outputAnalyser;
    juce::CriticalSection analyserLock;
    /** The analysers' levels as getAnalyserLevel gives them (input, output), written under analyserLock: by
        the audio thread after each block it feeds, and when the analysers are prepared or deleted. */
    std::array<std::atomic<float>, 2> analyserLevelsDb { -100.0f, -100.0f };

    /** 1: the product's processing is heard, 0: the dry signal. Audio thread only. */
    juce::SmoothedValue<float> bypassGain;

    juce::CriticalSection frameworkLock;
    std::function<void (juce::AudioBuffer<float>&)> preProcessHook;
    std::function<void (double, int)> prepareHook;

    std::map<juce::String, ParameterSmoother> parameterSmoothers;

    const juce::String productTitle;
    juce::XmlElement currentPresetXml;

    /** True while a block that came through processBlockBypassed runs. Audio thread only. */
    bool hostBypassed = false;

private:
    /** Whether posted calls may reach the processor; shared with them, so that it outlives the processor.
        A posted call runs under the lock, and the processor is marked gone under it. */
    struct Liveness
    {
        juce::CriticalSection lock;
        std::atomic<bool> isLive { false };
        PluginProcessor* processor = nullptr;
        std::atomic<bool> dispatchMarked { false }; // a change made off the message thread waits for the shared tick
    };
    /** The message-thread tick that dispatches the changes made on other threads, shared by every live
        processor of the process. */
    class DispatchTick;
    /** Joins and leaves that tick. [any thread, never the audio thread] */
    void startDispatchTick();
    void stopDispatchTick();
    const std::shared_ptr<Liveness> liveness = std::make_shared<Liveness>();
    juce::File presetsFolderToFill; // a new preset folder to fill once the processor is live
    std::atomic<bool> undoClearPending { false };

public:
protected:
    /** Closes the active editor and stops every posted call (the dispatch too) from reaching the processor.
        A product's destructor calls it first, so that no view or dispatch outlives the product's members;
        the base calls it again. [any thread] */
    void shutDownFramework();

    /** Lets posted calls reach the processor and posts the work its construction left: the dispatch of the
        parameters, the factory presets. A processor built on the message thread is live from the end of the
        base's construction; one built on another thread only once its product calls this, last in its own
        constructor. [any thread] */
    void finishConstruction();

    /** Runs work on the message thread later, unless the processor is not live by then; the processor's
        destruction waits for work that is running, never for the message thread. [any thread] */
    void postToMessageThread (std::function<void()> work);

    /** [audio thread] Feeds the input analyser with every channel of the first block and the output analyser
        with every channel of the second, each when present; skipped while the analysers are being replaced. */
    void pushToAnalysers (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output) noexcept;
    /** [under analyserLock] Hands the analysers' current levels to getAnalyserLevel. */
    void publishAnalyserLevels() noexcept;

    //==============================================================================
    // The block frame. processBlock flushes denormals, clears the output channels that have no input and
    // hands the block on in pieces of at most the prepared size; a piece runs through the steps below, which
    // the default processPiece and a product's own use in the same order.

    /** [audio thread] One piece of at most getPieceCapacity() samples. The default is the framework's frame
        around processAudio; a product with its own processing overrides it with the same steps. */
    virtual void processPiece (juce::AudioBuffer<float>& piece, juce::MidiBuffer& midi);

    /** Samples per piece, the prepared maximum block size; 0 before the first prepare, when blocks pass
        unchanged rather than allocate on the audio thread. */
    int getPieceCapacity() const noexcept { return pieceCapacity; }

    /** [while no block runs] takePendingParameters under dspDispatchLock (a prepare's starting point). */
    void applyPendingParameters() noexcept;
    /** At the start of a block: every parameter changed since the last block gets its new smoothing target
        and reaches the DSP, in id order, so that a change made before the block is heard in it whether or not
        the message thread ran in between. The caller holds dspDispatchLock. */
    void takePendingParameters() noexcept;

    /** [audio thread] preProcessHook, when set, under frameworkLock. */
    void runPreProcessHook (juce::AudioBuffer<float>& buffer);

    /** [audio thread] The smoothed "in_level" gain over the buffer's channels. */
    void applyInputGain (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;

    /** [audio thread] Per-sample "in_level" gains for one piece while it ramps, with the gain every sample has
        otherwise: null when constant. Advances the ramp once per sample, as applyInputGain does. */
    const float* takeInputGains (int numSamples, float& constantGain) noexcept;

    /** [audio thread] dryBuffer as numChannels channels of numSamples: the source's first numSourceChannels
        channels, the others silent. */
    void keepDryCopy (const juce::AudioBuffer<float>& source, int numSourceChannels, int numChannels, int numSamples) noexcept;

    /** [audio thread] Sets the soft-bypass target from "bypass"; true while the processing is heard, that is
        unless the gain rests at 0 (a rise is heard from its first block). */
    bool updateBypassTarget() noexcept;

    /** [audio thread] While the soft bypass ramps, crossfades each sample of the first numChannels channels from
        dryBuffer; while it rests at 0 and dryWhenResting is set, those channels become the dry copy. */
    void crossfadeWithDry (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, bool dryWhenResting) noexcept;

    /** [audio thread] The last steps of a piece: the smoothed "out_level" gain on the output, then the level
        measurers and analysers with dryBuffer as input and the output. */
    void finishPiece (juce::AudioBuffer<float>& output, int numSamples) noexcept;

    std::atomic<float>* bypassValue = nullptr;
    ParameterSmoother* inLevelSmoother = nullptr;
    ParameterSmoother* outLevelSmoother = nullptr;

    juce::XmlElement& getActiveABElement() noexcept { return bStateActive ? abStateB : abStateA; }
    juce::XmlElement& getInactiveABElement() noexcept { return bStateActive ? abStateA : abStateB; }

private:
    void performUndoable (const char* transactionName, juce::UndoableAction* action);

    juce::SpinLock presetUidLock;
    juce::String currentPresetUid;
    int lastMismatchingParameter = -1; // parametersMatch's first look: [message thread]

    /** The entries of parameterSmoothers in id order, with what the audio thread needs to dispatch them. */
    struct DispatchEntry
    {
        ParameterSmoother* smoother;
        std::atomic<float>* rawValue;
        bool isLevel;
    };
    std::vector<DispatchEntry> dispatchEntries;
    /** Held by the audio thread for a whole block, and by the message thread while it puts a change no block
        has taken into the DSP (it only tries it, and leaves the change to the blocks while one runs): the DSP
        never changes part-way through a block. A prepare takes it too. */
    juce::SpinLock dspDispatchLock;
    /** Set after any entry's dspPending: a block without changes looks at this flag alone, not at every
        parameter's smoother, each on a cache line of its own. */
    std::atomic<bool> anyDspPending { false };
    /** Counts takePendingParameters' takes: raised once before one clears anyDspPending and once after it
        has put the changes in. */
    std::atomic<std::uint32_t> dspTakeCount { 0 };
    juce::StringArray dispatchIds;
    float computeTarget (const DispatchEntry& entry) const noexcept;

    int dryCapacityChannels = 0;
    int pieceCapacity = 0;
    juce::AudioBuffer<float> blockPiece;
    juce::AudioBuffer<float> inputGains;
    juce::MidiBuffer emptyMidi;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};
} // namespace cmn

/** The product's buses; the framework processor is built on them. Every executable that builds a processor
    supplies exactly one definition: the product, or a test's small product. */
cmn::PluginProcessor::BusesProperties createProductBuses();
