/*
 * Exercises the standalone holder, which connects an audio device, the processor and the settings,
 * and the code that reads and writes the settings file. No sound hardware is needed: a fake device
 * announces a format and the tests call the device callback themselves, after telling it that the
 * device is about to start. State travels from one holder through a settings object into the next,
 * as it would over a restart. The file tests then feed in damaged texts, a limited disk and a
 * blocked rename, and check both what is loaded and what remains in the folder.
 */
#include <standalone/StndlPluginHolder.h>
#include <standalone/StndlPropertiesFile.h>
#include <standalone/StndlSettingsFile.h>

#include <support/AllocationCounter.h>
#include <support/ScopedFileSizeLimit.h>

#include <gtest/gtest.h>

namespace
{
/** A device that announces a buffer size and two channels each way; the tests drive its callback by hand. */
class FakeDevice : public juce::AudioIODevice
{
public:
    // The size is stored as given, including zero and negative values, because the splitting test
    // needs a device that announces nonsense.
    explicit FakeDevice (int announcedBufferSize)
        : juce::AudioIODevice ("fake", "fake"), bufferSize (announcedBufferSize) {}

    juce::StringArray getOutputChannelNames() override { return { "L", "R" }; }
    juce::StringArray getInputChannelNames() override { return { "L", "R" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { bufferSize }; }
    int getDefaultBufferSize() override { return bufferSize; }
    // An empty text is JUCE's sign that opening succeeded.
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    // The callback is not kept, so no audio thread ever runs and each block comes from the test's
    // own thread.
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return true; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSize; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    // The number is a bit mask: 3 sets bits 0 and 1, which makes both channels active.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 3; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    int bufferSize;
};

/** Records every call the size enforcer hands on. */
struct RecordingCallback : juce::AudioIODeviceCallback
{
    // The pointers are kept for comparing addresses only. They point into the test's buffers,
    // which must outlive the comparison.
    struct Call
    {
        const float* firstInput;
        float* firstOutput;
        int numSamples;
    };

    void audioDeviceIOCallbackWithContext (const float* const* ins, int numIns, float* const* outs, int numOuts, int numSamples,
                                           const juce::AudioIODeviceCallbackContext&) override
    {
        // The first channel stands for the others, and a side without channels is recorded as
        // null.
        calls.push_back ({ numIns > 0 ? ins[0] : nullptr, numOuts > 0 ? outs[0] : nullptr, numSamples });
    }
    void audioDeviceAboutToStart (juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}

    std::vector<Call> calls;
};

// Runs the message loop for a fixed time, so changes that JUCE's Value announces asynchronously
// reach their listeners.
void pumpMessages (int ms = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}
} // namespace

// A block is cut into pieces of the announced size with the rest last: 300 samples at 256 become
// 256 and 44. A shorter block passes through whole, and an empty one makes no call. Sizes of 0 and
// -5 both use 512 instead, so 1024 samples become two pieces while 100 stay one.
TEST (CallbackMaxSizeEnforcer, SplitsLongDeviceBlocksIntoTheAnnouncedSize)
{
    struct Case
    {
        int announced, delivered;
        std::vector<int> expectedChunks;
    };
    const Case cases[] = {
        { 256, 1024, { 256, 256, 256, 256 } },
        { 256, 300, { 256, 44 } },
        { 512, 128, { 128 } },
        { 256, 0, {} },
        // A device announcing no size gets the fallback chunk instead of an endless loop.
        { 0, 1024, { 512, 512 } },
        { -5, 100, { 100 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.announced) + " announced, " + juce::String (c.delivered) + " delivered");
        RecordingCallback inner;
        cmn::StndlPluginHolder::CallbackMaxSizeEnforcer enforcer (inner);
        FakeDevice device (c.announced);
        // The enforcer learns the announced size here, so this has to come before the first block.
        enforcer.audioDeviceAboutToStart (&device);

        // At least one sample is allocated, so the empty block still comes with real channel
        // pointers.
        juce::AudioBuffer<float> in (2, juce::jmax (1, c.delivered)), out (2, juce::jmax (1, c.delivered));
        enforcer.audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2, out.getArrayOfWritePointers(), 2,
                                                   c.delivered, {});

        // The counts must match before the loop, which uses one index for both lists.
        ASSERT_EQ (inner.calls.size(), c.expectedChunks.size());
        int pos = 0;
        for (size_t i = 0; i < inner.calls.size(); ++i)
        {
            EXPECT_EQ (inner.calls[i].numSamples, c.expectedChunks[i]);
            // Comparing addresses shows that the pieces are windows into the device's own buffers
            // and not copies. For 300 samples, the second piece starts 256 samples in.
            EXPECT_EQ (inner.calls[i].firstInput, in.getReadPointer (0) + pos);
            EXPECT_EQ (inner.calls[i].firstOutput, out.getWritePointer (0) + pos);
            pos += c.expectedChunks[i];
        }
    }
}

