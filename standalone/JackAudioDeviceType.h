#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace cmn
{
/** The standalone program's JACK device type. It names devices and channels as JUCE's own JACK type
    does (type "JACK"; a device is a JACK client, its channels that client's ports; our ports are
    "in_<n>" and "out_<n>"), so a saved device setup opens the same device, and it keeps JACK's
    process thread away from everything the message thread changes: that thread reads only the
    callback and the active ports, which it takes by try-lock and never waits for.

    A device's active channels are its ports that are connected; when connections change (by any
    JACK client), the running callback is stopped, the new channel sets are handed over and the
    callback is started again, on the message thread. When the server shuts down, the callback is
    told (audioDeviceError), stopped, and the device list is scanned again. */
class JackAudioDeviceType : public juce::AudioIODeviceType
{
public:
    JackAudioDeviceType();
    ~JackAudioDeviceType() override;

    void scanForDevices() override;
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

    static constexpr const char* typeName = "JACK";

private:
    void devicesChanged (bool scanAgain);

    juce::StringArray inputNames, outputNames;
    bool hasScanned = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (JackAudioDeviceType)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackAudioDeviceType)
};
} // namespace cmn
