#include <standalone/JackAudioDeviceType.h>
#include <standalone/StndlAudioDeviceManager.h>

#include <support/MessagePump.h>

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
const juce::String ownClient (JUCE_JACK_CLIENT_NAME);
constexpr int serverBufferSize = 256;

void ignoreJackMessage (const char*) {}

/** A JACK server on the dummy back end, under a name of its own that this process's JACK clients use:
    a test never meets another test's server. */
class DummyJackServer
{
public:
    DummyJackServer()
    {
        static int serversStarted = 0;
        name = "orvix-jack-test-" + std::to_string (getpid()) + "-" + std::to_string (++serversStarted);
        setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
        setenv ("JACK_NO_AUDIO_RESERVATION", "1", 1);
        jack_set_error_function (ignoreJackMessage);
        jack_set_info_function (ignoreJackMessage);

        logFile = juce::File (juce::SystemStats::getEnvironmentVariable ("ORVIX_TEST_TMP", "/tmp")).getChildFile (name + ".log").getFullPathName().toStdString();
        std::vector<std::string> args { "jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", "48000",
                                        "-p", std::to_string (serverBufferSize), "-C", "2", "-P", "2" };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        if (posix_spawnp (&pid, "jackd", &actions, nullptr, argv.data(), environ) != 0)
            pid = 0;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~DummyJackServer()
    {
        stop();
        std::remove (logFile.c_str());
    }

    /** Waits until a client can connect; false when the server ended or never answered. */
    bool waitUntilRunning()
    {
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (20);
        while (pid != 0 && std::chrono::steady_clock::now() < giveUpAt)
        {
            if (waitpid (pid, nullptr, WNOHANG) == pid)
            {
                pid = 0;
                return false;
            }
            jack_status_t status {};
            if (auto* probe = jack_client_open ("orvix-probe", JackNoStartServer, &status))
            {
                // Ready once the back end's ports, which the tests connect to, are there.
                const auto numSystemPorts = countPorts (probe, "^system:");
                jack_client_close (probe);
                if (numSystemPorts == 4)
                    return true;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return false;
    }

    void stop()
    {
        if (pid == 0)
            return;
        kill (pid, SIGTERM);
        waitpid (pid, nullptr, 0);
        pid = 0;
    }

    static int countPorts (jack_client_t* client, const char* pattern)
    {
        int count = 0;
        if (auto** ports = jack_get_ports (client, pattern, nullptr, 0))
        {
            while (ports[count] != nullptr)
                ++count;
            jack_free (ports);
        }
        return count;
    }

    juce::String log() const { return juce::File (logFile).loadFileAsString(); }

private:
    std::string name, logFile;
    pid_t pid = 0;
};

/** Counts what the device hands its callback, and checks every block against the channel counts the
    device announced when it started the callback. */
struct CheckingCallback : juce::AudioIODeviceCallback
{
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override
    {
        expectedIns = device->getActiveInputChannels().countNumberOfSetBits();
        expectedOuts = device->getActiveOutputChannels().countNumberOfSetBits();
        blocksSinceStart = 0;
        ++starts;
    }

    // [JACK process thread]
    void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        bool ok = numIns == expectedIns.load() && numOuts == expectedOuts.load() && numSamples == serverBufferSize;
        for (int ch = 0; ch < numIns; ++ch)
            ok = ok && ins[ch] != nullptr;
        for (int ch = 0; ch < numOuts; ++ch)
        {
            ok = ok && outs[ch] != nullptr;
            if (outs[ch] != nullptr)
                juce::FloatVectorOperations::fill (outs[ch], 0.25f, numSamples);
        }
        if (! ok)
            ++mismatches;
        ++blocks;
        ++blocksSinceStart;
    }

    void audioDeviceStopped() override { ++stops; }
    void audioDeviceError (const juce::String&) override { ++errors; }

    std::atomic<int> expectedIns { -1 }, expectedOuts { -1 };
    std::atomic<int> blocks { 0 }, blocksSinceStart { 0 }, mismatches { 0 }, starts { 0 }, stops { 0 }, errors { 0 };
};

/** One JACK test at a time on the machine, across processes: JACK keeps every server of the machine in one
    shared registry (eight at most), and servers and clients starting side by side in several test
    processes at once now and then fail to open or to find their ports. */
class JackTestTurn
{
public:
    JackTestTurn() { lock.enter (120000); } // a generous watchdog: a test holds it for about a second
    ~JackTestTurn() { lock.exit(); }

private:
    juce::InterProcessLock lock { "orvix-tests-jack" };
};

class JackAudioDeviceTypeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (server.waitUntilRunning()) << "jackd (package jackd2) did not start:\n"
                                                << server.log();
        type.scanForDevices();
    }

    /** Opens the dummy back end's "system" client both ways with both channels and starts the callback. */
    std::unique_ptr<juce::AudioIODevice> openSystemDevice()
    {
        std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", "system"));
        if (device == nullptr)
            return nullptr;
        EXPECT_EQ (device->open (3, 3, 48000.0, serverBufferSize), juce::String());
        device->start (&callback);
        return device;
    }

    /** Waits until the callback runs with the given channel counts and has had a few blocks with them. */
    bool runsWith (juce::AudioIODevice& device, int numIns, int numOuts)
    {
        return orvix::test::pumpUntil ([&] {
            return device.getActiveInputChannels().countNumberOfSetBits() == numIns
                   && device.getActiveOutputChannels().countNumberOfSetBits() == numOuts
                   && callback.expectedIns == numIns && callback.expectedOuts == numOuts && callback.blocksSinceStart > 3;
        });
    }