// Gives each test its own temporary settings file and a PropertiesFile on it. Tests hand the raw
// pointer to their holders, which are locals and so are gone before TearDown releases the
// settings.
class StndlPluginHolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settingsFile = juce::File::createTempFile (".cfg");
        settings = std::make_unique<juce::PropertiesFile> (settingsFile, juce::PropertiesFile::Options());
    }

    void TearDown() override
    {
        // The settings go first: a PropertiesFile with unsaved changes writes them when destroyed,
        // which would bring the deleted file back.
        settings = nullptr;
        settingsFile.deleteFile();
    }

    /** Runs one device block of a 0.5 amplitude input through the holder; returns the output's peak. */
    static float runBlock (cmn::StndlPluginHolder& holder, FakeDevice& device, int numSamples = 256)
    {
        juce::AudioBuffer<float> in (2, numSamples), out (2, numSamples);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (in.getWritePointer (ch), 0.5f, numSamples);
        // A new AudioBuffer is not cleared, so without this the peak could come from leftover
        // memory.
        out.clear();
        holder.getDeviceCallback().audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2,
                                                                     out.getArrayOfWritePointers(), 2, numSamples, {});
        juce::ignoreUnused (device);
        // The largest absolute sample over both channels, so sound in either one counts.
        return out.getMagnitude (0, numSamples);
    }

    juce::File settingsFile;
    std::unique_ptr<juce::PropertiesFile> settings;
};

// The mute switch has two sides: the Value that the interface changes and the state that the audio
// callback reads. The test holds them apart by checking before and after the message loop runs.
TEST_F (StndlPluginHolderTest, FirstStartMutesTheInputAndUnmutingActsAfterTheNotification)
{
    cmn::StndlPluginHolder holder (settings.get());
    ASSERT_NE (holder.getProcessor(), nullptr);
    EXPECT_TRUE (holder.processorHasPotentialFeedbackLoop);
    EXPECT_TRUE ((bool) holder.shouldMuteInput.getValue());
    EXPECT_TRUE (holder.isInputMuted());

    FakeDevice device (256);
    holder.getDeviceCallback().audioDeviceAboutToStart (&device);
    // Let the processor's bypass fade-in and level smoothing settle on silence first.
    for (int i = 0; i < 20; ++i)
        runBlock (holder, device);
    EXPECT_LT (runBlock (holder, device), 1.0e-6f) << "muted input: the processor hears silence";

    // Assigning to the Value changes it at once, but its listeners are told later from the message
    // loop.
    holder.shouldMuteInput = false;
    EXPECT_TRUE (holder.isInputMuted()) << "the switch reaches the audio side only through the notification";
    pumpMessages();
    EXPECT_FALSE (holder.isInputMuted());

    // Twenty blocks of 256 samples are 5120, about 107 ms at 48 kHz, which gives the fades time to
    // open. Only the last block's peak is kept.
    float peak = 0.0f;
    for (int i = 0; i < 20; ++i)
        peak = runBlock (holder, device);
    // The bound lies far below the 0.5 input, because the test asks whether sound gets through and
    // not how loud it is.
    EXPECT_GT (peak, 0.01f);

    holder.getDeviceCallback().audioDeviceStopped();
}

