#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "StndlAudioDeviceManager.h"

#include <atomic>
#include <memory>
#include <vector>

namespace cmn
{
/** Runs the product processor on an audio device for the standalone program: creates it as a standalone
    instance, opens the saved device, restores the saved state, replaces the input by silence while the
    feedback-loop mute is on, and keeps device setup, mute switch and state in the settings file. */
class StndlPluginHolder : private juce::AudioIODeviceCallback,
                          private juce::Value::Listener
{
public:
    struct ChannelConfig
    {
        short numIns = 0, numOuts = 0;
    };

    /** Hands the device's blocks on in pieces no longer than the buffer size announced at start. */
    class CallbackMaxSizeEnforcer : public juce::AudioIODeviceCallback
    {
    public:
        /** Used when a device announces no buffer size of its own. */
        static constexpr int fallbackChunk = 512;

        explicit CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& inner);

        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                               float* const* outputChannelData, int numOutputChannels,
                                               int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped() override;

        /** Sizes the pointer arrays as the device start does; for tests with a fake device. */
        void prepare (int maximumBlockSize, int numInputs, int numOutputs);
        int getMaximumSize() const noexcept { return maximumSize; }

    private:
        juce::AudioIODeviceCallback& inner;
        int maximumSize = 0;
        std::vector<const float*> storedInputs;
        std::vector<float*> storedOutputs;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CallbackMaxSizeEnforcer)
    };

    /** The "Audio setup" dialog's content: the device selector and the feedback-loop mute toggle. */
    class SettingsComponent : public juce::Component,
                              private juce::ChangeListener
    {
    public:
        SettingsComponent (StndlPluginHolder& holder, juce::AudioDeviceManager& deviceManager,
                           int maxAudioInputChannels, int maxAudioOutputChannels);
        ~SettingsComponent() override;

        void paint (juce::Graphics& g) override;
        void resized() override;
        void childBoundsChanged (juce::Component* child) override;
        void setToRecommendedSize();
        /** Height of the rows above the selector: the no-device message and the feedback row, when shown. */
        int getFeedbackRowHeight() const;

        /** Shown while no audio device is open (audio is off, and why) or while a fallback device plays. */
        juce::Label noDeviceLabel;
        juce::AudioDeviceSelectorComponent deviceSelector;
        juce::Label shouldMuteLabel;
        juce::ToggleButton shouldMuteButton;

    private:
        void changeListenerCallback (juce::ChangeBroadcaster*) override;
        void updateNoDeviceMessage();

        StndlPluginHolder& owner;
        juce::AudioDeviceManager& manager;
        bool isResizing = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
    };

    /** The settings are not owned unless said so; a null settings pointer stores and restores nothing. */
    StndlPluginHolder (juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings = false,
                       const juce::String& preferredDefaultDeviceName = {},
                       const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                       const juce::Array<ChannelConfig>& channels = {});
    ~StndlPluginHolder() override;

    void createPlugin();
    void deletePlugin();
    void startPlaying();
    void stopPlaying();

    void savePluginState();
    void reloadPluginState();
    void saveAudioDeviceState();

    /** Builds the "Audio setup" dialog over the parent and returns at once. */
    void showAudioSettingsDialog (juce::Component* parent);
    /** The content of the audio settings dialog, sized as it is shown (500 wide, selector + feedback row). */
    std::unique_ptr<SettingsComponent> createSettingsComponent();

    int getNumInputChannels() const;
    int getNumOutputChannels() const;

    juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    juce::AudioIODeviceCallback& getDeviceCallback() noexcept { return *maxSizeEnforcer; }
    bool isInputMuted() const noexcept { return muteInput.load(); }
    /** Why the last attempt to open a device failed; empty when it succeeded. */
    const juce::String& getAudioDeviceError() const noexcept { return audioDeviceError; }
    /** The audio settings' status line: without a device, that audio is off and why; while another
        device than the saved one plays, which one and why; otherwise empty. */
    juce::String getAudioDeviceStatus();

    juce::Value shouldMuteInput;
    bool processorHasPotentialFeedbackLoop = true;

    static constexpr const char* audioSetupKey = "audioSetup";
    static constexpr const char* shouldMuteInputKey = "shouldMuteInput";
    static constexpr const char* filterStateKey = "filterState";

private:
    void audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                           float* const* outputChannelData, int numOutputChannels,
                                           int numSamples, const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void valueChanged (juce::Value& value) override;

    void init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);
    void setupAudioDevices (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);

    std::unique_ptr<CallbackMaxSizeEnforcer> maxSizeEnforcer;
    juce::PropertySet* settings = nullptr;
    bool ownsSettings = false;
    std::unique_ptr<juce::AudioProcessor> processor;
    StndlAudioDeviceManager deviceManager;
    juce::AudioProcessorPlayer player;
    juce::Array<ChannelConfig> channelConfiguration;
    std::atomic<bool> muteInput { true };
    juce::AudioBuffer<float> emptyBuffer;
    std::unique_ptr<juce::AudioDeviceManager::AudioDeviceSetup> options;
    juce::String audioDeviceError;
    juce::String fallbackNote, fallbackDeviceName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StndlPluginHolder)
};
} // namespace cmn
