/*
 * Exercises the whole processor as a host would: build it, set parameters, prepare it, pass audio
 * through in blocks, then compare levels, samples or the engines' own settings. setParameter()
 * dispatches each change by hand, so it is in force before the next statement without a message
 * loop; pumpMessages() is for what is posted to the message thread, such as action messages. run()
 * works on a copy, which lets the tests compare output with input. Tests that change JUCE globals
 * or write to disk put the globals back and delete their folders. Several tests reach into the
 * engines, meters and equaliser stages directly, so renaming or restructuring those members
 * affects them.
 */
#include <compressor/OrvixProcessor.h>

#include <eq/engine/EqParameters.h>
#include <framework/processor/BinaryResources.h>
#include <framework/processor/CommonParameters.h>
#include <framework/processor/PresetFile.h>
#include <support/AllocationCounter.h>
#include <support/ScopedFileSizeLimit.h>
#include <support/TestSignals.h>

#include <eq/engine/SideChainBandIds.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <limits>
#include <thread>

namespace
{
constexpr double rate = 48000.0;
// A block lasts about 10.7 ms, so the 75 ms bypass ramp checked further down spans about seven
// blocks.
constexpr int blockSize = 512;

/** The level-parameter value that stands for a level in dB (20 ln(v) + 6 dB). */
float levelValue (float db)
{
    // Solves the formula for v: 6 dB gives exp (0) = 1 and 0 dB gives exp (-0.3), about 0.74. The
    // logarithm is the natural one, so the usual power of ten would set a different level.
    return std::exp ((db - 6.0f) / 20.0f);
}

// Writes the value the way a host does, normalised and with notification, then runs the pending
// dispatch at once. Without the last call the engines would keep their old settings until a
// message loop or a block picked the change up.
void setParameter (OrvixProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.params.getParameter (id);
    // A failed ASSERT leaves only this helper: the calling test is marked as failed but carries on
    // without the change.
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    processor.handleAsyncUpdate();
}

float plainValue (OrvixProcessor& processor, const juce::String& id)
{
    // Gives plain units, not 0 to 1: a switch reads 0 or 1 and a choice reads its index. The id
    // must exist, since an unknown one yields a null pointer here.
    return processor.params.getRawParameterValue (id)->load();
}

/** Channels of the given signals, one buffer. */
juce::AudioBuffer<float> makeInput (std::initializer_list<const std::vector<float>*> channels)
{
    // The first channel sets the length, so every other one must be at least as long. The list
    // must not be empty.
    const int length = (int) (*channels.begin())->size();
    juce::AudioBuffer<float> buffer ((int) channels.size(), length);
    int index = 0;
    for (const auto* channel : channels)
        buffer.copyFrom (index++, 0, channel->data(), length);
    return buffer;
}

/** Runs the whole buffer through the processor in host blocks and returns the processed copy. */
juce::AudioBuffer<float> run (OrvixProcessor& processor, const juce::AudioBuffer<float>& input, int hostBlock = blockSize)
{
    // The input must own its samples. A copy of a buffer that only refers to other data would
    // refer to the same data, and processing would overwrite the input that the caller compares
    // with.
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    for (int start = 0; start < output.getNumSamples(); start += hostBlock)
    {
        // A view into the output, processed in place. The last block is cut to what remains: 0.2
        // s, or 9600 samples, makes 18 blocks of 512 and one of 384.
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), output.getNumChannels(), start,
                                        juce::jmin (hostBlock, output.getNumSamples() - start));
        processor.processBlock (block, midi);
    }
    return output;
}

/** Output level minus input level of channel 0 over the last tenth of a second, in dB. */
float levelChangeDb (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output)
{
    // Only the last 4800 samples count, so that ramps and detectors have settled. With a 0.2 s
    // signal the window opens at 100 ms, after the 75 ms fade. The input must be longer than the
    // window, and a reduction comes out negative.
    const int end = input.getNumSamples();
    const int start = end - (int) (0.1 * rate);
    return orvix::test::rmsDb (output.getReadPointer (0), start, end) - orvix::test::rmsDb (input.getReadPointer (0), start, end);
}

juce::AudioProcessor::BusesLayout makeLayout (juce::AudioChannelSet mainInput, juce::AudioChannelSet sideChain,
                                              juce::AudioChannelSet output = juce::AudioChannelSet::stereo())
{
    // The order of the additions is the bus order: main input first, side chain second. A disabled
    // side chain is still added, as a bus without channels, so the layout keeps two input buses.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (mainInput);
    layout.inputBuses.add (sideChain);
    layout.outputBuses.add (output);
    return layout;
}

/** Makes the program look like the standalone application while in scope. */
struct ScopedStandalone
{
    static juce::JUCEApplicationBase* noApplication() { return nullptr; }
    explicit ScopedStandalone (bool enable)
    {
        // JUCE takes a program for a standalone application when this factory pointer is set. It
        // only has to be non-null, so the function it points to creates nothing.
        if (enable)
            juce::JUCEApplicationBase::createInstance = &noApplication;
    }
    // Back to null even if the constructor changed nothing, which assumes that the test program
    // itself has no application factory.
    ~ScopedStandalone() { juce::JUCEApplicationBase::createInstance = nullptr; }
};

// Collects the processor's action messages. A JUCE broadcaster delivers them later on the message
// thread, so pumpMessages() has to run before count() is asked, and the listener must be removed
// before it is destroyed.
struct ActionCounter : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    int count (const juce::String& message) const
    {
        int n = 0;
        for (const auto& m : messages)
            n += m == message ? 1 : 0;
        return n;
    }
    juce::StringArray messages;
};

void pumpMessages()
{
    // Runs the message loop for 20 ms on the calling thread, which must be the message thread.
    // That is where posted calls and action messages are delivered.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
}
} // namespace

//==============================================================================
TEST (OrvixProcessor, FreshProcessorState)
{
    OrvixProcessor processor;
    EXPECT_EQ (processor.getGainReduction(), 0.0);
    // As a bit mask, -1 has every bit set: all plots are shown until something says otherwise.
    EXPECT_EQ (processor.shownPlots.load(), -1);
    EXPECT_FALSE (processor.canUndo());
    EXPECT_EQ (processor.getAnalyserFlags(), 35);
    EXPECT_EQ (processor.getPresetFileExtension(), ".kvox_preset");
    EXPECT_TRUE (processor.getManualUrl().endsWith ("/doc/kv-orvix-manual.pdf"));

    struct Band
    {
        unsigned prefix;
        bdx::FilterType type;
        float freq, slope;
    };
    for (const auto& band : { Band { 0, bdx::FilterType::HighPass, 100.0f, 24.0f }, Band { 1, bdx::FilterType::Peak, 700.0f, 12.0f },
                              Band { 2, bdx::FilterType::LowPass, 5000.0f, 24.0f } })
    {
        SCOPED_TRACE (band.prefix);
        const auto prefix = band.prefix;
        // Each band is in use but switched off, so it has its place and its settings without
        // filtering the side chain.
        EXPECT_EQ (plainValue (processor, makeBandParamId (bdx::bandParamIds::used, prefix)), 1.0f);
        EXPECT_EQ (plainValue (processor, makeBandParamId (bdx::bandParamIds::powered, prefix)), 0.0f);
        EXPECT_EQ ((int) plainValue (processor, makeBandParamId (bdx::bandParamIds::type, prefix)), (int) band.type);
        EXPECT_NEAR (plainValue (processor, makeBandParamId (bdx::bandParamIds::freq, prefix)), band.freq, band.freq * 0.01f);
        // The slope parameter holds an index into slopeValues, not the slope itself, so it is
        // looked up before the comparison with dB per octave.
        EXPECT_EQ (bdx::slopeValues[(size_t) plainValue (processor, makeBandParamId (bdx::bandParamIds::slope, prefix))], band.slope);
    }
    EXPECT_EQ ((int) processor.otherState.getRawParameterValue (bdx::globalParamIds::maximumDb)->load(), 2);

    // Every parameter rests at its default, the bands included: a host's reset gives the start-up sound.
    for (auto* parameter : processor.getParameters())
        EXPECT_NEAR (parameter->getValue(), parameter->getDefaultValue(), 1.0e-6f) << parameter->getName (100);

    // The A and B states hold the current values, band set-up included.
    EXPECT_TRUE (processor.parametersMatch (processor.abStateA));
    EXPECT_TRUE (processor.parametersMatch (processor.abStateB));
}

