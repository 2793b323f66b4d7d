/*
 * Connects the audio device to the processor and carries device set-up, mute switch and processor
 * state to and from the settings. A device block passes through the size enforcer, which cuts it
 * into pieces, then the holder's own callback, which may replace the input by silence, and then
 * the player, which runs the processor. The mute switch is a Value for the user interface, copied
 * into an atomic for the audio thread. Construction creates the processor first, since its channel
 * counts decide which device is opened, and starts playing last; destruction detaches the
 * processor before the callbacks are removed.
 */
#include "StndlPluginHolder.h"

#include "AudioDeviceFallback.h"
#include "StndlSettingsFile.h"

#include <framework/editor/FullClientDialog.h>
#include <framework/editor/PluginLookAndFeel.h>

namespace cmn
{
namespace
{
constexpr int settingsWidth = 500;
// A first height for the layout only; createSettingsComponent then replaces it by the height the
// selector settles on.
constexpr int settingsHeight = 550;
constexpr int selectorItemHeight = 24;
constexpr int statusRows = 2; // the status line wraps onto a second row: it names the device and the reason
} // namespace

//==============================================================================
StndlPluginHolder::CallbackMaxSizeEnforcer::CallbackMaxSizeEnforcer (juce::AudioIODeviceCallback& innerToUse)
    : inner (innerToUse)
{
}

void StndlPluginHolder::CallbackMaxSizeEnforcer::prepare (int maximumBlockSize, int numInputs, int numOutputs)
{
    // A device announcing no size would otherwise cut blocks into pieces of 0 and never finish one.
    maximumSize = maximumBlockSize > 0 ? maximumBlockSize : fallbackChunk;
    // The audio callback relies on these slots being there already. A negative count becomes 0, as
    // a cast to size_t would make it huge.
    storedInputs.assign ((size_t) juce::jmax (0, numInputs), nullptr);
    storedOutputs.assign ((size_t) juce::jmax (0, numOutputs), nullptr);
}

void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // The limit and the slots are set before the inner callback hears of the start.
    prepare (device->getCurrentBufferSizeSamples(),
             device->getActiveInputChannels().countNumberOfSetBits(),
             device->getActiveOutputChannels().countNumberOfSetBits());
    inner.audioDeviceAboutToStart (device);
}

// [audio thread] rewrites only pointers: nothing is allocated per block
void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceIOCallbackWithContext (
    const float* const* inputChannelData, int numInputChannels, float* const* outputChannelData, int numOutputChannels,
    int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    // Channels beyond the prepared slots are not handed on, as storing their pointers would run
    // past the arrays.
    const auto numIns = juce::jmin (numInputChannels, (int) storedInputs.size());
    const auto numOuts = juce::jmin (numOutputChannels, (int) storedOutputs.size());
    // maximumSize is 0 until prepare has run; a limit of 0 would leave pos where it is and the
    // loop would not end.
    const auto chunkLimit = maximumSize > 0 ? maximumSize : fallbackChunk;

    for (int pos = 0; pos < numSamples;)
    {
        // With a limit of 512, a block of 1200 goes out as 512, 512 and 176 samples, at offsets 0,
        // 512 and 1024.
        const auto chunk = juce::jmin (chunkLimit, numSamples - pos);

        // A null channel stays null; adding pos to it would make it look like a usable pointer.
        for (int ch = 0; ch < numIns; ++ch)
            storedInputs[(size_t) ch] = inputChannelData[ch] != nullptr ? inputChannelData[ch] + pos : nullptr;
        for (int ch = 0; ch < numOuts; ++ch)
            storedOutputs[(size_t) ch] = outputChannelData[ch] != nullptr ? outputChannelData[ch] + pos : nullptr;

        inner.audioDeviceIOCallbackWithContext (storedInputs.data(), numIns, storedOutputs.data(), numOuts, chunk, context);
        pos += chunk;
    }
}

void StndlPluginHolder::CallbackMaxSizeEnforcer::audioDeviceStopped()
{
    inner.audioDeviceStopped();
}