TEST_F (StndlPluginHolderTest, DeviceCallbackAllocatesNothing)
{
    cmn::StndlPluginHolder holder (settings.get());
    FakeDevice device (256);
    holder.getDeviceCallback().audioDeviceAboutToStart (&device);
    // One block runs before counting starts, so allocations made on first use are not counted.
    runBlock (holder, device, 1024);

    juce::AudioBuffer<float> in (2, 1024), out (2, 1024);
    in.clear();
    // The counter starts after the buffers exist, since creating them allocates. The 1024-sample
    // blocks are four times the announced size, so the long-block case is the one measured.
    orvix::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 8; ++i)
        holder.getDeviceCallback().audioDeviceIOCallbackWithContext (in.getArrayOfReadPointers(), 2,
                                                                     out.getArrayOfWritePointers(), 2, 1024, {});
    // Read before the device is stopped, so that only the eight callbacks are measured.
    EXPECT_EQ (counter.count(), 0u);
    holder.getDeviceCallback().audioDeviceStopped();
}

TEST_F (StndlPluginHolderTest, ProcessorStateAndMuteSwitchSurviveARestart)
{
    {
        cmn::StndlPluginHolder holder (settings.get());
        auto* threshold = holder.getProcessor()->getParameters()[4];
        ASSERT_NE (threshold, nullptr);
        // Parameter values are normalised to the range 0 to 1, and the restored holder must report
        // this same 0.25.
        threshold->setValueNotifyingHost (0.25f);
        holder.shouldMuteInput = false;
        // Lets the mute change reach its listeners before the state is saved and the holder goes
        // away.
        pumpMessages();
        holder.savePluginState();
    }
    EXPECT_TRUE (settings->containsKey ("filterState"));
    // The default passed here is true, so a missing key fails the check as surely as a wrong
    // value.
    EXPECT_FALSE (settings->getBoolValue ("shouldMuteInput", true));

    // Reads the same settings object as the first holder, which is gone by now. The trip through
    // the file on disk is left to other tests.
    cmn::StndlPluginHolder restored (settings.get());
    EXPECT_NEAR (restored.getProcessor()->getParameters()[4]->getValue(), 0.25f, 1.0e-6f);
    EXPECT_FALSE ((bool) restored.shouldMuteInput.getValue());
}

// Covers text that is not base-64, no text at all, and "0.", which is a well-formed block of no
// bytes. In each case the holder must still create its processor and leave the parameter at its
// default.
TEST_F (StndlPluginHolderTest, UndecodableOrEmptyStateIsIgnored)
{
    for (auto text : { "%%% not base64 %%%", "", "0." })
    {
        SCOPED_TRACE (text);
        settings->setValue ("filterState", text);
        cmn::StndlPluginHolder holder (settings.get());
        ASSERT_NE (holder.getProcessor(), nullptr);
        const auto* fresh = holder.getProcessor()->getParameters()[4];
        EXPECT_NEAR (fresh->getValue(), fresh->getDefaultValue(), 1.0e-6f);
    }
}

TEST_F (StndlPluginHolderTest, SettingsComponentHasTheFeedbackRowAndNoMidi)
{
    cmn::StndlPluginHolder holder (settings.get());
    auto content = holder.createSettingsComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 500);
    // Without a device (as here) a message row says that audio is off.
    const bool noDevice = holder.getDeviceManager().getCurrentAudioDevice() == nullptr;
    EXPECT_EQ (content->noDeviceLabel.isVisible(), noDevice);
    if (noDevice)
    {
        EXPECT_TRUE (content->noDeviceLabel.getText().contains ("audio is off"));
    }
    // The feedback row takes 36 pixels and the message row 48, so the selector has 36 above it
    // with a device and 84 without.
    const auto rowsAbove = 36 + (noDevice ? 48 : 0);
    EXPECT_EQ (content->getHeight(), content->deviceSelector.getHeight() + rowsAbove);
    EXPECT_TRUE (content->shouldMuteButton.isVisible());
    EXPECT_EQ (content->shouldMuteLabel.getText(), "Feedback Loop:");
    EXPECT_EQ (content->shouldMuteButton.getButtonText(), "Mute audio input");

    // The toggle drives the holder's mute switch.
    content->shouldMuteButton.setToggleState (false, juce::sendNotificationSync);
    // The toggle was sent synchronously, so the holder's value is already changed without a pump.
    EXPECT_FALSE ((bool) holder.shouldMuteInput.getValue());

    // The selector growing makes the content follow it.
    content->deviceSelector.setSize (500, content->deviceSelector.getHeight() + 40);
    // The selector grew by 40 while the rows above kept their height, so the content must have
    // grown by the same 40.
    EXPECT_EQ (content->getHeight(), content->deviceSelector.getHeight() + rowsAbove);
}