TEST (OrvixProcessor, BusesOfThePluginAndOfTheFourChannelWrapper)
{
    OrvixProcessor processor;
    ASSERT_EQ (processor.getBusCount (true), 2);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Stereo In");
    EXPECT_EQ (processor.getBus (true, 1)->getName(), "Stereo Side-Chain");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Stereo Out");

    const auto previous = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    // createProductBuses() depends on the wrapper type, which JUCE keeps in a global. It is put
    // back before the first ASSERT, because a failed one returns at once and would leave the later
    // tests in this program with the wrong wrapper.
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_VST;
    const auto buses = createProductBuses();
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous;
    ASSERT_EQ (buses.inputLayouts.size(), 1);
    EXPECT_EQ (buses.inputLayouts[0].busName, "Stereo In/Side-Chain");
    // One bus carries both pairs: two channels of main signal and two of side chain.
    EXPECT_EQ (buses.inputLayouts[0].defaultLayout.size(), 4);
}

TEST (OrvixProcessor, AcceptsOnlyTheProductLayouts)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };
    // Three layouts pass: stereo, stereo with a stereo side chain, and four channels alone. The
    // four-channel bus already contains the side chain, so adding a separate one is refused. A
    // mono bus is refused in any position.
    const Case cases[] = {
        { "stereo, no side chain", makeLayout (Set::stereo(), Set::disabled()), true },
        { "stereo with stereo side chain", makeLayout (Set::stereo(), Set::stereo()), true },
        { "mono side chain", makeLayout (Set::stereo(), Set::mono()), false },
        { "mono in", makeLayout (Set::mono(), Set::disabled()), false },
        { "mono out", makeLayout (Set::stereo(), Set::disabled(), Set::mono()), false },
        { "four channels", makeLayout (Set::discreteChannels (4), Set::disabled()), true },
        { "four channels and a side chain", makeLayout (Set::discreteChannels (4), Set::stereo()), false },
        { "no input", makeLayout (Set::disabled(), Set::stereo()), false },
    };

    OrvixProcessor processor;
    for (const auto& c : cases)
        EXPECT_EQ (processor.checkBusesLayoutSupported (c.layout), c.accepted) << c.name;
}

TEST (OrvixProcessor, ShownPlotsTravelWithTheState)
{
    OrvixProcessor source;
    // Any value other than the start value of -1 will do; with -1 the test would pass even if the
    // state carried nothing.
    source.shownPlots = 5;
    juce::MemoryBlock blob;
    source.getStateInformation (blob);

    OrvixProcessor restored;
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (restored.shownPlots.load(), 5);

    // A state saved without the attribute resets the mask.
    juce::XmlElement other ("otherState");
    restored.loadShownPlots (other);
    EXPECT_EQ (restored.shownPlots.load(), -1);
}