//==============================================================================
StndlPluginHolder::StndlPluginHolder (juce::PropertySet* settingsToUse, bool takeOwnershipOfSettings,
                                      const juce::String& preferredDefaultDeviceName,
                                      const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                      const juce::Array<ChannelConfig>& channels)
    : settings (settingsToUse),
      ownsSettings (takeOwnershipOfSettings),
      channelConfiguration (channels)
{
    // The callback base is private, so the conversion has to happen inside this class; make_unique
    // could not do it from *this.
    juce::AudioIODeviceCallback& self = *this;
    maxSizeEnforcer = std::make_unique<CallbackMaxSizeEnforcer> (self);
    if (preferredSetupOptions != nullptr)
        options = std::make_unique<juce::AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

    // Muted is the starting point; with settings present, setupAudioDevices replaces it by the
    // stored switch.
    shouldMuteInput.addListener (this);
    shouldMuteInput = true;

    // init needs the processor: without one both channel counts are 0 and no input would be asked
    // for.
    createPlugin();
    init (getNumInputChannels() > 0, preferredDefaultDeviceName);
}

StndlPluginHolder::~StndlPluginHolder()
{
    // The processor's state is not saved here and cannot be saved after this line; savePluginState
    // has to run earlier.
    deletePlugin();
    // Needs the settings object, so it comes before the delete below.
    saveAudioDeviceState();
    // Members are destroyed in reverse order, the player before the device manager, so the manager
    // must let go of both callbacks first.
    deviceManager.removeMidiInputDeviceCallback ({}, &player);
    deviceManager.removeAudioCallback (maxSizeEnforcer.get());
    shouldMuteInput.removeListener (this);
    if (ownsSettings)
        delete settings;
}

void StndlPluginHolder::createPlugin()
{
    // The AudioProcessor constructor reads this type, so it is set around the creation and put
    // back, or a processor created later would count as standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    std::unique_ptr<juce::AudioProcessor> created (createPluginFilter());
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    processor = std::move (created);
    // Leaves just the main buses active, the ones the channel counts below are taken from.
    processor->disableNonMainBuses();
    // Provisional values; the player passes on the device's own rate and block size when it
    // prepares the processor.
    processor->setRateAndBufferSizeDetails (44100.0, 512);

    // An effect with 2 inputs and 2 outputs can feed back from speaker to microphone; an
    // instrument with 0 inputs cannot, and gets no mute row in the settings.
    processorHasPotentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
}

void StndlPluginHolder::deletePlugin()
{
    // The player holds a plain pointer to the processor, so it is cleared before the processor
    // goes.
    stopPlaying();
    processor = nullptr;
}

int StndlPluginHolder::getNumInputChannels() const
{
    if (processor == nullptr)
        return 0;
    // The first channel configuration, if there is one, overrides the main bus; a negative count
    // such as -1 is read as 0.
    return channelConfiguration.isEmpty() ? processor->getMainBusNumInputChannels()
                                          : juce::jmax (0, (int) channelConfiguration[0].numIns);
}

int StndlPluginHolder::getNumOutputChannels() const
{
    if (processor == nullptr)
        return 0;
    return channelConfiguration.isEmpty() ? processor->getMainBusNumOutputChannels()
                                          : juce::jmax (0, (int) channelConfiguration[0].numOuts);
}

void StndlPluginHolder::init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    // The device may already be running after this step, but the player has no processor yet, so
    // the saved state is in place before the first block is processed.
    setupAudioDevices (enableAudioInput, preferredDefaultDeviceName);
    reloadPluginState();
    startPlaying();
}

