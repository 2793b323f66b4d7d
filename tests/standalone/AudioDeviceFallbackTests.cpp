/*
 * Runs the device fallback against scripted device types, so each outcome depends on a table
 * rather than on the machine's sound hardware. A test registers types with a JUCE device manager,
 * passes a saved setup or none to the fallback, then reads back the current device, the returned
 * error and note, and the state to be written. A type creates a fresh device by name and hands it
 * the scripted outcome, which decides whether opening succeeds.
 */
#include <standalone/AudioDeviceFallback.h>

#include <gtest/gtest.h>

namespace
{
/** A device that opens or refuses to, as its type was told; it never plays. */
class ScriptedDevice : public juce::AudioIODevice
{
public:
    ScriptedDevice (const juce::String& deviceName, const juce::String& deviceType, bool canOpen)
        : juce::AudioIODevice (deviceName, deviceType), opens (canOpen) {}

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }
    // Requested channels, rate and buffer size are ignored. By JUCE's convention an empty string
    // means success, so a refusal must return text, and it leaves the device reporting itself
    // closed.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override
    {
        isDeviceOpen = opens;
        return opens ? juce::String() : juce::String ("device busy");
    }
    void close() override { isDeviceOpen = false; }
    bool isOpen() override { return isDeviceOpen; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    // The value is a bit mask: 3 is binary 11, so channels 0 and 1 are active, matching the two
    // channel names. It is the same whether or not the device is open.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    // Fixed at construction, so a device that refuses once refuses every later attempt too.
    const bool opens;
    bool isDeviceOpen = false;
};

/** A device type with a fixed list of devices, each of which opens or not. */
class ScriptedType : public juce::AudioIODeviceType
{
public:
    struct Device
    {
        juce::String name;
        bool opens;
    };

    ScriptedType (const juce::String& name, std::vector<Device> devicesToOffer, int defaultIndexToUse = 0)
        : juce::AudioIODeviceType (name), devices (std::move (devicesToOffer)), defaultIndex (defaultIndexToUse) {}