TEST (OrvixProcessor, InstallsFactoryPresetsOnlyIntoAFolder)
{
    OrvixProcessor processor;
    // The random part of the name keeps test runs going on at the same time out of each other's
    // folders.
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvix-presets-" + juce::Uuid().toDashedString());
    ASSERT_TRUE (root.createDirectory().wasOk());

    const auto file = root.getChildFile ("file");
    file.replaceWithText ("x");
    EXPECT_FALSE (processor.installFactoryPresets (file));
    EXPECT_FALSE (processor.installFactoryPresets (root.getChildFile ("missing")));
    EXPECT_FALSE (processor.installFactoryPresets (juce::File()));
    // Only the plain file written above is there: the refused calls neither created the missing
    // folder nor left presets beside it.
    EXPECT_EQ (root.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    const auto folder = root.getChildFile ("presets");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    EXPECT_TRUE (processor.installFactoryPresets (folder));
    const auto installed = folder.findChildFiles (juce::File::findFiles, true, "*.kvox_preset");
    EXPECT_EQ (installed.size(), 49);

    // A folder that lost its installation marker (restored from a copy, say) is filled again: the user's
    // own file of a factory preset's name stays as it is, and a factory preset deleted since comes back.
    ASSERT_GE (installed.size(), 2);
    const auto& kept = installed.getReference (0);
    const auto& removed = installed.getReference (1);
    // The new content differs from the factory preset of that name, so an installation that
    // overwrites existing files would show in the comparison below.
    ASSERT_TRUE (kept.replaceWithText ("<KV_Orvix preset_name=\"my own\" is_user=\"1\"/>"));
    ASSERT_TRUE (removed.deleteFile());
    EXPECT_TRUE (processor.installFactoryPresets (folder));
    EXPECT_EQ (kept.loadFileAsString(), "<KV_Orvix preset_name=\"my own\" is_user=\"1\"/>");
    EXPECT_TRUE (removed.existsAsFile());

    root.deleteRecursively();
}

TEST (OrvixProcessor, FactoryPresetsADiskHadNoRoomForAreNotLeftCutShortAndComeWithTheNextInstallation)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvix-full-disk-" + juce::Uuid().toDashedString());
    ASSERT_TRUE (folder.createDirectory().wasOk());

    juce::MemoryBlock archive;
    // The test reads the same archive as the installer, so the expected order and sizes of the
    // files come from it and need no update when presets change.
    ASSERT_TRUE (cmn::getBinaryResource (OrvixProcessor::factoryPresetArchiveId, archive));
    // The stream does not copy the archive and the zip reader refers to the stream, so both must
    // outlive the reader. The order of these declarations sees to that.
    juce::MemoryInputStream stream (archive, false);
    juce::ZipFile zip (stream);
    // A zip entry whose name ends in a slash is a folder. It has no content, so a limit on file
    // size does not affect it.
    const auto isFile = [&zip] (int i) { return ! zip.getEntry (i)->filename.endsWithChar ('/'); };
    const auto fileOf = [&] (int i) { return folder.getChildFile (zip.getEntry (i)->filename); };

    // No file may grow past the first preset's size: the first larger preset is the first that comes up short.
    const int count = zip.getNumEntries();
    ASSERT_GT (count, 2);
    ASSERT_TRUE (isFile (1));
    const auto room = zip.getEntry (1)->uncompressedSize;
    // Finds the first entry that does not fit. Entry 1 fits exactly, being the limit, so the
    // search starts at 2; folders have size 0 and are passed over.
    int failing = 2;
    while (failing < count && zip.getEntry (failing)->uncompressedSize <= room)
        ++failing;
    // The failing entry must come before the last one, because the last name is taken by the
    // user's own file, which the loops below leave out.
    ASSERT_LT (failing, count - 1);

    // The user's own file under the last preset's name, larger than any file may grow meanwhile.
    const int last = count - 1;
    ASSERT_TRUE (isFile (last));
    // The text has 30 characters, so the file is 3000 bytes long. It has to be written before the
    // limit is set, or it would itself be cut short.
    const auto own = juce::String::repeatedString ("<KV_Orvix preset_name=\"mine\"/>", 100);
    ASSERT_TRUE (fileOf (last).getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (fileOf (last).replaceWithText (own));

    OrvixProcessor processor;
    {
        // The limit holds for the whole process, so its scope covers just the failing
        // installation. The second installation and the rest of the test need to write freely
        // again.
        orvix::test::ScopedFileSizeLimit limit ((rlim_t) room);
        EXPECT_FALSE (processor.installFactoryPresets (folder));
    }
    for (int i = 0; i < last; ++i)
    {
        SCOPED_TRACE (zip.getEntry (i)->filename);
        // Entries before the failing one must be there in full. From the failing one on no file
        // may exist, neither a shortened one nor one written after the failure; folders are not
        // checked there.
        if (i < failing)
        {
            EXPECT_TRUE (isFile (i) ? fileOf (i).getSize() == zip.getEntry (i)->uncompressedSize : fileOf (i).isDirectory());
        }
        else
        {
            EXPECT_FALSE (isFile (i) && fileOf (i).exists()) << "left after the failed entry, or cut short";
        }
    }

    // With room again, what is missing is written whole, and the user's file stays.
    EXPECT_TRUE (processor.installFactoryPresets (folder));
    for (int i = 0; i < last; ++i)
        EXPECT_TRUE (! isFile (i) || fileOf (i).getSize() == zip.getEntry (i)->uncompressedSize) << zip.getEntry (i)->filename;
    EXPECT_EQ (fileOf (last).loadFileAsString(), own);

    folder.deleteRecursively();
}

TEST (OrvixProcessor, TransferCurveAtTheProductDefaults)
{
    OrvixProcessor processor;
    processor.handleAsyncUpdate();

    // Starts with a stale element, so the check also shows that an empty input clears the output
    // rather than leaving it alone.
    std::vector<float> out { 1.0f };
    processor.getTransferCurve ({}, out);
    EXPECT_TRUE (out.empty());

    const std::vector<float> in { -90.0f, -70.0f, -18.0f, 20.0f, 30.0f };
    processor.getTransferCurve (in, out);
    ASSERT_EQ (out.size(), in.size());
    // Threshold -18 dB, ratio 4, knee 24 dB: unity far below the knee, 1:4 far above it, reduction at the threshold.
    EXPECT_NEAR (out[0], -90.0f, 0.01f);
    EXPECT_NEAR (out[1], -70.0f, 0.01f);
    EXPECT_LT (out[2], -18.0f);
    // The two inputs lie 10 dB apart and far above the knee, so the outputs differ by 10 / 4 = 2.5
    // dB, a slope of 0.25.
    EXPECT_NEAR ((out[4] - out[3]) / 10.0f, 0.25f, 0.02f);
    // The curve must rise strictly: a louder input may not come out at the same level or lower.
    for (size_t i = 1; i < out.size(); ++i)
        EXPECT_GT (out[i], out[i - 1]);
}

//==============================================================================
// Dispatch.

TEST (OrvixProcessor, DispatchWritesTheFullEngine)
{
    OrvixProcessor processor;
    processor.handleAsyncUpdate();
    auto& full = processor.fullEngine->getGainComputer();
    auto& easy = processor.easyEngine->getGainComputer();
    // Kept to show at the end that none of the changes to the compressor parameters reached the
    // easy engine.
    const float easyThreshold = easy.getThreshold();
    const float easyRatio = easy.getRatio();

    setParameter (processor, "threshold", -30.0f);
    setParameter (processor, "ratio", 8.0f);
    setParameter (processor, "knee", 0.0f);
    setParameter (processor, "knee_depth", 40.0f);
    setParameter (processor, "knee_slope", 70.0f);
    setParameter (processor, "knee_range", 60.0f);
    setParameter (processor, "auto_makeup", 1.0f);
    setParameter (processor, "release", 100.0f);
    EXPECT_FLOAT_EQ (full.getThreshold(), -30.0f);
    EXPECT_FLOAT_EQ (full.getRatio(), 8.0f);
    // A knee of 0 arrives as 0.0625, so the gain computer does not get a knee of zero width.
    // Percentages arrive as fractions, 40 as 0.4, and times in seconds, a release of 100 ms as
    // 0.1.
    EXPECT_FLOAT_EQ (full.getKnee(), 0.0625f);
    EXPECT_FLOAT_EQ (full.getKneeDepth(), 0.4f);
    EXPECT_FLOAT_EQ (full.getKneeSlope(), 0.7f);
    EXPECT_FLOAT_EQ (full.getRange(), 60.0f);
    EXPECT_TRUE (processor.fullEngine->isAutoMakeUp());
    EXPECT_DOUBLE_EQ (processor.fullEngine->getLeftDetector().getReleaseTime(), 0.1);

    // Values outside the ranges are held by the clamps.
    EXPECT_TRUE (processor.applyParameter ("knee_depth", 250.0f));
    EXPECT_TRUE (processor.applyParameter ("knee_range", 100.0f));
    EXPECT_FLOAT_EQ (full.getKneeDepth(), 1.0f);
    EXPECT_FLOAT_EQ (full.getRange(), 72.0f);

    // The compressor parameters leave the easy engine alone; the mix and foreign ids change nothing.
    EXPECT_EQ (easy.getThreshold(), easyThreshold);
    EXPECT_EQ (easy.getRatio(), easyRatio);
    // The result tells whether the id was handled here, not whether an engine changed: the mix
    // returns true although it leaves the threshold alone. The input level and the band parameters
    // return false.
    EXPECT_TRUE (processor.applyParameter ("dry_wet", 10.0f));
    EXPECT_FALSE (processor.applyParameter ("in_level", 0.1f));
    EXPECT_FALSE (processor.applyParameter ("SC_Lo_freq", 300.0f));
    EXPECT_FLOAT_EQ (full.getThreshold(), -30.0f);
}

TEST (OrvixProcessor, AttackRecomputesItsCoefficientOnlyOnChange)
{
    OrvixProcessor processor;
    processor.handleAsyncUpdate();
    // The coefficient depends on the sample rate, so the processor is prepared before the attack
    // changes. With 10 ms at 48 kHz it is exp (-1 / 480), about 0.9979.
    processor.prepareToPlay (rate, blockSize);

    setParameter (processor, "attack", 10.0f);
    auto& detector = processor.fullEngine->getLeftDetector();
    EXPECT_DOUBLE_EQ (detector.getAttackTime(), 0.01);
    EXPECT_NEAR (detector.getAttackCoefficient(), std::exp (-1.0 / (0.01 * rate)), 1e-12);
}

TEST (OrvixProcessor, EasyModeTable)
{
    OrvixProcessor processor;
    processor.handleAsyncUpdate();
    auto& easy = *processor.easyEngine;

    struct Row
    {
        float sensitivity, threshold, ratio;
    };
    // The rows lie on straight lines: each point of sensitivity lowers the threshold by 0.6 dB and
    // adds 0.07 to the ratio. At 25 that gives -15 dB and 1 + 1.75 = 2.75.
    for (const auto& row : { Row { 0.0f, 0.0f, 1.0f }, Row { 25.0f, -15.0f, 2.75f }, Row { 100.0f, -60.0f, 8.0f } })
    {
        setParameter (processor, "easy_sens", row.sensitivity);
        EXPECT_NEAR (easy.getGainComputer().getThreshold(), row.threshold, 1e-4f) << row.sensitivity;
        EXPECT_NEAR (easy.getGainComputer().getRatio(), row.ratio, 1e-4f) << row.sensitivity;
    }

    // The vocal switch changes two things in the easy engine: it limits, and its detector listens
    // only between 60 and 1060 Hz. Switching it off must undo both.
    setParameter (processor, "easy_vocal", 1.0f);
    EXPECT_TRUE (easy.getGainComputer().isLimiting());
    EXPECT_DOUBLE_EQ (easy.getSideChainHighPass(), 60.0);
    EXPECT_DOUBLE_EQ (easy.getSideChainLowPass(), 1060.0);
    setParameter (processor, "easy_vocal", 0.0f);
    EXPECT_FALSE (easy.getGainComputer().isLimiting());
    // Off is expressed by corner frequencies at or beyond the edges of hearing, hence limits
    // instead of exact values.
    EXPECT_LE (easy.getSideChainHighPass(), 20.0) << "high-pass off";
    EXPECT_GE (easy.getSideChainLowPass(), 20000.0) << "low-pass off";

    EXPECT_TRUE (easy.isAutoMakeUp());
}

TEST (OrvixProcessor, ExtSideChainChangesAndPreparationsAnnounceTheSideChain)
{
    OrvixProcessor processor;
    ActionCounter listener;
    processor.addActionListener (&listener);
    // Delivers whatever the construction announced, so that the list can be emptied and the counts
    // below start from nothing.
    processor.handleAsyncUpdate();
    pumpMessages();
    listener.messages.clear();

    setParameter (processor, "ext-side-chain", 1.0f);
    setParameter (processor, "ext-side-chain", 0.0f);
    pumpMessages();
    // One message for each change. setParameter() dispatches after each write, so switching on and
    // off again does not merge into one change that ends where it began.
    EXPECT_EQ (listener.count ("USCC"), 2);

    // An unsupported rate prepares nothing and says nothing.
    listener.messages.clear();
    processor.prepareToPlay (22050.0, blockSize);
    pumpMessages();
    EXPECT_EQ (listener.count ("USCC"), 0);
    EXPECT_FALSE (processor.isSampleRateSupported());
    EXPECT_FALSE (processor.isPrepared());

    // The first supported preparation finds the side chain available: the dispatch's message and the change's.
    for (const double supported : { 44100.0, 192000.0 })
    {
        processor.prepareToPlay (supported, blockSize);
        EXPECT_TRUE (processor.isSampleRateSupported()) << supported;
        EXPECT_TRUE (processor.isPrepared()) << supported;
    }
    pumpMessages();
    // Two messages come from the first preparation, at 44.1 kHz, and one from the second, at 192
    // kHz, where the availability has not changed.
    EXPECT_EQ (listener.count ("USCC"), 3);
    EXPECT_TRUE (processor.isSideChainAvailable());

    // The resources are released before the bus layout changes, since a layout may only be changed
    // while the processor is not prepared to play.
    processor.releaseResources();
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled())));
    listener.messages.clear();
    processor.prepareToPlay (rate, blockSize);
    pumpMessages();
    EXPECT_FALSE (processor.isSideChainAvailable());
    // Two again: the side chain was available before and is not now, so the change is announced
    // besides the preparation's own message.
    EXPECT_EQ (listener.count ("USCC"), 2);

    // The listener is declared after the processor and so is destroyed first; without the removal
    // the processor would keep a pointer to it.
    processor.removeActionListener (&listener);
}

