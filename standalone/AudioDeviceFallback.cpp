/*
 * Opens the saved audio setup first and, if no device is open afterwards, walks through the device
 * types and their devices until one opens. What counts as success is that the manager has a
 * current device, not that its error text is empty. The first error and the saved names are
 * captured before the retries, since each attempt changes the manager's state and overwrites the
 * error. A separate helper turns device types without devices into readable reasons.
 */
#include "AudioDeviceFallback.h"

namespace cmn
{
namespace
{
juce::String describeDevice (const juce::String& type, const juce::String& name)
{
    return (type.isNotEmpty() ? type : juce::String ("no type")) + ": " + (name.isNotEmpty() ? name : juce::String ("no device"));
}

/** Opens the named devices of the type (without making them the saved choice); true when one is open. */
bool tryDevice (juce::AudioDeviceManager& manager, const juce::String& typeName, const juce::String& inputName,
                const juce::String& outputName, bool wantsInput, juce::String& error)
{
    if (manager.getCurrentAudioDeviceType() != typeName)
        manager.setCurrentAudioDeviceType (typeName, false);

    // Read after the type switch, so that the names are filled into the setup of the type being
    // tried.
    auto setup = manager.getAudioDeviceSetup();
    // An empty name asks for no input device, so an output-only program does not depend on one.
    setup.inputDeviceName = wantsInput ? inputName : juce::String();
    setup.outputDeviceName = outputName;
    setup.useDefaultInputChannels = setup.useDefaultOutputChannels = true;
    error = manager.setAudioDeviceSetup (setup, false);
    return manager.getCurrentAudioDevice() != nullptr;
}

juce::String defaultDeviceName (juce::AudioIODeviceType& type, bool input)
{
    const auto names = type.getDeviceNames (input);
    // A negative default index becomes 0, and a StringArray answers an index out of range with an
    // empty string, so a type without devices yields an empty name.
    return names[juce::jmax (0, type.getDefaultDeviceIndex (input))];
}
} // namespace

AudioDeviceFallback::Result AudioDeviceFallback::open (juce::AudioDeviceManager& manager, int numIns, int numOuts,
                                                       const juce::XmlElement* savedSetup, const juce::String& preferredDeviceName,
                                                       const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetup)
{
    Result result;
    result.error = manager.initialise (numIns, numOuts, savedSetup, true, preferredDeviceName, preferredSetup);
    if (manager.getCurrentAudioDevice() != nullptr)
        return result;

    const auto savedType = manager.getCurrentAudioDeviceType();
    auto savedName = manager.getAudioDeviceSetup().outputDeviceName;
    if (savedSetup != nullptr)
    {
        // The saved XML may name one device for both directions or name the output separately; the
        // shared name is looked up first.
        savedName = savedSetup->getStringAttribute ("audioDeviceName");
        if (savedName.isEmpty())
            savedName = savedSetup->getStringAttribute ("audioOutputDeviceName");
    }
    const auto savedDevice = describeDevice (savedType, savedName);
    const auto firstError = result.error;
    const bool wantsInput = numIns > 0;

    // The saved type first, then the others in the manager's order.
    juce::Array<juce::AudioIODeviceType*> types;
    // Two passes put the saved type in front without disturbing the rest: with ALSA and JACK
    // available and JACK saved, the order is JACK, ALSA. When no type matches, the manager's order
    // stands.
    for (auto* type : manager.getAvailableDeviceTypes())
        if (type->getTypeName() == savedType)
            types.add (type);
    for (auto* type : manager.getAvailableDeviceTypes())
        if (! types.contains (type))
            types.add (type);

    // Call this only after tryDevice returned true, because it uses the current device without a
    // null check.
    auto opened = [&] (const juce::String& typeName) {
        const auto* device = manager.getCurrentAudioDevice();
        result.fallbackNote = "The saved audio device (" + savedDevice + ") could not be opened"
                              + (firstError.isNotEmpty() ? " (" + firstError + ")" : juce::String())
                              + "; using " + describeDevice (typeName, device->getName()) + " instead.";
        result.error.clear();
        return result;
    };

    for (auto* type : types)
    {
        // JUCE needs a scan before a type is asked for its device names.
        type->scanForDevices();
        const auto typeName = type->getTypeName();

        // The type's default device, then each of its devices in turn.
        if (tryDevice (manager, typeName, defaultDeviceName (*type, true), defaultDeviceName (*type, false), wantsInput, result.error))
            return opened (typeName);

        // An output is paired with the input of the same name when there is one, otherwise with
        // the type's default input.
        for (auto& name : type->getDeviceNames (false))
            if (tryDevice (manager, typeName, type->getDeviceNames (true).contains (name) ? name : defaultDeviceName (*type, true), name,
                           wantsInput, result.error))
                return opened (typeName);
    }

    // Nothing opens: the selector shows the saved type again, with no device.
    if (savedType.isNotEmpty() && manager.getCurrentAudioDeviceType() != savedType)
        manager.setCurrentAudioDeviceType (savedType, false);
    // The error from the saved setup tells the user more than that of the last device tried, which
    // stays only when the first was empty.
    if (firstError.isNotEmpty())
        result.error = firstError;
    return result;
}

juce::String AudioDeviceFallback::describeMissingDevices (juce::AudioDeviceManager& manager)
{
    juce::StringArray reasons;
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        // A type with either an input or an output is left out of the reasons.
        if (! type->getDeviceNames (false).isEmpty() || ! type->getDeviceNames (true).isEmpty())
            continue;

        const auto name = type->getTypeName();
        if (name == "JACK")
            reasons.add ("no JACK server is running");
        else if (name == "ALSA")
            reasons.add ("no ALSA sound card was found");
        else
            reasons.add ("no " + name + " device was found");
    }
    // With neither JACK nor ALSA offering a device, this gives "no JACK server is running; no ALSA
    // sound card was found", in the manager's order; it is empty when each type has a device.
    return reasons.joinIntoString ("; ");
}
} // namespace cmn