    JackTestTurn turn; // first: taken before the server starts, given back after it stopped
    DummyJackServer server;
    cmn::JackAudioDeviceType type;
    CheckingCallback callback;
};

TEST_F (JackAudioDeviceTypeTest, NamesDevicesAndChannelsAfterTheirJackClientsAndPorts)
{
    EXPECT_EQ (type.getTypeName(), "JACK");
    EXPECT_TRUE (type.getDeviceNames (true).contains ("system"));
    EXPECT_TRUE (type.getDeviceNames (false).contains ("system"));
    EXPECT_EQ (type.createDevice ("no such client", "no such client"), nullptr);

    std::unique_ptr<juce::AudioIODevice> device (type.createDevice ("system", "system"));
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (device->getName(), "system");
    EXPECT_EQ (device->getInputChannelNames(), juce::StringArray ({ "capture_1", "capture_2" }));
    EXPECT_EQ (device->getOutputChannelNames(), juce::StringArray ({ "playback_1", "playback_2" }));
    EXPECT_EQ (device->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), serverBufferSize);
    EXPECT_EQ (type.getIndexOfDevice (device.get(), false), type.getDeviceNames (false).indexOf ("system"));

    // Only the chosen channels are connected, and only connected ports are active.
    ASSERT_EQ (device->open (2, 1, 48000.0, serverBufferSize), juce::String());
    EXPECT_EQ (device->getActiveInputChannels(), juce::BigInteger (2));
    EXPECT_EQ (device->getActiveOutputChannels(), juce::BigInteger (1));
    device->close();
}

TEST_F (JackAudioDeviceTypeTest, ConnectionsChangedByAnotherClientWhileAudioRunsReachTheCallbackAtAStart)
{
    auto device = openSystemDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (runsWith (*device, 2, 2));

    jack_status_t status {};
    auto* patchbay = jack_client_open ("orvix-patchbay", JackNoStartServer, &status);
    ASSERT_NE (patchbay, nullptr) << "status " << (int) status << ", the server's log:\n" << server.log();
    const auto ownPort = [] (const char* port) { return (ownClient + ":" + port).toStdString(); };

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        ASSERT_EQ (jack_disconnect (patchbay, "system:capture_2", ownPort ("in_2").c_str()), 0);
        ASSERT_TRUE (runsWith (*device, 1, 2));
        ASSERT_EQ (jack_disconnect (patchbay, ownPort ("out_1").c_str(), "system:playback_1"), 0);
        ASSERT_TRUE (runsWith (*device, 1, 1));
        // Both back at once: one restart or two, each with the counts it announced.
        ASSERT_EQ (jack_connect (patchbay, "system:capture_2", ownPort ("in_2").c_str()), 0);
        ASSERT_EQ (jack_connect (patchbay, ownPort ("out_1").c_str(), "system:playback_1"), 0);
        ASSERT_TRUE (runsWith (*device, 2, 2));
    }
    jack_client_close (patchbay);

    EXPECT_EQ (callback.mismatches, 0);
    EXPECT_GE (callback.starts, 11);
    device->close();
    EXPECT_EQ (callback.starts, callback.stops);
    EXPECT_FALSE (device->isPlaying());
}

TEST_F (JackAudioDeviceTypeTest, ServerShutdownStopsTheCallbackWithAnError)
{
    auto device = openSystemDevice();
    ASSERT_NE (device, nullptr);
    ASSERT_TRUE (runsWith (*device, 2, 2));

    server.stop();
    EXPECT_TRUE (orvix::test::pumpUntil ([&] { return callback.errors > 0 && ! device->isPlaying(); }));
    EXPECT_EQ (callback.starts, callback.stops);
    EXPECT_FALSE (device->isOpen());
    EXPECT_TRUE (device->getLastError().isNotEmpty());
    // The device list is read again: no server, no devices.
    EXPECT_TRUE (orvix::test::pumpUntil ([&] { return type.getDeviceNames (false).isEmpty(); }));

    EXPECT_NE (device->open (3, 3, 48000.0, serverBufferSize), juce::String());
    device.reset();
}

TEST_F (JackAudioDeviceTypeTest, DeviceManagerOpensASavedJackSetupWithThisType)
{
    cmn::StndlAudioDeviceManager manager;
    auto saved = juce::parseXML ("<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"system\" audioInputDeviceName=\"system\"/>");
    ASSERT_NE (saved, nullptr);
    EXPECT_EQ (manager.initialise (2, 2, saved.get(), false), juce::String());

    EXPECT_EQ (manager.getCurrentAudioDeviceType(), "JACK");
    EXPECT_NE (dynamic_cast<cmn::JackAudioDeviceType*> (manager.getCurrentDeviceTypeObject()), nullptr);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getName(), "system");

    // JUCE's own types are kept, in their order, with this one in JUCE's JACK type's place.
    juce::StringArray typeNames;
    for (auto* t : manager.getAvailableDeviceTypes())
        typeNames.add (t->getTypeName());
    EXPECT_EQ (typeNames, juce::StringArray ({ "ALSA", "JACK" }));

    manager.addAudioCallback (&callback);
    EXPECT_TRUE (orvix::test::pumpUntil ([&] { return callback.blocks > 3; }));
    manager.removeAudioCallback (&callback);
    EXPECT_EQ (callback.mismatches, 0);
}
} // namespace