TEST (OrvixProcessor, GainReductionIsReadWhileTheEngineLockIsHeld)
{
    // The plot samples the reading on the OpenGL thread every frame; the audio thread holds the engine lock
    // for each block, so the reading must never wait for it.
    OrvixProcessor processor;
    processor.handleAsyncUpdate();
    processor.prepareToPlay (rate, blockSize);
    const auto loud = orvix::test::makeNoise ((int) (0.2 * rate), 0.9f);
    run (processor, makeInput ({ &loud, &loud, &loud, &loud }));
    const auto expected = (double) processor.fullEngine->getGainReduction();
    // The reading must be different from 0, or the comparison at the end would also pass for a
    // call that gives up and returns 0.
    ASSERT_LT (expected, -1.0);

    // The first promise tells the test that the lock is held, the second tells the holder to let
    // go. Without the first, the reading could be taken before the lock and prove nothing.
    std::promise<void> locked, release;
    auto releaseSignal = release.get_future();
    std::thread holder ([&] {
        // Held by a thread of its own, as a JUCE critical section lets the thread that owns it
        // enter again.
        const juce::ScopedLock lock (processor.engineLock);
        locked.set_value();
        releaseSignal.wait();
    });
    locked.get_future().wait();
    // Read on another thread so that a call that waits for the lock shows as a timeout of five
    // seconds instead of hanging the test.
    auto reading = std::async (std::launch::async, [&] { return processor.getGainReduction(); });
    const bool answered = reading.wait_for (std::chrono::seconds (5)) == std::future_status::ready;
    // The lock is released before anything is checked. A reading that was blocked can then finish;
    // otherwise the join and the future's get() would wait for good.
    release.set_value();
    holder.join();
    EXPECT_TRUE (answered);
    EXPECT_EQ (reading.get(), expected);
}

TEST (OrvixProcessor, EasyPowerClearsTheReadingOfTheEngineTakingOver)
{
    OrvixProcessor processor;
    processor.handleAsyncUpdate();
    processor.prepareToPlay (rate, blockSize);
    const auto loud = orvix::test::makeNoise ((int) (0.2 * rate), 0.9f);
    const auto input = makeInput ({ &loud, &loud, &loud, &loud });

    run (processor, input);
    EXPECT_LT (processor.fullEngine->getGainReduction(), -1.0f);
    setParameter (processor, "easy_power", 1.0f);
    // Checked before any audio runs, so the 0 comes from the switch itself and not from a quiet
    // block.
    EXPECT_EQ (processor.easyEngine->getGainReduction(), 0.0f);
    run (processor, input);
    EXPECT_LT (processor.getGainReduction(), -1.0);
    EXPECT_EQ (processor.getGainReduction(), (double) processor.easyEngine->getGainReduction());
    setParameter (processor, "easy_power", 0.0f);
    // This is the stronger half of the test: the full engine had a reading below -1 dB from the
    // first run, and it has to be gone when that engine takes over again.
    EXPECT_EQ (processor.fullEngine->getGainReduction(), 0.0f);
}

TEST (OrvixProcessor, SideChainLevelReachesBothEnginesByEitherPath)
{
    // Both engines must hear the side chain 36 dB lower: a loud signal then stays below the threshold.
    for (const bool throughPreparation : { false, true })
    {
        SCOPED_TRACE (throughPreparation ? "preparation" : "parameter change");
        OrvixProcessor processor;
        processor.handleAsyncUpdate();
        // The sensitivity is raised because at the default of 25 the threshold is -15 dB, too high
        // for this signal to tell a lowered side chain from an unchanged one.
        setParameter (processor, "easy_sens", 50.0f); // easy threshold -30 dB
        if (throughPreparation)
        {
            auto* level = processor.params.getParameter ("sc_level");
            // Written without setParameter(), which would dispatch the change at once and hide
            // whether the preparation applies it.
            level->setValueNotifyingHost (level->convertTo0to1 (-36.0f));
            processor.parameterSmoothers.at ("sc_level").pending = false; // only the preparation applies it
            processor.prepareToPlay (rate, blockSize);
        }
        else
        {
            processor.prepareToPlay (rate, blockSize);
            setParameter (processor, "sc_level", -36.0f);
        }

        const auto signal = orvix::test::makeNoise ((int) (0.3 * rate), 0.1f); // about -25 dB RMS
        // Main and side chain carry the same signal. At about -25 dB it is above the easy
        // threshold of -30 dB; 36 dB lower, at about -61 dB, it is below both engines' thresholds,
        // so a reduction shows that the level did not arrive.
        const auto input = makeInput ({ &signal, &signal, &signal, &signal });
        run (processor, input);
        EXPECT_GT (processor.fullEngine->getGainReduction(), -0.5f);
        setParameter (processor, "easy_power", 1.0f);
        run (processor, input);
        EXPECT_GT (processor.easyEngine->getGainReduction(), -0.5f);
    }
}

//==============================================================================
// Block processing.

TEST (OrvixProcessor, RoutingOfMainAndSideChain)
{
    using Set = juce::AudioChannelSet;
    enum Layout
    {
        stereoWithSideChain,
        sideChainDisabled,
        fourChannels
    };
    struct Case
    {
        bool standalone;
        bool extSideChain;
        Layout layout;
        bool compresses;
    };
    // Only two rows compress: the plug-in with the external side chain switched on and a layout
    // that brings one, as a second bus or as channels 3 and 4. In all the others the detector
    // hears the quiet main signal.
    const Case cases[] = {
        { false, true, stereoWithSideChain, true },
        { false, true, sideChainDisabled, false },
        { false, true, fourChannels, true },
        { false, false, stereoWithSideChain, false },
        { false, false, sideChainDisabled, false },
        { false, false, fourChannels, false },
        { true, true, stereoWithSideChain, false },
        { true, true, sideChainDisabled, false },
        { true, true, fourChannels, false },
        { true, false, stereoWithSideChain, false },
    };

    const int length = (int) (0.4 * rate);
    // The main signal is far below the threshold and causes no reduction by itself, so a drop in
    // level can only come from the loud side chain.
    const auto quiet = orvix::test::makeSine (1000.0, rate, length, 0.001f); // -60 dB
    const auto loud = orvix::test::makeNoise (length, 0.9f, 99);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.standalone ? "standalone" : "plug-in") + (c.extSideChain ? ", ext on, " : ", ext off, ")
                      + juce::String ((int) c.layout));
        // Set up before the processor is built and taken down after it is destroyed, so the
        // processor sees the same kind of program throughout its life.
        const ScopedStandalone standalone (c.standalone);
        OrvixProcessor processor;
        const auto layout = c.layout == stereoWithSideChain ? makeLayout (Set::stereo(), Set::stereo())
                            : c.layout == sideChainDisabled ? makeLayout (Set::stereo(), Set::disabled())
                                                            : makeLayout (Set::discreteChannels (4), Set::disabled());
        ASSERT_TRUE (processor.setBusesLayout (layout));
        setParameter (processor, "ext-side-chain", c.extSideChain ? 1.0f : 0.0f);
        processor.prepareToPlay (rate, blockSize);

        const auto input = c.layout == sideChainDisabled ? makeInput ({ &quiet, &quiet }) : makeInput ({ &quiet, &quiet, &loud, &loud });
        const auto output = run (processor, input);

        if (c.compresses)
        {
            EXPECT_LT (levelChangeDb (input, output), -6.0f);
            EXPECT_LT (processor.getGainReduction(), -6.0);
        }
        else
        {
            EXPECT_NEAR (levelChangeDb (input, output), 0.0f, 0.1f);
        }
    }
}

