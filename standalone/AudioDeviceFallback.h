#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace cmn
{
/** Opens the standalone program's audio device so that a saved setup which opens nothing (a device
    that is gone, or a type chosen while it had no device, such as JACK without a server) still
    leaves the program with sound when any device works, and says why when none does. */
class AudioDeviceFallback
{
public:
    struct Result
    {
        /** The device manager's error for the last attempt; empty when a device opened. */
        juce::String error;
        /** Set when another device than the saved setup's was opened: which one and why. */
        juce::String fallbackNote;
    };

    /** The saved setup (when given) as the device manager reads it; when that leaves no device
        open: the default device of the saved (or current) type, then the first device of any type
        that opens, the saved type first. The saved setup stays what the manager writes back, so a
        device that returns is used again at the next start. */
    static Result open (juce::AudioDeviceManager& manager, int numInputChannels, int numOutputChannels,
                        const juce::XmlElement* savedSetup, const juce::String& preferredDeviceName,
                        const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetup);

    /** Why no device is offered, one clause per device type without devices: "no JACK server is
        running", "no ALSA sound card was found", or "no <type> device was found". */
    static juce::String describeMissingDevices (juce::AudioDeviceManager& manager);

private:
    AudioDeviceFallback() = delete;
};
} // namespace cmn
