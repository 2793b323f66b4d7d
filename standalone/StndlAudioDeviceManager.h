#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace cmn
{
/** The standalone program's device manager: JUCE's device types, with the program's own JACK type in
    the place of JUCE's (same type and device names, so saved setups open the same device). */
class StndlAudioDeviceManager : public juce::AudioDeviceManager
{
public:
    StndlAudioDeviceManager() = default;

protected:
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types) override;
};
} // namespace cmn