TEST (OrvixProcessor, RoutingWithoutAHookMatchesTheWorkBufferPath)
{
    // Without a pre-processing hook the host channels are routed directly; a hook that changes nothing must
    // give the very same samples, for every layout, while the input level ramps, and at an input gain of 0.
    using Set = juce::AudioChannelSet;
    struct Case
    {
        juce::AudioProcessor::BusesLayout layout;
        bool extSideChain;
        int hostChannels;
        float secondInputDb;
    };
    // Two rows give a number of host channels that does not match the layout, 5 for a stereo input
    // and 3 for a four-channel one, so both paths must also agree on spare and missing channels.
    const Case cases[] = {
        { makeLayout (Set::stereo(), Set::stereo()), true, 4, -9.0f },
        { makeLayout (Set::stereo(), Set::stereo()), false, 4, 5.0f },
        { makeLayout (Set::stereo(), Set::disabled()), true, 2, -120.0f },
        { makeLayout (Set::stereo(), Set::disabled()), false, 5, -3.0f },
        { makeLayout (Set::discreteChannels (4), Set::disabled()), true, 4, 6.0f },
        { makeLayout (Set::discreteChannels (4), Set::disabled()), false, 3, -20.0f },
    };

    const int half = 6 * blockSize;
    std::vector<std::vector<float>> signals;
    // Channels differ in level, from 0.3 to 0.7, and in their noise, so a path that swaps or
    // repeats channels gives other samples.
    for (int channel = 0; channel < 5; ++channel)
        signals.push_back (orvix::test::makeNoise (2 * half, 0.3f + 0.1f * (float) channel, 11 + channel));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.hostChannels) + " host channels, ext " + (c.extSideChain ? "on, " : "off, ")
                      + juce::String (c.secondInputDb) + " dB");
        juce::AudioBuffer<float> outputs[2];
        double reductions[2] {};
        for (const bool hooked : { false, true })
        {
            OrvixProcessor processor;
            ASSERT_TRUE (processor.setBusesLayout (c.layout));
            setParameter (processor, "ext-side-chain", c.extSideChain ? 1.0f : 0.0f);
            setParameter (processor, "threshold", -30.0f);
            if (hooked)
                processor.preProcessHook = [] (juce::AudioBuffer<float>&) {};
            processor.prepareToPlay (rate, blockSize);

            // Owned buffers: run() copies its input, and a copy of a buffer that refers to other data refers to it too.
            juce::AudioBuffer<float> first (c.hostChannels, half), second (c.hostChannels, half);
            for (int channel = 0; channel < c.hostChannels; ++channel)
            {
                first.copyFrom (channel, 0, signals[(size_t) channel].data(), half);
                second.copyFrom (channel, 0, signals[(size_t) channel].data() + half, half);
            }

            run (processor, first);
            // Changed between the two halves, so the recorded half begins with the level still
            // moving from its default to the new value.
            setParameter (processor, "in_level", levelValue (c.secondInputDb));
            outputs[hooked ? 1 : 0] = run (processor, second);
            reductions[hooked ? 1 : 0] = processor.getGainReduction();
        }

        for (int channel = 0; channel < c.hostChannels; ++channel)
            for (int i = 0; i < half; ++i)
                ASSERT_EQ (outputs[0].getSample (channel, i), outputs[1].getSample (channel, i)) << channel << ", " << i;
        EXPECT_EQ (reductions[0], reductions[1]);
    }
}

TEST (OrvixProcessor, InputLevelAppliesToTheExternalSideChain)
{
    const int length = (int) (0.4 * rate);
    const auto quiet = orvix::test::makeSine (1000.0, rate, length, 0.001f);
    const auto side = orvix::test::makeNoise (length, 0.2f, 5); // about -19 dB RMS: reduced at 0 dB input gain

    // The same side chain at two input gains: at 0 dB it stays at about -19 dB and is reduced; at
    // -30 dB it falls to about -49 dB, well under the threshold. The quiet main signal plays no
    // part in either.
    float reduction[2] {};
    for (const int i : { 0, 1 })
    {
        OrvixProcessor processor;
        setParameter (processor, "ext-side-chain", 1.0f);
        setParameter (processor, "in_level", levelValue (i == 0 ? 0.0f : -30.0f));
        processor.prepareToPlay (rate, blockSize);
        run (processor, makeInput ({ &quiet, &quiet, &side, &side }));
        reduction[i] = (float) processor.getGainReduction();
    }
    EXPECT_LT (reduction[0], -3.0f);
    EXPECT_GT (reduction[1], -0.5f);
}

TEST (OrvixProcessor, BypassEndsAtTheInputTimesBothGains)
{
    OrvixProcessor processor;
    // Make-up and mix are set away from neutral so that either would show in the output if the
    // bypass let it through. Only the input and output levels may remain.
    setParameter (processor, "make_up", 20.0f);
    setParameter (processor, "dry_wet", 50.0f);
    setParameter (processor, "in_level", levelValue (4.0f));
    setParameter (processor, "out_level", levelValue (-7.0f));
    processor.prepareToPlay (rate, blockSize);

    const auto signal = orvix::test::makeNoise ((int) (0.3 * rate), 0.5f);
    const auto input = makeInput ({ &signal, &signal, &signal, &signal });
    run (processor, input);

    setParameter (processor, "bypass", 1.0f);
    EXPECT_EQ (processor.getGainReduction(), 0.0) << "the reading is 0 once the bypass is on";
    const auto output = run (processor, input);
    EXPECT_EQ (processor.getGainReduction(), 0.0);

    // The two levels add up in dB: 4 - 7 = -3 dB, a factor of about 0.708.
    const float gain = std::pow (10.0f, (4.0f - 7.0f) / 20.0f);
    // The 75 ms ramp is 3600 samples long. One more block is left as a margin, so the comparison
    // starts at sample 4112 of 14400.
    const int rampEnd = (int) (0.075 * rate) + blockSize;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = rampEnd; i < output.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (channel, i), gain * input.getSample (channel, i), 1e-5f) << i;
}

TEST (OrvixProcessor, UnbypassStartsFromTheDrySignalWithoutAJump)
{
    // A heavy compressor whose make-up brings the level back: the compressed share is about as loud as the
    // dry one, while the same make-up on an uncompressed signal would be 20 dB louder.
    OrvixProcessor processor;
    setParameter (processor, "threshold", -30.0f);
    setParameter (processor, "ratio", 20.0f);
    setParameter (processor, "knee", 0.0f);
    setParameter (processor, "make_up", 20.0f);
    setParameter (processor, "bypass", 1.0f);
    processor.prepareToPlay (rate, blockSize);

    const auto signal = orvix::test::makeSine (200.0, rate, (int) (0.2 * rate), 1.0f);
    const auto input = makeInput ({ &signal, &signal });
    // Runs bypassed first, so that the processor has settled on the dry signal before the switch.
    run (processor, input);

    setParameter (processor, "bypass", 0.0f);
    const auto output = run (processor, input);
    // The ramp starts from the dry signal.
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR (output.getSample (0, i), input.getSample (0, i), 0.01f) << i;
    // The detectors hear the side chain one equaliser block late, so the ramp's first samples carry a little
    // uncompressed make-up; a first block compressed on a silenced side chain would reach twice the dry level.
    EXPECT_LT (output.getMagnitude (0, 0, blockSize), 1.2f);
    // The last argument is a count, not an end: this reads samples 512 to 4111, which covers the
    // rest of the 3600-sample ramp and a little beyond.
    EXPECT_LT (output.getMagnitude (0, blockSize, (int) (0.075 * rate)), 1.0f);
}

TEST (OrvixProcessor, DryWetEnds)
{
    const auto signal = orvix::test::makeNoise ((int) (0.3 * rate), 0.9f);
    const auto input = makeInput ({ &signal, &signal });
    for (const float mix : { 0.0f, 100.0f })
    {
        OrvixProcessor processor;
        ASSERT_TRUE (processor.setBusesLayout (makeLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled())));
        // Set before the preparation, and the level is read only from 0.2 s on, so no ramp of the
        // mix reaches the measurement.
        setParameter (processor, "dry_wet", mix);
        processor.prepareToPlay (rate, blockSize);
        const auto output = run (processor, input);
        if (mix == 0.0f)
            EXPECT_NEAR (levelChangeDb (input, output), 0.0f, 0.01f);
        else
            EXPECT_LT (levelChangeDb (input, output), -3.0f);
    }
}

TEST (OrvixProcessor, DryWetRampIsTheSameOnBothChannels)
{
    OrvixProcessor processor;
    ASSERT_TRUE (processor.setBusesLayout (makeLayout (juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled())));
    processor.prepareToPlay (rate, blockSize);
    // Both channels carry the same samples, so any difference in the output must come from the
    // ramp, for instance from a smoother that moves on once per channel instead of once per
    // sample.
    const auto signal = orvix::test::makeNoise ((int) (0.2 * rate), 0.9f);
    const auto input = makeInput ({ &signal, &signal });
    run (processor, input);

    setParameter (processor, "dry_wet", 0.0f);
    const auto output = run (processor, input);
    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_EQ (output.getSample (0, i), output.getSample (1, i)) << i;
    // The ramp must also arrive: with a mix of 0 the end of the output is the plain input.
    EXPECT_NEAR (levelChangeDb (input, output), 0.0f, 0.01f);
}