namespace
{
/** A settings file as JUCE writes it, with the given values as attributes. */
juce::String settingsText (const std::vector<std::pair<juce::String, juce::String>>& values)
{
    juce::XmlElement root ("PROPERTIES");
    for (const auto& [name, value] : values)
    {
        // The new element belongs to the root, which deletes it.
        auto* e = root.createNewChildElement ("VALUE");
        e->setAttribute ("name", name);
        e->setAttribute ("val", value);
    }
    // Writing the XML escapes the values, so any text may be passed in.
    return root.toString();
}

// A depth of 2 gives "<a><a></a></a>": the elements lie inside each other and not side by side.
juce::String nestedElements (int depth)
{
    return juce::String::repeatedString ("<a>", depth) + juce::String::repeatedString ("</a>", depth);
}
} // namespace

TEST (StndlSettingsFile, DamagedSettingsStartWithDefaultsAndAMutedInput)
{
    struct Case
    {
        const char* name;
        juce::String fileText;
        // A file is set aside when it cannot be read as a whole; damage inside a single value
        // leaves it in place. The second flag is the mute state expected after loading.
        bool setAside, muted;
    };
    // The number before the dot is the decoded size in bytes. "4000.AAAA" claims 4000 where four
    // characters of six bits hold three, while "+3.AAAA" would fit and is refused for its sign.
    const Case cases[] = {
        // Base-64 state whose size before the dot is damaged: JUCE's decoder would allocate it.
        { "negative state size", settingsText ({ { "filterState", "-1.A" } }), false, true },
        { "state size beyond int", settingsText ({ { "filterState", "4000000000.A" } }), false, true },
        { "state size beyond 32 bits", settingsText ({ { "filterState", "999999999999.!!!!" } }), false, true },
        { "state size beyond its text", settingsText ({ { "filterState", "4000.AAAA" } }), false, true },
        { "signed state size", settingsText ({ { "filterState", "+3.AAAA" } }), false, true },
        // Nesting JUCE's recursive reader would overflow the stack on, in the file and in a value.
        { "file nested 30000 deep",
          "<PROPERTIES><VALUE name=\"x\">" + nestedElements (30000) + "</VALUE></PROPERTIES>", true, true },
        // Written as a hand-made file would be, with the value's brackets unescaped (JUCE's reader takes
        // them): escaped, its 60000 entities would each grow the value by reallocating it, which takes a
        // minute under the address sanitizer.
        { "device setup text nested 30000 deep",
          "<PROPERTIES><VALUE name=\"audioSetup\" val=\"" + nestedElements (30000)
              + "\"/><VALUE name=\"shouldMuteInput\" val=\"1\"/></PROPERTIES>",
          false, true },
        // An entity that names itself: JUCE's reader of the file would recurse until the stack overflows.
        { "file with a document type declaration",
          "<?xml version=\"1.0\"?><!DOCTYPE PROPERTIES [<!ENTITY a \"&xa;\">]><PROPERTIES><VALUE name=\"x\" val=\"&a;\"/></PROPERTIES>",
          true, true },
        // The feedback-loop mute is off only when stored as "0".
        { "mute true", settingsText ({ { "shouldMuteInput", "true" } }), false, true },
        { "mute banana", settingsText ({ { "shouldMuteInput", "banana" } }), false, true },
        { "mute empty", settingsText ({ { "shouldMuteInput", "" } }), false, true },
        { "mute 1", settingsText ({ { "shouldMuteInput", "1" } }), false, true },
        { "mute 0", settingsText ({ { "shouldMuteInput", "0" } }), false, false },
        { "no file", {}, false, true },
    };

    const auto folder = juce::File::createTempFile ("settings");
    folder.createDirectory();
    const auto file = folder.getChildFile ("KV_Orvix_app.cfg");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts with an empty folder, so a file set aside by an earlier case cannot
        // satisfy a later check.
        folder.deleteRecursively();
        folder.createDirectory();
        // An empty text stands for a first start: no file is written, and there is nothing to set
        // aside.
        if (c.fileText.isNotEmpty())
        {
            ASSERT_TRUE (file.replaceWithText (c.fileText));
        }

        // This has to run before the PropertiesFile below is created, because its constructor
        // already parses the file.
        EXPECT_EQ (cmn::StndlSettingsFile::setAsideIfUnreadable (file), c.setAside);
        if (c.setAside)
        {
            EXPECT_FALSE (file.exists());
            // The original text survives unchanged under the new name, so the user's settings are
            // moved and not lost.
            EXPECT_EQ (folder.getChildFile ("KV_Orvix_app.cfg.unreadable").loadFileAsString(), c.fileText);
        }

        juce::PropertiesFile settings (file, juce::PropertiesFile::Options());
        {
            cmn::StndlPluginHolder holder (&settings);
            ASSERT_NE (holder.getProcessor(), nullptr);
            EXPECT_EQ ((bool) holder.shouldMuteInput.getValue(), c.muted);
            pumpMessages(); // the audio side follows the switch after its notification
            EXPECT_EQ (holder.isInputMuted(), c.muted);
            // Damaged state must not be applied in part, so every parameter is compared with its
            // default.
            for (auto* parameter : holder.getProcessor()->getParameters())
                EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1.0e-6f) << parameter->getName (64);
        }
        // What the next start reads: the switch as it was, never flipped to unmuted.
        EXPECT_EQ (settings.getValue ("shouldMuteInput"), c.muted ? "1" : "0");
    }
    folder.deleteRecursively();
}