    // Nothing to scan: the list is complete from construction.
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override
    {
        juce::StringArray names;
        for (auto& d : devices)
            names.add (d.name);
        return names;
    }
    // An empty list has no default, hence -1. Otherwise the index is returned without a range
    // check, so a caller passing its own must keep it within the list.
    int getDefaultDeviceIndex (bool) const override { return devices.empty() ? -1 : defaultIndex; }
    // Matches by name, so two devices sharing a name would both get the first one's index.
    int getIndexOfDevice (juce::AudioIODevice* device, bool input) const override
    {
        return device != nullptr ? getDeviceNames (input).indexOf (device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    // The caller owns the returned device. The output name wins when both are given, and a name
    // not in the list yields null.
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String& inputName) override
    {
        const auto name = outputName.isNotEmpty() ? outputName : inputName;
        for (auto& d : devices)
            if (d.name == name)
                return new ScriptedDevice (name, getTypeName(), d.opens);
        return nullptr;
    }

private:
    std::vector<Device> devices;
    int defaultIndex;
};

// Builds the XML form in which JUCE's device manager stores its settings. Both directions get the
// same name because the scripted types report no separate inputs and outputs.
std::unique_ptr<juce::XmlElement> savedSetup (const juce::String& type, const juce::String& device)
{
    auto xml = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    xml->setAttribute ("deviceType", type);
    xml->setAttribute ("audioOutputDeviceName", device);
    xml->setAttribute ("audioInputDeviceName", device);
    return xml;
}
} // namespace

TEST (AudioDeviceFallback, ASavedSetupThatOpensNothingFallsBackToADeviceThatWorks)
{
    struct Case
    {
        const char* name;
        // In each row the first braces hold the JACK devices and the second the ALSA ones. In the
        // fourth row "system" and then "hw:0" refuse to open, which leaves "hw:1" as the one
        // device that can play.
        std::vector<ScriptedType::Device> jack, alsa;
        juce::String savedDevice, expectedType, expectedDevice;
    };
    const Case cases[] = {
        // JACK chosen while no server ran: the setup names JACK and no device.
        { "JACK without a device, now with a server", { { "system", true } }, { { "hw:0", true } }, "", "JACK", "system" },
        { "saved device opens", { { "system", true }, { "other", true } }, {}, "other", "JACK", "other" },
        { "saved type's default fails, its next device works", { { "system", false }, { "second", true } }, { { "hw:0", true } }, "",
          "JACK", "second" },
        { "no device of the saved type works", { { "system", false } }, { { "hw:0", false }, { "hw:1", true } }, "", "ALSA", "hw:1" },
        { "saved type has no devices", {}, { { "hw:0", true } }, "", "ALSA", "hw:0" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioDeviceManager manager;
        // ALSA is registered first although each setup names JACK, so a row that ends on JACK
        // shows that the saved type takes precedence over registration order.
        manager.addAudioDeviceType (std::make_unique<ScriptedType> ("ALSA", c.alsa));
        manager.addAudioDeviceType (std::make_unique<ScriptedType> ("JACK", c.jack));
        const auto saved = savedSetup ("JACK", c.savedDevice);

        const auto result = cmn::AudioDeviceFallback::open (manager, 2, 2, saved.get(), {}, nullptr);
        auto* device = manager.getCurrentAudioDevice();
        // Stops the test here, since the checks below dereference the device.
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (manager.getCurrentAudioDeviceType(), c.expectedType);
        EXPECT_EQ (device->getName(), c.expectedDevice);
        EXPECT_TRUE (result.error.isEmpty()) << result.error;

        // Holds only for the "other" row, where the saved device itself opened and there is
        // nothing to report. The remaining rows save no device name, so even "system" on JACK, the
        // saved type, must come with a note.
        if (c.savedDevice == c.expectedDevice)
        {
            EXPECT_TRUE (result.fallbackNote.isEmpty());
        }
        else
        {
            // The settings say which device plays and why.
            EXPECT_TRUE (result.fallbackNote.contains ("could not be opened")) << result.fallbackNote;
            // For the fourth row the note must contain "ALSA: hw:1".
            EXPECT_TRUE (result.fallbackNote.contains (c.expectedType + ": " + c.expectedDevice)) << result.fallbackNote;
        }

        // The user's choice stays what is written back, so it is used again when it can be.
        const auto written = manager.createStateXml();
        ASSERT_NE (written, nullptr);
        // Expected even for the rows that ended up playing through ALSA.
        EXPECT_EQ (written->getStringAttribute ("deviceType"), "JACK");
    }
}

// Covers two ways to end without a device: types that list nothing, and a listed device that
// refuses to open.
TEST (AudioDeviceFallback, WithNoDeviceItSaysWhy)
{
    juce::AudioDeviceManager manager;
    manager.addAudioDeviceType (std::make_unique<ScriptedType> ("ALSA", std::vector<ScriptedType::Device> {}));
    manager.addAudioDeviceType (std::make_unique<ScriptedType> ("JACK", std::vector<ScriptedType::Device> {}));
    const auto saved = savedSetup ("JACK", "");

    cmn::AudioDeviceFallback::open (manager, 2, 2, saved.get(), {}, nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice(), nullptr);
    // The reasons follow registration order, joined by a semicolon, with separate wording for ALSA
    // and JACK.
    EXPECT_EQ (cmn::AudioDeviceFallback::describeMissingDevices (manager), "no ALSA sound card was found; no JACK server is running");

    juce::AudioDeviceManager withBrokenDevice;
    withBrokenDevice.addAudioDeviceType (std::make_unique<ScriptedType> ("Other", std::vector<ScriptedType::Device> {}));
    withBrokenDevice.addAudioDeviceType (std::make_unique<ScriptedType> ("ALSA", std::vector<ScriptedType::Device> { { "hw:0", false } }));
    // No saved setup is passed here, so the fallback starts without a preferred type or device.
    const auto result = cmn::AudioDeviceFallback::open (withBrokenDevice, 2, 2, nullptr, {}, nullptr);
    EXPECT_EQ (withBrokenDevice.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE (result.error.isEmpty());
    // ALSA is left out because it does list "hw:0"; the description covers types with an empty
    // list, while the refused opening shows up in the result's error. A type other than ALSA or
    // JACK gets the general wording with its own name.
    EXPECT_EQ (cmn::AudioDeviceFallback::describeMissingDevices (withBrokenDevice), "no Other device was found");
}