TEST (OrvixProcessor, UnsupportedRateSilencesTheCompressedShareOnly)
{
    // One rate below the supported ones, one above, and 0, as from a host that has no rate yet.
    for (const double unsupported : { 32000.0, 384000.0, 0.0 })
    {
        SCOPED_TRACE (unsupported);
        OrvixProcessor processor;
        processor.prepareToPlay (unsupported, blockSize);
        EXPECT_FALSE (processor.isSampleRateSupported());

        // Long enough for the fade-in at 384 kHz (28800 samples).
        const auto signal = orvix::test::makeNoise (32000, 0.5f);
        const auto input = makeInput ({ &signal, &signal, &signal, &signal });
        auto output = run (processor, input);
        // At the default mix of 100 the output is the compressed share alone, which must be
        // silent. The window starts at 30000, after the longest fade.
        EXPECT_EQ (output.getMagnitude (0, 30000, 2000), 0.0f);
        EXPECT_EQ (processor.getGainReduction(), 0.0);

        setParameter (processor, "dry_wet", 50.0f);
        // The result is thrown away: a 50 ms ramp takes 19200 samples at 384 kHz, so it ends
        // within these 32000 and the next run has a steady mix.
        run (processor, input); // the mix ramps
        output = run (processor, input);
        // Half the mix leaves half the dry signal and nothing else. Every 97th sample is enough,
        // about 330 points over the signal.
        for (int i = 0; i < output.getNumSamples(); i += 97)
            ASSERT_NEAR (output.getSample (1, i), 0.5f * input.getSample (1, i), 1e-5f);
    }
}

TEST (OrvixProcessor, OddBlocksNeverBreakTheStream)
{
    // Block sizes of 0, 1, odd lengths and blocks longer than prepared all give the output of regular blocks.
    const auto signal = orvix::test::makeNoise (9000, 0.8f);
    const auto input = makeInput ({ &signal, &signal, &signal, &signal });

    OrvixProcessor reference;
    // Both processors are prepared for 256 samples, so the only difference between them is how the
    // host cuts the stream.
    reference.prepareToPlay (rate, 256);
    const auto expected = run (reference, input, 256);

    OrvixProcessor processor;
    processor.prepareToPlay (rate, 256);
    juce::AudioBuffer<float> output (input);
    juce::MidiBuffer midi;
    // One round adds up to 5611 samples. The second round reaches 9000 with its last block cut
    // from 4096 to 1874, so each size is used twice.
    const int sizes[] = { 1, 0, 255, 1000, 3, 256, 4096 };
    int start = 0;
    // The loop ends on the position, not the index: a block of 0 samples does not move the
    // position, but the index goes on to the next size.
    for (int i = 0; start < output.getNumSamples(); ++i)
    {
        const int length = juce::jmin (sizes[i % 7], output.getNumSamples() - start);
        juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 4, start, length);
        processor.processBlock (block, midi);
        start += length;
    }
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < output.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (channel, i), expected.getSample (channel, i), 1e-5f) << i;

    // A buffer without channels or samples must pass as well, which a block of length 0 with four
    // channels does not cover.
    juce::AudioBuffer<float> empty;
    processor.processBlock (empty, midi);
}

TEST (OrvixProcessor, ProcessBlockAllocatesNothingAfterWarmUp)
{
    OrvixProcessor processor;
    // All bands and the external side chain are switched on so that the equaliser and the routing
    // do real work in the measured blocks.
    for (const unsigned band : { 0u, 1u, 2u })
        setParameter (processor, makeBandParamId (bdx::bandParamIds::powered, band), 1.0f);
    setParameter (processor, "ext-side-chain", 1.0f);
    processor.prepareToPlay (rate, blockSize);

    const auto signal = orvix::test::makeNoise (blockSize * 12, 0.8f);
    juce::AudioBuffer<float> buffer = makeInput ({ &signal, &signal, &signal, &signal });
    // Three times the prepared length, so a processor that enlarged its buffers for a long block
    // would be caught allocating.
    juce::AudioBuffer<float> longBlock (4, blockSize * 3);
    juce::MidiBuffer midi;
    run (processor, buffer); // warm-up

    struct Mode
    {
        const char* id;
        float value;
    };
    // The modes add up instead of starting afresh: the last rows bypass and return while the easy
    // engine, its vocal setting and the changed mix are still in force.
    for (const auto& mode : { Mode { "threshold", -40.0f }, Mode { "dry_wet", 40.0f }, Mode { "sc_processing", 3.0f },
                              Mode { "easy_power", 1.0f }, Mode { "easy_vocal", 1.0f }, Mode { "bypass", 1.0f },
                              Mode { "bypass", 0.0f } })
    {
        setParameter (processor, mode.id, mode.value);
        // Created after the parameter change, so only the blocks are counted and not the dispatch
        // made by setParameter(). The view below refers to existing samples and has few channels,
        // so building it allocates nothing either.
        orvix::test::ScopedAllocationCounter counter;
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 4, 0, blockSize);
        for (int i = 0; i < 10; ++i)
            processor.processBlock (view, midi);
        processor.processBlock (longBlock, midi);
        EXPECT_EQ (counter.count(), 0u) << mode.id;
    }
}

namespace
{
/** Side-chain meters measured by the test itself, so that their levels are known when it reads them. */
void useCallerMeasuredMeters (OrvixProcessor& processor)
{
    using Meter = mtr::MeterProcessor<float>;
    // To be called before prepareToPlay(), which has to prepare the new meters rather than the
    // ones they replace.
    processor.preEqMeter = std::make_unique<Meter> (Meter::Measuring::byCaller);
    processor.postEqMeter = std::make_unique<Meter> (Meter::Measuring::byCaller);
}

float measuredPeakDb (mtr::MeterProcessor<float>& meter)
{
    // Measures every block the processor left behind until none is waiting, so the level read
    // afterwards takes in the whole run.
    while (meter.measureNextBlock())
    {
    }
    return meter.getLevel (0);
}

/** Switches a side-chain band in as a steep high-pass at the frequency. */
void powerHighPass (OrvixProcessor& processor, unsigned band, float freqHz)
{
    // The band starts switched off and its power comes last, so it begins to filter with all its
    // settings in place. The type is passed as a number because the parameter stores an index.
    setParameter (processor, makeBandParamId (bdx::bandParamIds::type, band), (float) bdx::FilterType::HighPass);
    setParameter (processor, makeBandParamId (bdx::bandParamIds::slope, band), 4.0f); // 48 dB/oct
    setParameter (processor, makeBandParamId (bdx::bandParamIds::freq, band), freqHz);
    setParameter (processor, makeBandParamId (bdx::bandParamIds::powered, band), 1.0f);
}
} // namespace

TEST (OrvixProcessor, EngineHooksFeedTheMetersAndTheSideChainEqSitsInTheDetectionPath)
{
    const auto tone = orvix::test::makeSine (100.0, rate, (int) (0.5 * rate), 0.5f);
    const auto input = makeInput ({ &tone, &tone });

    struct Result
    {
        float reductionDb, preEqDb, postEqDb, grMeterDb;
    };
    // Builds a new processor for each measurement, so no meter or filter state passes from the
    // plain run to the filtered one.
    auto measure = [&] (bool highPassOn) {
        OrvixProcessor processor;
        useCallerMeasuredMeters (processor);
        if (highPassOn)
            powerHighPass (processor, 0, 4000.0f);
        processor.prepareToPlay (rate, blockSize);
        const auto output = run (processor, input);
        // The sign is turned here: a reduction counts as a positive number of dB in the result.
        return Result { -levelChangeDb (input, output), measuredPeakDb (*processor.preEqMeter),
                        measuredPeakDb (*processor.postEqMeter), processor.grMeter->getLevel (0) };
    };

    const auto plain = measure (false);
    // The tone lies 12 dB above the threshold. At a ratio of 4 a hard knee would take away 12 x (1
    // - 1/4) = 9 dB; the limit of 6 leaves room for the soft knee.
    EXPECT_GT (plain.reductionDb, 6.0f) << "a -6 dB tone is compressed at the -18 dB threshold";
    EXPECT_NEAR (plain.preEqDb, -6.0f, 1.0f);
    EXPECT_NEAR (plain.postEqDb, plain.preEqDb, 0.5f) << "switched-off bands leave the side chain alone";
    EXPECT_GT (std::abs (plain.grMeterDb), 3.0f) << "the gain-reduction meter hears the reduction";

    // A steep high-pass far above the tone in the side chain: the detector no longer hears it.
    const auto filtered = measure (true);
    EXPECT_NEAR (filtered.preEqDb, -6.0f, 1.0f);
    // The tone at 100 Hz is more than five octaves below the 4 kHz corner, at 48 dB per octave, so
    // almost nothing of it is left for the detector.
    EXPECT_LT (filtered.postEqDb, -40.0f);
    EXPECT_LT (filtered.reductionDb, 0.5f);
    EXPECT_LT (std::abs (filtered.grMeterDb), 0.5f);
}