void StndlPluginHolder::setupAudioDevices (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
{
    std::unique_ptr<juce::XmlElement> savedState;
    if (settings != nullptr)
    {
        savedState = StndlSettingsFile::readXmlValue (*settings, audioSetupKey);
        shouldMuteInput = StndlSettingsFile::readMuteSwitch (*settings, shouldMuteInputKey);
    }

    auto numIns = getNumInputChannels();
    auto numOuts = getNumOutputChannels();
    // A MIDI effect without audio channels still needs the device's callback to drive it, so 0 in
    // and 0 out becomes 0 in and 1 out.
    if (numIns == 0 && numOuts == 0 && processor != nullptr && processor->isMidiEffect())
        numOuts = 1;

    // The device is opened and its channels settled before the callback joins: the callback's
    // about-to-start then sees the final channel sets, and no channel change of the set-up reaches
    // a callback of ours that is running.
    const auto* usableState = savedState != nullptr && savedState->hasTagName ("DEVICESETUP") ? savedState.get() : nullptr;
    // A saved element with another tag than DEVICESETUP is treated like no saved state, and a
    // disabled input asks for 0 channels.
    const auto opened = AudioDeviceFallback::open (deviceManager, enableAudioInput ? numIns : 0, numOuts, usableState,
                                                   preferredDefaultDeviceName, options.get());
    // Without any device the program still runs, with audio off; the audio settings say why.
    audioDeviceError = opened.error;
    // The note is kept with the name of the device it describes, so getAudioDeviceStatus can drop
    // it once another device is in use.
    fallbackNote = opened.fallbackNote;
    if (auto* device = deviceManager.getCurrentAudioDevice())
        fallbackDeviceName = fallbackNote.isNotEmpty() ? device->getName() : juce::String();

    // The enforcer is registered, not the holder itself, so that blocks arrive already cut to
    // size. MIDI goes straight to the player.
    deviceManager.addAudioCallback (maxSizeEnforcer.get());
    deviceManager.addMidiInputDeviceCallback ({}, &player);
}

juce::String StndlPluginHolder::getAudioDeviceStatus()
{
    if (auto* device = deviceManager.getCurrentAudioDevice())
        return fallbackNote.isNotEmpty() && device->getName() == fallbackDeviceName ? fallbackNote : juce::String();

    auto text = juce::String ("No audio device is open: audio is off until one is chosen below.");
    // The reason found now is preferred; audioDeviceError dates from the set-up and serves when
    // there is no newer one.
    const auto reasons = AudioDeviceFallback::describeMissingDevices (deviceManager);
    if (reasons.isNotEmpty())
        text << " (" << reasons << ")";
    else if (audioDeviceError.isNotEmpty())
        text << " (" << audioDeviceError << ")";
    return text;
}

void StndlPluginHolder::startPlaying()
{
    player.setProcessor (processor.get());
}

void StndlPluginHolder::stopPlaying()
{
    player.setProcessor (nullptr);
}

void StndlPluginHolder::savePluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock data;
    processor->getStateInformation (data);
    // The settings store text, so the binary state is written as base64.
    settings->setValue (filterStateKey, data.toBase64Encoding());
}

void StndlPluginHolder::reloadPluginState()
{
    if (settings == nullptr || processor == nullptr)
        return;

    juce::MemoryBlock data;
    // A missing, undecodable or empty entry leaves the processor in the state it was created with.
    if (StndlSettingsFile::decodeBase64Block (settings->getValue (filterStateKey), data) && data.getSize() > 0)
        processor->setStateInformation (data.getData(), (int) data.getSize());
}

void StndlPluginHolder::saveAudioDeviceState()
{
    if (settings == nullptr)
        return;

    // Without a state from the manager the old entry is removed, or the next start would go back
    // to a set-up that no longer applies.
    if (auto xml = deviceManager.createStateXml())
        settings->setValue (audioSetupKey, xml.get());
    else
        settings->removeValue (audioSetupKey);

    settings->setValue (shouldMuteInputKey, (bool) shouldMuteInput.getValue());
}

void StndlPluginHolder::valueChanged (juce::Value& value)
{
    // The audio thread reads this atomic, not the Value. It starts as true, so the input is silent
    // until a change to false has been delivered.
    muteInput.store ((bool) value.getValue());
}