TEST (StndlPropertiesFile, ASaveThatComesUpShortKeepsThePreviousFile)
{
    const auto folder = juce::File::createTempFile ("settings");
    folder.createDirectory();
    const auto file = folder.getChildFile ("KV_Orvix_app.cfg");
    const auto setValues = [] (juce::PropertiesFile& settings) {
        settings.setValue ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\"/>");
        // 4500 bytes become 6000 base-64 characters, which makes the file larger than the
        // 4096-byte limit used further down.
        settings.setValue ("filterState", juce::MemoryBlock (4500, true).toBase64Encoding());
        settings.setValue ("posX", 12);
    };

    juce::PropertiesFile::Options options;
    // Ten milliseconds after a change the file saves itself, so the first block never calls save
    // and only waits.
    options.millisecondsBeforeSaving = 10;
    {
        cmn::StndlPropertiesFile settings (file, options);
        setValues (settings);
        // Waits at most 500 rounds of 10 ms, about five seconds, and stops once the file is there.
        for (int i = 0; i < 500 && ! file.existsAsFile(); ++i)
            pumpMessages (10);
        ASSERT_TRUE (file.existsAsFile()) << "saved a moment after the last change";
    }
    {
        // Exactly the file JUCE's own save writes, so either reads the other's.
        const auto juceFile = folder.getChildFile ("juce.cfg");
        juce::PropertiesFile juceSettings (juceFile, options);
        setValues (juceSettings);
        ASSERT_TRUE (juceSettings.save());
        EXPECT_EQ (file.loadFileAsString(), juceFile.loadFileAsString());
        juceFile.deleteFile();
    }

    const auto previous = file.loadFileAsString();
    // Guards the test itself: a file shorter than the limit would save without trouble and the
    // failure below would not happen.
    ASSERT_GT (previous.length(), 6000);
    {
        cmn::StndlPropertiesFile settings (file, options);
        EXPECT_EQ (settings.getIntValue ("posX"), 12);
        settings.setValue ("posX", 13);
        {
            // A disk with room for two thirds of the file.
            orvix::test::ScopedFileSizeLimit limit (4096);
            // Both ways of saving must report the failure, not just the direct one.
            EXPECT_FALSE (settings.save());
            EXPECT_FALSE (settings.saveIfNeeded());
        }
        // The old content is intact, so a save that fails halfway never costs the settings already
        // on disk.
        EXPECT_EQ (file.loadFileAsString(), previous);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file stays behind";
        // The change still counts as unsaved after the failure, which is what lets the closing
        // save try again.
        EXPECT_TRUE (settings.needsToBeSaved());
    } // and once more when it closes, with room again
    // The value 13 can only come from the save at closing, as the file still held 12 while the
    // limit was on.
    EXPECT_EQ (juce::PropertiesFile (file, options).getIntValue ("posX"), 13);
    folder.deleteRecursively();
}