TEST (OrvixProcessor, ReleaseResetsTheSideChainEqAndTheMeters)
{
    OrvixProcessor processor;
    useCallerMeasuredMeters (processor);
    // A band is switched on so that the equaliser has filter state that the release must clear;
    // with all bands off the test would say nothing about it.
    powerHighPass (processor, 0, 200.0f);
    const auto noise = orvix::test::makeNoise ((int) (0.2 * rate), 0.8f, 3);
    const auto input = makeInput ({ &noise, &noise });

    processor.prepareToPlay (rate, blockSize);
    const auto first = run (processor, input);
    run (processor, input); // leaves filter state, meter readings and blocks waiting behind
    processor.releaseResources();

    // Blocks still waiting would be measured after the next preparation and show levels of the old
    // signal.
    EXPECT_EQ (processor.preEqMeter->getNumSamplesWaiting(), 0);
    EXPECT_EQ (processor.postEqMeter->getNumSamplesWaiting(), 0);
    EXPECT_LE (processor.grMeter->getLevel (0), 0.0f + 1.0e-6f);
    EXPECT_GE (processor.grMeter->getLevel (0), -1.0e-6f);

    // Prepared again, the processor sounds as it did from its first preparation.
    processor.prepareToPlay (rate, blockSize);
    const auto again = run (processor, input);
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (again.getSample (0, i), first.getSample (0, i)) << i;
}

TEST (OrvixProcessor, FactoryPresetsSetOnlyWhatTheyMeanAndNameOnlyKnownParameters)
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvix-factory-" + juce::Uuid().toDashedString());
    ASSERT_TRUE (folder.createDirectory().wasOk());
    OrvixProcessor fresh;
    fresh.installFactoryPresets (folder);
    const auto files = folder.findChildFiles (juce::File::findFiles, true, "*.kvox_preset");
    EXPECT_EQ (files.size(), 49);

    // Takes the known ids from the processor itself, so a preset that names a parameter under a
    // misspelt id is found here instead of being ignored on loading.
    juce::StringArray ids;
    for (auto* parameter : fresh.getParameters())
        ids.add (dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID());

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        const auto element = cmn::PresetFile::read (file);
        ASSERT_NE (element, nullptr);
        for (int i = 0; i < element->getNumAttributes(); ++i)
        {
            const auto name = element->getAttributeName (i);
            EXPECT_TRUE (ids.contains (name) || name == "uid" || name == "preset_name") << name;
        }

        // A new processor for each preset, so settings left by one cannot hide or cause a
        // difference in the next.
        OrvixProcessor processor;
        processor.loadParameters (*element);
        for (auto* parameter : processor.getParameters())
        {
            const auto id = dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID();
            // For a parameter that belongs to no band the first part comes back empty, and such
            // parameters are skipped below, as a preset may set them freely.
            const auto [bandId, band] = parseBandParamId (id);
            // A band a preset switches in may take any settings; every other band keeps the start-up one.
            const bool bandSwitchedIn = bandId.isNotEmpty()
                                        && element->getDoubleAttribute (makeBandParamId (bdx::bandParamIds::powered, band)) > 0.5;
            if (bandId.isEmpty() || bandSwitchedIn)
                continue;
            EXPECT_NEAR (parameter->getValue(), fresh.params.getParameter (id)->getValue(), 1.0e-6f) << id;
        }
    }
    folder.deleteRecursively();
}

TEST (OrvixProcessor, SideChainBandsOfferTheirOwnControls)
{
    OrvixProcessor processor;
    ASSERT_NE (processor.sideChainEq, nullptr);
    using Options = std::array<bool, 4>; // type, gain, Q, slope
    // The two outer bands are cut filters of a fixed type, so only their slope is offered. The
    // middle band offers type, gain and Q instead, which matches the band parameters open to
    // automation.
    EXPECT_EQ (processor.sideChainEq->bandSettings[0].extraFlags, (Options { false, false, false, true }));
    EXPECT_EQ (processor.sideChainEq->bandSettings[1].extraFlags, (Options { true, true, true, false }));
    EXPECT_EQ (processor.sideChainEq->bandSettings[2].extraFlags, (Options { false, false, false, true }));
}

//==============================================================================
namespace
{
/** Every band's two stages against its parameters: what the side chain hears is what its controls show. */
void expectStagesFollowParameters (OrvixProcessor& processor)
{
    ASSERT_NE (processor.sideChainEq, nullptr);
    auto& bands = processor.sideChainEq->processor->bands;
    for (unsigned b = 0; b < (unsigned) bands.size(); ++b)
    {
        auto value = [&] (const char* suffix) { return plainValue (processor, makeBandParamId (suffix, b)); };
        // A band keeps two filter stages, and a path that updates only one of them leaves the
        // other on old settings, so both are compared.
        for (const auto* stage : { &bands[b].staticStage, &bands[b].activeStage })
        {
            SCOPED_TRACE ("band " + juce::String (b) + (stage == &bands[b].staticStage ? " static" : " active"));
            EXPECT_EQ (stage->getType(), (int) value (bdx::bandParamIds::type));
            // Type and slope are indices: the type is compared as it is, while the slope is
            // translated into a filter order through slopeOrders.
            EXPECT_EQ (stage->getOrder(), bdx::slopeOrders[(size_t) value (bdx::bandParamIds::slope)]);
            EXPECT_FLOAT_EQ ((float) stage->getFrequency(), value (bdx::bandParamIds::freq));
            EXPECT_FLOAT_EQ ((float) stage->getGainDb(), value (bdx::bandParamIds::gain));
            EXPECT_FLOAT_EQ ((float) stage->getQ(), value (bdx::bandParamIds::q));
        }
    }
}

/** Band settings other than the start values, on every band. */
void moveBands (OrvixProcessor& processor)
{
    for (unsigned b = 0; b < 3; ++b)
    {
        // The bands go to 300, 1300 and 2300 Hz, against 100, 700 and 5000 Hz at the start, so a
        // stage that missed a change or a restore differs visibly from its parameter.
        setParameter (processor, makeBandParamId (bdx::bandParamIds::freq, b), 300.0f + 1000.0f * (float) b);
        setParameter (processor, makeBandParamId (bdx::bandParamIds::type, b), 0.0f);
        setParameter (processor, makeBandParamId (bdx::bandParamIds::gain, b), 6.0f);
        setParameter (processor, makeBandParamId (bdx::bandParamIds::q, b), 2.0f);
        setParameter (processor, makeBandParamId (bdx::bandParamIds::slope, b), 2.0f);
    }
}
} // namespace