// [audio thread]
void StndlPluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData, int numInputChannels,
                                                          float* const* outputChannelData, int numOutputChannels,
                                                          int numSamples, const juce::AudioIODeviceCallbackContext& context)
{
    if (numSamples <= 0)
        return;

    // The silent buffer stands in only if it is long enough; the player would otherwise read past
    // its end.
    if (muteInput.load() && emptyBuffer.getNumSamples() >= numSamples)
    {
        emptyBuffer.clear();
        inputChannelData = emptyBuffer.getArrayOfReadPointers();
        // The count must not exceed the channels the silent buffer has.
        numInputChannels = juce::jmin (numInputChannels, emptyBuffer.getNumChannels());
    }
    else if (muteInput.load())
    {
        // No silent buffer for a block this long: hear nothing rather than the live input.
        inputChannelData = nullptr;
        numInputChannels = 0;
    }

    player.audioDeviceIOCallbackWithContext (inputChannelData, numInputChannels, outputChannelData, numOutputChannels,
                                             numSamples, context);
}

void StndlPluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    // Matches the enforcer's limit: a device announcing 0 gets pieces of 512 and a buffer of 512,
    // one announcing 64 also gets 512, one announcing 1024 gets 1024. Pieces from the enforcer
    // therefore fit.
    const auto bufferSize = juce::jmax (device->getCurrentBufferSizeSamples(), CallbackMaxSizeEnforcer::fallbackChunk);
    emptyBuffer.setSize (device->getActiveInputChannels().countNumberOfSetBits(), bufferSize);
    emptyBuffer.clear();

    player.audioDeviceAboutToStart (device);
    player.setMidiOutput (deviceManager.getDefaultMidiOutput());
}

void StndlPluginHolder::audioDeviceStopped()
{
    // The MIDI output is taken away before the player stops, the reverse of the start.
    player.setMidiOutput (nullptr);
    player.audioDeviceStopped();
    emptyBuffer.setSize (0, 0);
}

//==============================================================================
std::unique_ptr<StndlPluginHolder::SettingsComponent> StndlPluginHolder::createSettingsComponent()
{
    int maxNumInputs = 0, maxNumOutputs = 0;
    if (! channelConfiguration.isEmpty())
    {
        maxNumInputs = juce::jmax (0, (int) channelConfiguration[0].numIns);
        maxNumOutputs = juce::jmax (0, (int) channelConfiguration[0].numOuts);
    }
    if (processor != nullptr)
    {
        // The bus's default layout wins over the channel configuration: 1 configured input and a
        // stereo bus give 2. Without such a bus the earlier value stays.
        if (auto* bus = processor->getBus (true, 0))
            maxNumInputs = juce::jmax (0, bus->getDefaultLayout().size());
        if (auto* bus = processor->getBus (false, 0))
            maxNumOutputs = juce::jmax (0, bus->getDefaultLayout().size());
    }

    auto content = std::make_unique<SettingsComponent> (*this, deviceManager, maxNumInputs, maxNumOutputs);
    // This first size runs resized(), in which the selector sets its own height; the next line
    // reads that height.
    content->setSize (settingsWidth, settingsHeight);
    content->setSize (settingsWidth, content->deviceSelector.getHeight() + content->getFeedbackRowHeight());
    return content;
}

void StndlPluginHolder::showAudioSettingsDialog (juce::Component* parent)
{
    if (parent == nullptr)
        return;
    FullClientDialog::show (parent, "Audio setup", createSettingsComponent(), true, true, 0.25f);
}

