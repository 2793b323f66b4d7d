#include "StndlAudioDeviceManager.h"

#include "JackAudioDeviceType.h"

namespace cmn
{
void StndlAudioDeviceManager::createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::AudioDeviceManager::createAudioDeviceTypes (types);

    // JUCE's JACK device lets its process thread read, unlocked, the channel sets that the message
    // thread rewrites when the device opens and whenever a port is connected; ours hands them over. Same place in the list, so
    // the default type is chosen as before.
    for (int i = 0; i < types.size(); ++i)
        if (types[i]->getTypeName() == JackAudioDeviceType::typeName)
        {
            types.set (i, new JackAudioDeviceType(), true);
            return;
        }
    types.add (new JackAudioDeviceType());
}
} // namespace cmn
