#include "JackAudioDeviceType.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace cmn
{
namespace
{
/** The names of the ports JACK lists for the flags (JackPortIsInput or JackPortIsOutput). */
class PortNames
{
public:
    PortNames (jack_client_t* client, unsigned long flags)
        : ports (client != nullptr ? jack_get_ports (client, nullptr, nullptr, flags) : nullptr)
    {
    }

    ~PortNames()
    {
        if (ports != nullptr)
            jack_free (ports);
    }

    /** Calls fn (full port name, client part, port part) for each port. */
    template <typename Fn>
    void forEach (Fn&& fn) const
    {
        for (auto** port = ports; port != nullptr && *port != nullptr; ++port)
        {
            const auto name = juce::String (juce::CharPointer_UTF8 (*port));
            fn (*port, name.upToFirstOccurrenceOf (":", false, false), name.fromFirstOccurrenceOf (":", false, false));
        }
    }

private:
    const char** ports;

    JUCE_DECLARE_NON_COPYABLE (PortNames)
};

/** The channels of a device are the ports of its JACK client: an input device's are the client's
    output ports, an output device's its input ports. */
juce::StringArray channelNamesOf (jack_client_t* client, const juce::String& clientName, bool ofOutputDevice)
{
    juce::StringArray names;
    PortNames (client, ofOutputDevice ? JackPortIsInput : JackPortIsOutput).forEach ([&] (const char*, const juce::String& owner, const juce::String& port) {
        if (owner == clientName)
            names.add (port);
    });
    return names;
}

void ignoreJackMessage (const char*) {}

//==============================================================================
class JackAudioDevice final : public juce::AudioIODevice, private juce::AsyncUpdater
{
public:
    JackAudioDevice (const juce::String& inName, const juce::String& outName, std::function<void (bool)> devicesChangedToUse)
        : juce::AudioIODevice (outName.isEmpty() ? inName : outName, JackAudioDeviceType::typeName),
          inputName (inName),
          outputName (outName),
          devicesChanged (std::move (devicesChangedToUse))
    {
        jassert (outName.isNotEmpty() || inName.isNotEmpty());

        jack_status_t status {};
        client = jack_client_open (JUCE_JACK_CLIENT_NAME, JackNoStartServer, &status);
        if (client == nullptr)
            return;

        jack_set_error_function (ignoreJackMessage);

        const auto numIns = getInputChannelNames().size();
        for (int i = 0; i < numIns; ++i)
            inputPorts.push_back (jack_port_register (client, ("in_" + juce::String (i + 1)).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

        const auto numOuts = getOutputChannelNames().size();
        for (int i = 0; i < numOuts; ++i)
            outputPorts.push_back (jack_port_register (client, ("out_" + juce::String (i + 1)).toRawUTF8(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));

        // Everything the process thread touches is sized here, once.
        activeIns.reserve (inputPorts.size());
        activeOuts.reserve (outputPorts.size());
        silentOuts.reserve (outputPorts.size());
        silentOuts = outputPorts;
        inBuffers.resize (inputPorts.size() + 1);
        outBuffers.resize (outputPorts.size() + 1);

        // JACK takes callbacks only from an inactive client: they stay for the client's lifetime, and
        // what they may do depends on the state they find.
        jack_set_process_callback (client, processCallback, this);
        jack_set_port_connect_callback (client, portConnectCallback, this);
        jack_set_xrun_callback (client, xrunCallback, this);
        jack_on_info_shutdown (client, shutdownCallback, this);
    }

    ~JackAudioDevice() override
    {
        {
            // A JACK notification arriving from now on leaves this object alone.
            const std::lock_guard<std::mutex> lock (notificationLock);
            isBeingDeleted = true;
        }
        cancelPendingUpdate();
        close();
        // Once the server has shut down, libjack (jackd2 1.9.21) crashes in jack_client_close: a client
        // the server left is not touched again.
        if (isClientUsable())
            jack_client_close (client);
    }

    juce::StringArray getOutputChannelNames() override { return channelNamesOf (client, outputName, true); }
    juce::StringArray getInputChannelNames() override { return channelNamesOf (client, inputName, false); }

    juce::Array<double> getAvailableSampleRates() override
    {
        juce::Array<double> rates;
        if (isClientUsable())
            rates.add (jack_get_sample_rate (client));
        return rates;
    }

    juce::Array<int> getAvailableBufferSizes() override
    {
        juce::Array<int> sizes;
        if (isClientUsable())
            sizes.add ((int) jack_get_buffer_size (client));
        return sizes;
    }

    int getDefaultBufferSize() override { return getCurrentBufferSizeSamples(); }
    int getCurrentBufferSizeSamples() override { return isClientUsable() ? (int) jack_get_buffer_size (client) : 0; }
    double getCurrentSampleRate() override { return isClientUsable() ? (double) jack_get_sample_rate (client) : 0.0; }
    int getCurrentBitDepth() override { return 32; }

    // [message thread]
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels, double, int) override
    {
        close();
        lastError.clear();

        if (! isClientUsable())
        {
            lastError = "No JACK client running";
            return lastError;
        }

        xruns.store (0, std::memory_order_relaxed);
        if (jack_activate (client) != 0)
        {
            lastError = "The JACK client could not be activated";
            return lastError;
        }
        deviceIsOpen = true;

        // The chosen channels are connected to the device's ports; the ports that end up connected
        // are the active ones.
        connectChosen (inputName, false, inputChannels, inputPorts);
        connectChosen (outputName, true, outputChannels, outputPorts);
        updateActivePorts();
        return lastError;
    }

    // [message thread]
    void close() override
    {
        stop();
        if (deviceIsOpen && ! serverHasShutDown.load())
            jack_deactivate (client);
        deviceIsOpen = false;
    }

    // [message thread] the new callback is told first, then handed to the process thread
    void start (juce::AudioIODeviceCallback* newCallback) override
    {
        if (! deviceIsOpen || newCallback == callback)
            return;

        if (newCallback != nullptr)
            newCallback->audioDeviceAboutToStart (this);

        auto* const oldCallback = callback;
        {
            const std::lock_guard<std::mutex> lock (processLock);
            callback = newCallback;
        }

        if (oldCallback != nullptr)
            oldCallback->audioDeviceStopped();
    }

    void stop() override { start (nullptr); }

    bool isOpen() override { return deviceIsOpen; }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return lastError; }
    int getXRunCount() const noexcept override { return xruns.load (std::memory_order_relaxed); }

    juce::BigInteger getActiveOutputChannels() const override { return activeOutputChannels; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputChannels; }

    int getOutputLatencyInSamples() override { return latencyOf (outputPorts, JackPlaybackLatency); }
    int getInputLatencyInSamples() override { return latencyOf (inputPorts, JackCaptureLatency); }

    const juce::String inputName, outputName;

private:
    bool isClientUsable() const { return client != nullptr && ! serverHasShutDown.load(); }

    int latencyOf (const std::vector<jack_port_t*>& ports, jack_latency_callback_mode_t mode) const
    {
        jack_nframes_t latency = 0;
        if (isClientUsable())
            for (auto* port : ports)
            {
                if (port == nullptr)
                    continue;
                jack_latency_range_t range {};
                jack_port_get_latency_range (port, mode, &range);
                latency = std::max (latency, range.max);
            }
        return (int) latency;
    }

    void connectChosen (const juce::String& deviceClient, bool ofOutputDevice, const juce::BigInteger& chosen,
                        const std::vector<jack_port_t*>& ownPorts)
    {
        if (chosen.isZero())
            return;

        int index = 0;
        PortNames (client, ofOutputDevice ? JackPortIsInput : JackPortIsOutput).forEach ([&] (const char* portName, const juce::String& owner, const juce::String&) {
            if (owner != deviceClient)
                return;
            const auto channel = index++;
            if (! chosen[channel] || channel >= (int) ownPorts.size() || ownPorts[(size_t) channel] == nullptr)
                return;

            const auto* ownName = jack_port_name (ownPorts[(size_t) channel]);
            jack_connect (client, ofOutputDevice ? ownName : portName, ofOutputDevice ? portName : ownName);
        });
    }

    // [message thread] takes the connected ports as the active channels. A change stops the running
    // callback, hands the new port lists to the process thread and starts the callback again, so the
    // callback hears of the new channel counts before its first block with them.
    void updateActivePorts()
    {
        juce::BigInteger newIns, newOuts;
        for (size_t i = 0; i < inputPorts.size(); ++i)
            if (inputPorts[i] != nullptr && jack_port_connected (inputPorts[i]) > 0)
                newIns.setBit ((int) i);
        for (size_t i = 0; i < outputPorts.size(); ++i)
            if (outputPorts[i] != nullptr && jack_port_connected (outputPorts[i]) > 0)
                newOuts.setBit ((int) i);

        if (newIns == activeInputChannels && newOuts == activeOutputChannels)
            return;

        auto* const runningCallback = callback;
        stop();

        activeInputChannels = newIns;
        activeOutputChannels = newOuts;
        {
            // Capacity was reserved at construction: nothing here allocates.
            const std::lock_guard<std::mutex> lock (processLock);
            activeIns.clear();
            activeOuts.clear();
            silentOuts.clear();
            for (size_t i = 0; i < inputPorts.size(); ++i)
                if (newIns[(int) i])
                    activeIns.push_back (inputPorts[i]);
            for (size_t i = 0; i < outputPorts.size(); ++i)
                (newOuts[(int) i] ? activeOuts : silentOuts).push_back (outputPorts[i]);
        }

        if (runningCallback != nullptr)
            start (runningCallback);

        devicesChanged (false);
    }

    // [message thread] connections changed, or the server shut down
    void handleAsyncUpdate() override
    {
        if (serverHasShutDown.load())
        {
            if (! deviceIsOpen)
                return;

            lastError = "The JACK server has shut down";
            if (callback != nullptr)
                callback->audioDeviceError (lastError);
            stop();
            deviceIsOpen = false;
            devicesChanged (true);
            return;
        }

        if (deviceIsOpen)
            updateActivePorts();
    }

    // [JACK process thread] reads only the port lists and the callback, by try-lock: while the message
    // thread changes them, the block is silent instead of late.
    int process (jack_nframes_t numFrames) noexcept
    {
        std::unique_lock<std::mutex> lock (processLock, std::try_to_lock);
        if (! lock.owns_lock())
        {
            for (auto* port : outputPorts)
                silence (port, numFrames);
            return 0;
        }

        for (auto* port : silentOuts)
            silence (port, numFrames);

        const auto numIns = (int) activeIns.size();
        const auto numOuts = (int) activeOuts.size();
        for (int i = 0; i < numIns; ++i)
            inBuffers[(size_t) i] = static_cast<const float*> (jack_port_get_buffer (activeIns[(size_t) i], numFrames));
        for (int i = 0; i < numOuts; ++i)
            outBuffers[(size_t) i] = static_cast<float*> (jack_port_get_buffer (activeOuts[(size_t) i], numFrames));

        if (callback != nullptr)
        {
            if (numIns + numOuts > 0)
                callback->audioDeviceIOCallbackWithContext (inBuffers.data(), numIns, outBuffers.data(), numOuts, (int) numFrames, {});
        }
        else
        {
            for (int i = 0; i < numOuts; ++i)
                std::memset (outBuffers[(size_t) i], 0, numFrames * sizeof (float));
        }
        return 0;
    }

    static void silence (jack_port_t* port, jack_nframes_t numFrames) noexcept
    {
        if (port != nullptr)
            if (auto* data = jack_port_get_buffer (port, numFrames))
                std::memset (data, 0, numFrames * sizeof (float));
    }

    // [JACK notification thread] hands the news to the message thread; never touches the port lists.
    void notifyMessageThread()
    {
        const std::lock_guard<std::mutex> lock (notificationLock);
        if (! isBeingDeleted)
            triggerAsyncUpdate();
    }

    static int processCallback (jack_nframes_t numFrames, void* device)
    {
        return static_cast<JackAudioDevice*> (device)->process (numFrames);
    }

    static void portConnectCallback (jack_port_id_t, jack_port_id_t, int, void* device)
    {
        static_cast<JackAudioDevice*> (device)->notifyMessageThread();
    }

    static int xrunCallback (void* device)
    {
        static_cast<JackAudioDevice*> (device)->xruns.fetch_add (1, std::memory_order_relaxed);
        return 0;
    }

    static void shutdownCallback (jack_status_t, const char*, void* device)
    {
        auto* self = static_cast<JackAudioDevice*> (device);
        self->serverHasShutDown.store (true);
        self->notifyMessageThread();
    }

    jack_client_t* client = nullptr;
    std::vector<jack_port_t*> inputPorts, outputPorts; // fixed from construction on
    std::function<void (bool)> devicesChanged;

    // Message thread only.
    bool deviceIsOpen = false;
    juce::String lastError;
    juce::BigInteger activeInputChannels, activeOutputChannels;

    // Written on the message thread under processLock, read by the process thread (try-lock); the
    // message thread reads callback without the lock, as it is the only writer.
    std::mutex processLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    std::vector<jack_port_t*> activeIns, activeOuts, silentOuts;

    // The process thread's own.
    std::vector<const float*> inBuffers;
    std::vector<float*> outBuffers;

    std::atomic<bool> serverHasShutDown { false };
    std::atomic<int> xruns { 0 };
    std::mutex notificationLock;
    bool isBeingDeleted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (JackAudioDevice)
};
} // namespace

//==============================================================================
JackAudioDeviceType::JackAudioDeviceType()
    : juce::AudioIODeviceType (typeName)
{
}

JackAudioDeviceType::~JackAudioDeviceType() = default;

void JackAudioDeviceType::scanForDevices()
{
    hasScanned = true;
    inputNames.clear();
    outputNames.clear();

    jack_status_t status {};
    auto* const client = jack_client_open ("JuceJackDummy", JackNoStartServer, &status);
    if (client == nullptr)
        return;

    const juce::String ownName (JUCE_JACK_CLIENT_NAME);
    // A client with output ports is an input device; one with input ports an output device.
    PortNames (client, JackPortIsOutput).forEach ([&] (const char*, const juce::String& owner, const juce::String&) {
        if (owner != ownName)
            inputNames.addIfNotAlreadyThere (owner);
    });
    PortNames (client, JackPortIsInput).forEach ([&] (const char*, const juce::String& owner, const juce::String&) {
        if (owner != ownName)
            outputNames.addIfNotAlreadyThere (owner);
    });
    jack_client_close (client);
}

juce::StringArray JackAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    jassert (hasScanned);
    return wantInputNames ? inputNames : outputNames;
}

int JackAudioDeviceType::getDefaultDeviceIndex (bool) const
{
    jassert (hasScanned);
    return 0;
}

int JackAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    jassert (hasScanned);
    if (auto* jack = dynamic_cast<JackAudioDevice*> (device))
        return asInput ? inputNames.indexOf (jack->inputName) : outputNames.indexOf (jack->outputName);
    return -1;
}

juce::AudioIODevice* JackAudioDeviceType::createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    jassert (hasScanned);
    if (! inputNames.contains (inputDeviceName) && ! outputNames.contains (outputDeviceName))
        return nullptr;

    return new JackAudioDevice (inputDeviceName, outputDeviceName, [this] (bool scanAgain) { devicesChanged (scanAgain); });
}

// [message thread] posted, so that the device manager may delete the device that reports it
void JackAudioDeviceType::devicesChanged (bool scanAgain)
{
    juce::MessageManager::callAsync ([type = juce::WeakReference<JackAudioDeviceType> (this), scanAgain] {
        if (type == nullptr)
            return;
        if (scanAgain)
            type->scanForDevices();
        type->callDeviceChangeListeners();
    });
}
} // namespace cmn