//==============================================================================
StndlPluginHolder::SettingsComponent::SettingsComponent (StndlPluginHolder& holder, juce::AudioDeviceManager& deviceManagerToUse,
                                                         int maxAudioInputChannels, int maxAudioOutputChannels)
    : deviceSelector (deviceManagerToUse, 0, maxAudioInputChannels, 0, maxAudioOutputChannels,
                      false, holder.processor != nullptr && holder.processor->producesMidi(), true, false),
      shouldMuteLabel ("feedback_mute", "Feedback Loop:"),
      shouldMuteButton ("Mute audio input"),
      owner (holder),
      manager (deviceManagerToUse)
{
    // paint() fills the whole area, as an opaque component has to.
    setOpaque (true);
    noDeviceLabel.setColour (juce::Label::textColourId, PluginLookAndFeel::getInstance()->warningColour);
    noDeviceLabel.setJustificationType (juce::Justification::centredLeft);
    noDeviceLabel.setMinimumHorizontalScale (1.0f);
    // Added hidden; updateNoDeviceMessage decides whether it shows.
    addChildComponent (noDeviceLabel);
    updateNoDeviceMessage();
    manager.addChangeListener (this);
    deviceSelector.setItemHeight (selectorItemHeight);

    shouldMuteButton.setClickingTogglesState (true);
    // The button shares the holder's Value, so a click reaches valueChanged and the audio thread,
    // and a change made elsewhere moves the button.
    shouldMuteButton.getToggleStateValue().referTo (owner.shouldMuteInput);

    addAndMakeVisible (deviceSelector);
    if (owner.processorHasPotentialFeedbackLoop)
    {
        addAndMakeVisible (shouldMuteButton);
        addAndMakeVisible (shouldMuteLabel);
        // The attached label follows the button on its left, in the space resized() leaves there.
        shouldMuteLabel.attachToComponent (&shouldMuteButton, true);
    }

    // The component may be deleted before the message arrives; the safe pointer is then null.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<SettingsComponent> (this)] {
        if (safe != nullptr)
            safe->resized();
    });
}

StndlPluginHolder::SettingsComponent::~SettingsComponent()
{
    manager.removeChangeListener (this);
}

void StndlPluginHolder::SettingsComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The message has a fixed number of rows, so the height changes when it appears or disappears,
    // not when its text does.
    const bool wasShown = noDeviceLabel.isVisible();
    updateNoDeviceMessage();
    if (wasShown != noDeviceLabel.isVisible())
        setToRecommendedSize();
}

void StndlPluginHolder::SettingsComponent::updateNoDeviceMessage()
{
    const auto text = owner.getAudioDeviceStatus();
    noDeviceLabel.setText (text, juce::dontSendNotification);
    // The tooltip carries the full text in case the rows cut it off.
    noDeviceLabel.setTooltip (text);
    noDeviceLabel.setVisible (text.isNotEmpty());
}

int StndlPluginHolder::SettingsComponent::getFeedbackRowHeight() const
{
    const auto h = deviceSelector.getItemHeight();
    // With items 24 high the feedback row takes 24 + 12 = 36 and the message 2 x 24 = 48: 84 for
    // both, 0 for neither. resized() must remove the same amounts.
    return (owner.processorHasPotentialFeedbackLoop ? h + h / 2 : 0) + (noDeviceLabel.isVisible() ? statusRows * h : 0);
}

void StndlPluginHolder::SettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->backgroundColour);
}

void StndlPluginHolder::SettingsComponent::resized()
{
    // Setting the selector's bounds below calls childBoundsChanged, which would resize this
    // component in the middle of its own layout.
    const juce::ScopedValueSetter<bool> resizing (isResizing, true);
    auto r = getLocalBounds();

    if (noDeviceLabel.isVisible())
        noDeviceLabel.setBounds (r.removeFromTop (juce::jmin (statusRows * deviceSelector.getItemHeight(), r.getHeight())));

    if (owner.processorHasPotentialFeedbackLoop)
    {
        const auto h = deviceSelector.getItemHeight();
        // At a width of 500 and a row height of 24 the button starts at x 175, is 300 wide and
        // lies 12 below the row's top, ending at the 36 removed next.
        shouldMuteButton.setBounds ((int) (getWidth() * 0.35), r.getY() + h / 2, (int) (getWidth() * 0.6), h);
        r.removeFromTop (juce::jmin (h, r.getHeight()));
        r.removeFromTop (juce::jmin (h / 2, r.getHeight()));
    }

    deviceSelector.setBounds (r);
}

void StndlPluginHolder::SettingsComponent::childBoundsChanged (juce::Component* child)
{
    // Reacts when the selector changes its own height, for example as its controls change with the
    // device, and ignores the changes resized() makes.
    if (! isResizing && child == &deviceSelector)
        setToRecommendedSize();
}

void StndlPluginHolder::SettingsComponent::setToRecommendedSize()
{
    setSize (getWidth(), deviceSelector.getHeight() + getFeedbackRowHeight());
}
} // namespace cmn