// Runs the same unreadable file through both outcomes. If it can be renamed, saving works and
// makes a new file; if not, the settings start empty, refuse to save, and the old file stays as it
// was.
TEST (StndlSettingsFile, AnUnreadableFileThatCannotBeSetAsideIsLeftUnreadAndKept)
{
    const auto folder = juce::File::createTempFile ("settings");
    juce::PropertiesFile::Options options;
    options.applicationName = "KV_Orvix_app";
    options.filenameSuffix = ".cfg";
    // An absolute path, so the settings land in the temporary folder and not under the user's
    // home.
    options.folderName = folder.getFullPathName();
    const auto file = folder.getChildFile ("KV_Orvix_app.cfg");
    const auto aside = folder.getChildFile ("KV_Orvix_app.cfg.unreadable");
    const auto text = "<PROPERTIES><VALUE name=\"x\">" + nestedElements (30000) + "</VALUE></PROPERTIES>";

    for (const bool canBeSetAside : { true, false })
    {
        SCOPED_TRACE (canBeSetAside ? "set aside" : "cannot be set aside");
        folder.deleteRecursively();
        folder.createDirectory();
        ASSERT_TRUE (file.replaceWithText (text));
        // A non-empty folder of the set-aside name blocks the rename even for root, as a read-only folder would.
        if (! canBeSetAside)
        {
            aside.createDirectory();
            ASSERT_TRUE (aside.getChildFile ("kept").replaceWithText ("x"));
        }

        auto settings = cmn::StndlSettingsFile::open (options);
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getAllProperties().size(), 0) << "every key takes its default";
        settings->setValue ("posX", 12);
        // The result follows the rename: saving is refused while the unreadable file still holds
        // the name, since a save would replace it.
        EXPECT_EQ (settings->save(), canBeSetAside);
        // Destroyed before the files are checked, so a save made on closing would show up too.
        settings.reset();

        if (canBeSetAside)
        {
            // EXPECT_TRUE on the comparison keeps a failure from printing the whole text, whose
            // nested elements alone take 210000 characters.
            EXPECT_TRUE (aside.loadFileAsString() == text);
            EXPECT_EQ (juce::PropertiesFile (file, options).getIntValue ("posX"), 12);
        }
        else
        {
            EXPECT_TRUE (file.loadFileAsString() == text) << "the user's file is neither deleted nor replaced";
            EXPECT_TRUE (aside.getChildFile ("kept").existsAsFile());
        }
    }
    folder.deleteRecursively();
}

// The format is a decimal byte count, a dot, and the data. A count is accepted only as plain
// digits that the text after the dot can fill.
TEST (StndlSettingsFile, Base64SizesAreCheckedAgainstTheText)
{
    // Eleven bytes are the letters and the space without the closing null.
    juce::MemoryBlock original ("orvix state", 11);
    juce::MemoryBlock decoded;
    EXPECT_TRUE (cmn::StndlSettingsFile::decodeBase64Block (original.toBase64Encoding(), decoded));
    EXPECT_EQ (decoded, original);
    // A size of zero is valid and differs from an empty text. The block held eleven bytes before,
    // so this also shows that decoding replaces the old content.
    EXPECT_TRUE (cmn::StndlSettingsFile::decodeBase64Block ("0.", decoded));
    EXPECT_EQ (decoded.getSize(), 0u);

    // The refused texts lack a dot, a size or both, carry a sign, a space or a hex prefix, or name
    // too large a size. Twelve bytes need 96 bits, which is sixteen characters, and the text given
    // for 12 has fewer. The last number does not even fit in 64 bits.
    for (auto text : { "", ".", "A", "-1.A", "4000000000.A", "999999999999.!!!!", "12.AAAAAAAAAAAAAAA", " 1.AAAA", "0x1.AAAA",
                       "99999999999999999999.A" })
    {
        SCOPED_TRACE (text);
        EXPECT_FALSE (cmn::StndlSettingsFile::decodeBase64Block (text, decoded));
        EXPECT_EQ (decoded.getSize(), 0u);
    }
}