TEST (OrvixProcessor, SideChainBandStagesFollowTheirParametersOnEveryPath)
{
    struct Case
    {
        const char* name;
        std::function<void (OrvixProcessor&)> act;
    };
    const Case cases[] = {
        { "construction", [] (OrvixProcessor&) {} },
        { "bands moved", [] (OrvixProcessor& p) { moveBands (p); } },
        { "state of a fresh processor loaded after a change", [] (OrvixProcessor& p) {
             juce::MemoryBlock fresh;
             // The state comes from a processor that was never changed, and it is loaded after the
             // bands have moved, so loading has to bring the stages back along with the
             // parameters.
             OrvixProcessor().getStateInformation (fresh);
             moveBands (p);
             p.setStateInformation (fresh.getData(), (int) fresh.getSize());
         } },
        { "state with moved bands loaded into a fresh processor", [] (OrvixProcessor& p) {
             OrvixProcessor source;
             moveBands (source);
             juce::MemoryBlock moved;
             source.getStateInformation (moved);
             p.setStateInformation (moved.getData(), (int) moved.getSize());
         } },
        { "default preset loaded after a change", [] (OrvixProcessor& p) {
             // A copy taken before the bands move, so it still holds the start values when it is
             // loaded.
             const juce::XmlElement preset (*p.getCurrentPresetXml());
             moveBands (p);
             p.loadParameters (preset);
         } },
        { "A/B switch", [] (OrvixProcessor& p) {
             p.switchToBState();
             moveBands (p);
             p.switchToAState();
         } },
        { "A/B switch back", [] (OrvixProcessor& p) {
             p.switchToBState();
             moveBands (p);
             p.switchToAState();
             p.switchToBState();
         } },
        { "host reset", [] (OrvixProcessor& p) {
             // Prepared first, because a host's reset comes to a processor that is already
             // running.
             p.prepareToPlay (rate, blockSize);
             p.reset();
         } },
        { "host sets the defaults", [] (OrvixProcessor& p) {
             // The defaults are written without a dispatch after them and the stages are compared
             // right away, so band changes have to reach the filters without waiting for the
             // message loop.
             moveBands (p);
             for (auto* parameter : p.getParameters())
                 parameter->setValueNotifyingHost (parameter->getDefaultValue());
         } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        OrvixProcessor processor;
        c.act (processor);
        // Compares stages with parameters, not with fixed numbers: a path that restored the wrong
        // values in both places would pass, so the values themselves need tests of their own.
        expectStagesFollowParameters (processor);
    }
}

//==============================================================================
namespace
{
/** Runs work on a thread of its own while the calling (message) thread only waits for it, as a host
    that builds plug-ins on a worker does. Ends the program when the work dead-locks. */
void runOnWorkerWhileMessageThreadWaits (std::function<void()> work)
{
    std::promise<void> finished;
    auto done = finished.get_future();
    // Detached, because joining a thread that is dead-locked would hang the test as well. The
    // thread refers to local variables of this function, which therefore may not return before the
    // work is done.
    std::thread ([&work, &finished] {
        work();
        finished.set_value();
    }).detach();

    if (done.wait_for (std::chrono::seconds (60)) != std::future_status::ready)
    {
        std::fprintf (stderr, "the worker waits for the blocked message thread: dead-lock\n");
        // Ends the program without destructors or exit handlers, as these could wait for the stuck
        // thread too, and returning would destroy what that thread still refers to.
        std::_Exit (1);
    }
}
} // namespace

TEST (OrvixProcessor, BuiltRunAndDestroyedOnAWorkerWhileTheMessageThreadWaitsForIt)
{
    float outputRms = 0.0f;
    runOnWorkerWhileMessageThreadWaits ([&outputRms] {
        // Goes through the function by which a JUCE wrapper creates the plug-in, so the
        // construction on the worker follows the host's path.
        std::unique_ptr<juce::AudioProcessor> plugin (createPluginFilter());
        plugin->setPlayConfigDetails (2, 2, rate, blockSize);
        plugin->prepareToPlay (rate, blockSize);
        auto* threshold = dynamic_cast<OrvixProcessor&> (*plugin).params.getParameter ("threshold");
        // No dispatch is made by hand: the message thread is blocked, so this write must neither
        // wait for it nor depend on it.
        threshold->setValueNotifyingHost (threshold->convertTo0to1 (-30.0f));

        const auto sine = orvix::test::makeSine (1000.0, rate, blockSize, 0.5f);
        auto buffer = makeInput ({ &sine, &sine });
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
        outputRms = buffer.getRMSLevel (0, 0, blockSize);
        plugin->releaseResources();
        // Destroyed inside the work, so that the destructor too is covered by the time limit for a
        // dead-lock.
        plugin.reset();
    });
    // One block is enough to show that sound passes: the sine has an RMS of about 0.35, and even
    // the start of a fade-in leaves more than 0.01.
    EXPECT_GT (outputRms, 0.01f);

    // What the processor posted before it went finds it gone.
    pumpMessages();
}

TEST (OrvixProcessor, BuiltAndDestroyedOnWorkersWhileTheMessageThreadRuns)
{
    // Posted dispatches, preset installations and undo clearings race the processor's construction and
    // destruction on the worker: each must find the processor whole or not at all.
    for (int round = 0; round < 8; ++round)
    {
        std::atomic<bool> finished { false };
        // Refers to variables of this round, which is why the round ends with a join. The
        // processor is destroyed before the flag is set, so the message loop runs during its whole
        // life.
        std::thread worker ([&finished, round] {
            auto processor = std::make_unique<OrvixProcessor>();
            auto* ratio = processor->params.getParameter ("ratio");
            ratio->setValueNotifyingHost (ratio->convertTo0to1 (2.0f + (float) round)); // as a host's automation
            // Giving way in every other round shifts the destruction against the messages, so more
            // than one order of events is tried.
            if (round % 2 == 0)
                std::this_thread::yield();
            processor.reset();
            finished = true;
        });
        // Short slices of 1 ms keep delivering messages while the worker builds and destroys, and
        // let the loop notice the end soon.
        while (! finished)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        worker.join();
    }
    pumpMessages();
}

//==============================================================================
TEST (OrvixProcessor, NoSourceGivesAParameterAValueThatIsNotFinite)
{
    // Covers the kinds of parameter: linear and skewed values, a switch, a choice and a side-chain
    // band.
    const char* ids[] = { "make_up", "ratio", "threshold", "knee", "attack", "release", "dry_wet", "easy_power", "sc_processing", "SC_Hi_freq" };
    // The last text looks like an ordinary number but is too large for a double, so reading it
    // gives infinity. A check for the words alone would miss it.
    const char* texts[] = { "nan", "inf", "-inf", "1e999" };

    struct Source
    {
        const char* name;
        bool givesDefault; // a load gives the default; the other sources leave the value as it was
        std::function<void (OrvixProcessor&, juce::RangedAudioParameter&, const char* text)> apply;
    };
    const Source sources[] = {
        { "host normalised value", false, [] (OrvixProcessor&, juce::RangedAudioParameter& p, const char*) {
             // What a VST3 host sends for "nan"; the wrapper limits infinities to 0..1 before they arrive.
             p.setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
         } },
        { "text", false, [] (OrvixProcessor&, juce::RangedAudioParameter& p, const char* text) {
             p.setValueNotifyingHost (p.getValueForText (text));
         } },
        { "preset", true, [] (OrvixProcessor& processor, juce::RangedAudioParameter& p, const char* text) {
             juce::XmlElement preset (*processor.getCurrentPresetXml());
             preset.setAttribute (p.paramID, text);
             processor.loadParameters (preset);
         } },
        { "A/B record", true, [] (OrvixProcessor& processor, juce::RangedAudioParameter& p, const char* text) {
             // Writes into the stored B record and then switches to it, so the text reaches the
             // parameter only by way of the A/B switch.
             processor.abStateB.setAttribute (p.paramID, text);
             processor.switchToBState();
         } },
        { "state", true, [] (OrvixProcessor& processor, juce::RangedAudioParameter& p, const char* text) {
             juce::MemoryBlock state;
             processor.getStateInformation (state);
             // Takes the binary state apart as XML, replaces the value of the one parameter and
             // packs it again. Everything else in the state stays valid, so the result depends on
             // this value alone.
             auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
             for (auto* parameter : xml->getChildElement (0)->getChildIterator())
                 if (parameter->getStringAttribute ("id") == p.paramID)
                     parameter->setAttribute ("value", text);
             juce::AudioProcessor::copyXmlToBinary (*xml, state);
             processor.setStateInformation (state.getData(), (int) state.getSize());
         } },
    };

    for (const auto& source : sources)
        for (const auto* id : ids)
            for (const auto* text : texts)
            {
                SCOPED_TRACE (juce::String (source.name) + ", " + id + " = " + text);
                OrvixProcessor processor;
                auto* parameter = processor.params.getParameter (id);
                ASSERT_NE (parameter, nullptr);
                if (parameter->isDiscrete() && juce::String (source.name) == "text")
                    continue; // a switch or a choice reads no number from a text
                if (juce::String (source.name) == "host normalised value" && juce::String (text) != "nan")
                    continue;                                                              // the same NaN for every text
                // Away from the default, so that falling back to the default and keeping the old
                // value give different results; otherwise the two expected outcomes could not be
                // told apart.
                parameter->setValueNotifyingHost (parameter->isDiscrete() ? 1.0f : 0.25f); // away from the default
                processor.handleAsyncUpdate();
                const auto before = parameter->getValue();

                source.apply (processor, *parameter, text);
                processor.handleAsyncUpdate();
                // A load replaces the whole set of values, so a bad one falls back to the default.
                // A host's write or a text is a single change and is simply not taken.
                EXPECT_EQ (parameter->getValue(), source.givesDefault ? parameter->getDefaultValue() : before);
                EXPECT_TRUE (std::isfinite (plainValue (processor, id)));
            }
}
