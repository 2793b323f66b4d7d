/*
 * Checks the plugin's base processor through a small test product: identity, stored states, bus
 * layouts, parameter dispatch, factory presets and teardown. Setting a parameter leaves a mark,
 * and the value is handed to the product later on the message thread, so a test sets values, pumps
 * messages and then reads what takeDispatches() collected. A new processor first dispatches its
 * whole parameter set, so tests that count calls pump and discard that round before making their
 * own change.
 */
#include "TestProduct.h"

#include "support/MessagePump.h"

#include <framework/processor/PresetFile.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orvix::test;

namespace
{
// Keeps the order of the attributes, so comparing two results also compares the order in which
// they were written.
juce::StringArray attributeNames (const juce::XmlElement& element)
{
    juce::StringArray names;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        names.add (element.getAttributeName (i));
    return names;
}

/** A product whose member notes whether the editor was still open when the product's members went. */
class WatchedProcessor : public TestProcessor
{
public:
    // Static because it is read after the object is gone. It starts as true so that the test fails
    // if ~Watch() doesn't run.
    static inline bool editorOpenWhenMembersWent = true;

    // A destructor's body runs before the members are destroyed, so the editor is closed while
    // watch and the rest of the product still exist. Left to the base destructor, this would come
    // after the members are gone.
    ~WatchedProcessor() override { shutDownFramework(); }

    struct Watch
    {
        cmn::PluginProcessor& owner;
        // Members of the derived class go before the base class does, so the base part that owner
        // refers to is still alive for this call.
        ~Watch() { editorOpenWhenMembersWent = owner.getActiveEditor() != nullptr; }
    };
    Watch watch { *this };
};
} // namespace

TEST (PluginProcessor, NewProcessorReportsItsIdentity)
{
    TestProcessor p;
    EXPECT_EQ (p.getName(), "KV Orvix");
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "Default");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p.acceptsMidi() || p.producesMidi() || p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getBypassParameter(), p.params.getParameter ("bypass"));
    EXPECT_EQ (p.getAnalyserFlags(), 0);
    EXPECT_EQ (p.analyserGridFrequencies.size(), 11);

    // The equaliser's engine-wide parameters live in "otherState", hidden from the host.
    EXPECT_EQ (p.getParameters().size(), 6);
    EXPECT_NE (p.otherState.getParameter ("fft_in_on"), nullptr);
    EXPECT_EQ (p.params.getParameter ("fft_in_on"), nullptr);
    EXPECT_EQ (p.otherState.state.getType().toString(), "otherState");
    EXPECT_EQ (p.parameterSmoothers.size(), 6u);
}

TEST (PluginProcessor, ABStatesAndCurrentPresetStartWithTheConstructionValues)
{
    TestProcessor p;
    EXPECT_EQ (p.currentPresetXml.getTagName(), "KV_Orvix");
    EXPECT_EQ (p.abStateA.getTagName(), "ab_state");
    EXPECT_EQ (attributeNames (p.currentPresetXml),
               juce::StringArray ({ "in_level", "bypass", "out_level", "threshold", "mix", "punch", "uid" }));
    EXPECT_EQ (p.currentPresetXml.getStringAttribute ("uid"), cmn::PresetFile::defaultUid);
    EXPECT_EQ (p.getCurrentPresetUid(), cmn::PresetFile::defaultUid);
    // Attributes hold the normalised position, not the raw value: a threshold of -20 on a scale
    // from -60 to 0 is 40 / 60.
    EXPECT_NEAR (p.currentPresetXml.getDoubleAttribute ("in_level"), 0.7408182, 1.0e-6);
    EXPECT_NEAR (p.currentPresetXml.getDoubleAttribute ("threshold"), 40.0 / 60.0, 1.0e-6);

    for (auto* state : { &p.abStateA, &p.abStateB })
    {
        EXPECT_EQ (attributeNames (*state), attributeNames (p.currentPresetXml));
        EXPECT_TRUE (p.parametersMatch (*state));
    }
    EXPECT_TRUE (p.abStatesEqual());
    EXPECT_FALSE (p.isBStateActive());
}

TEST (PluginProcessor, BaseAcceptsMatchingMonoOrStereoLayoutsOnly)
{
    TestProcessor p;
    const auto mono = juce::AudioChannelSet::mono(), stereo = juce::AudioChannelSet::stereo();
    struct Case
    {
        juce::AudioChannelSet in, out;
        bool accepted;
    };
    // Equal channel counts aren't enough: quadraphonic to quadraphonic is refused along with the
    // mixed mono and stereo pairs.
    const Case cases[] = { { mono, mono, true },
                           { stereo, stereo, true },
                           { stereo, mono, false },
                           { mono, stereo, false },
                           { juce::AudioChannelSet::quadraphonic(), juce::AudioChannelSet::quadraphonic(), false },
                           { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.in.getDescription() + " -> " + c.out.getDescription());
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted);
    }
}

TEST (ParameterDispatch, FirstUpdateDispatchesEveryParameterOnceInIdOrder)
{
    TestProcessor p;
    EXPECT_TRUE (p.dispatches.empty()); // nothing happens before the message thread runs
    pumpMessages();

    const auto dispatches = p.takeDispatches();
    juce::StringArray ids;
    for (const auto& d : dispatches)
    {
        ids.add (d.id);
        EXPECT_TRUE (d.onMessageThread);
    }
    // The order is alphabetical by id, unlike the stored attributes, which begin with in_level and
    // bypass. The indexes below rely on it: 1 is in_level, 2 is mix and 5 is threshold.
    EXPECT_EQ (ids, juce::StringArray ({ "bypass", "in_level", "mix", "out_level", "punch", "threshold" }));
    EXPECT_NEAR (dispatches[1].value, 1.0f, 1.0e-6f); // in_level arrives as a linear gain
    EXPECT_EQ (dispatches[2].value, 100.0f);          // product values arrive raw
    EXPECT_EQ (dispatches[5].value, -20.0f);
    EXPECT_NEAR (p.parameterSmoothers.at ("out_level").getTarget(), 1.0f, 1.0e-6f);
}

TEST (ParameterDispatch, ChangesBeforeTheUpdateCollapseIntoOneCallWithTheLastValue)
{
    TestProcessor p;
    pumpMessages();
    p.takeDispatches();

    auto& bypass = p.parameter ("bypass");
    for (int i = 0; i < 10; ++i)
        bypass.setValueNotifyingHost ((i % 2 == 0) ? 1.0f : 0.0f);
    // The loop ends on 0 at i = 9, so a dispatch that missed this last call would carry 0. Eleven
    // changes arrive as one.
    bypass.setValueNotifyingHost (1.0f);
    pumpMessages();

    const auto dispatches = p.takeDispatches();
    ASSERT_EQ (dispatches.size(), 1u);
    EXPECT_EQ (dispatches[0].id, "bypass");
    EXPECT_EQ (dispatches[0].value, 1.0f);
}

TEST (ParameterDispatch, ChangeOnAnotherThreadIsDispatchedOnTheMessageThread)
{
    TestProcessor p;
    pumpMessages();
    p.takeDispatches();

    std::thread automation ([&p] {
        for (int i = 1; i <= 10; ++i)
            p.parameter ("threshold").setValueNotifyingHost (i / 20.0f);
    });
    automation.join();
    EXPECT_FALSE (p.isUpdatePending()) << "the automation thread posts nothing to the message queue";

    // The shared tick takes the marks; a watchdog, not a timing.
    auto dispatches = p.takeDispatches();
    // The marks wait for the shared tick, so messages are pumped in short turns until a dispatch
    // appears. The thread's last step sets 10 / 20 = 0.5, which is -30 on the scale from -60 to 0,
    // and its ten changes count as one call.
    for (const auto deadline = juce::Time::getMillisecondCounter() + 10000; dispatches.empty() && juce::Time::getMillisecondCounter() < deadline;)
    {
        pumpMessages (5);
        dispatches = p.takeDispatches();
    }
    ASSERT_EQ (dispatches.size(), 1u);
    EXPECT_EQ (dispatches[0].id, "threshold");
    EXPECT_FLOAT_EQ (dispatches[0].value, -30.0f);
    EXPECT_TRUE (dispatches[0].onMessageThread);
}

TEST (ParameterDispatch, OutputLevelGetsAGainTargetWithA50msRamp)
{
    TestProcessor p;
    pumpMessages();
    p.prepareToPlay (48000.0, 512);
    p.takeDispatches();

    p.parameter ("out_level").setValueNotifyingHost (1.0f);
    pumpMessages();

    const auto dispatches = p.takeDispatches();
    ASSERT_EQ (dispatches.size(), 1u);
    EXPECT_EQ (dispatches[0].id, "out_level");
    EXPECT_FLOAT_EQ (dispatches[0].value, 1.9952623f);

    auto& smoother = p.parameterSmoothers.at ("out_level");
    EXPECT_FLOAT_EQ (smoother.getTarget(), 1.9952623f);
    auto& ramp = smoother.syncTarget();
    EXPECT_TRUE (ramp.isSmoothing());
    // 50 ms at 48000 Hz is 2400 samples. Skipping 1199 makes the next value number 1200, halfway
    // from 1 to 1.9952623, which is about 1.4976; skipping 1200 more reaches the end.
    ramp.skip (1199);
    EXPECT_NEAR (ramp.getNextValue(), 1.0f + 0.5f * 0.9952623f, 1.0e-4f);
    ramp.skip (1200);
    EXPECT_FALSE (ramp.isSmoothing());
    EXPECT_FLOAT_EQ (ramp.getCurrentValue(), 1.9952623f);
}

TEST (ParameterDispatch, AChangeTheMessageThreadSeesWhileABlockRunsReachesTheDspAtTheNextBlock)
{
    // A host's automation lands while a block runs, and the message thread gets to it before the next
    // block: the DSP keeps its settings to the end of the running block, so that the same automation
    // renders the same output whenever the message thread happens to run.
    TestProcessor p;
    pumpMessages();
    p.prepareToPlay (48000.0, 512);
    pumpMessages();
    auto& smoother = p.parameterSmoothers.at ("out_level");
    const auto before = smoother.getTarget();

    std::atomic<bool> inBlock { false }, released { false };
    // Holds the block open from inside the processing: inBlock tells the test that it has begun,
    // and the audio thread spins until released is set.
    p.preProcessHook = [&] (juce::AudioBuffer<float>&) {
        inBlock = true;
        while (! released)
            std::this_thread::yield();
    };
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    std::thread audio ([&] { p.processBlock (buffer, midi); });
    ASSERT_TRUE (pumpUntil ([&] { return inBlock.load(); }));

    p.parameter ("out_level").setValueNotifyingHost (1.0f);
    // The message thread deals with the change while the block is still held, so a target that
    // moved now would alter the settings in mid-block.
    pumpPostedCalls();
    EXPECT_FLOAT_EQ (smoother.getTarget(), before);
    // Has to come before join(), because the audio thread waits for it and join() waits for the
    // thread.
    released = true;
    audio.join();

    {
        const juce::ScopedLock lock (p.frameworkLock);
        p.preProcessHook = nullptr;
    }
    p.processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (smoother.getTarget(), 1.9952623f);
}

TEST (ParameterDispatch, IgnoresOtherStateAndWritesOnlyTheActiveABElement)
{
    TestProcessor p;
    pumpMessages();
    p.takeDispatches();

    p.otherState.getParameter ("fft_in_on")->setValueNotifyingHost (0.0f);
    pumpMessages();
    EXPECT_TRUE (p.takeDispatches().empty());

    p.switchToBState();
    pumpMessages();
    // Whatever the switch itself dispatches is dropped, and A's value is noted after it, so the
    // comparison below covers just the threshold edit.
    p.takeDispatches();
    const auto aBefore = p.abStateA.getDoubleAttribute ("threshold");

    p.parameter ("threshold").setValueNotifyingHost (0.25f);
    pumpMessages();
    EXPECT_FLOAT_EQ ((float) p.abStateB.getDoubleAttribute ("threshold"), 0.25f);
    EXPECT_EQ (p.abStateA.getDoubleAttribute ("threshold"), aBefore);
}

TEST (PluginProcessor, FactoryPresetsAreInstalledOnceEvenWhenTheFirstProcessorGoesBeforeItsMessageLoop)
{
    const auto folder = cmn::PluginProcessor::getPresetsFolder();
    ASSERT_NE (folder, juce::File());
    EXPECT_TRUE (folder.getFullPathName().endsWith ("/Korvane/Plugin_Presets/KV_Orvix"));
    EXPECT_TRUE (folder.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
    folder.deleteRecursively();

    {
        TestProcessor gone; // a host's quick scan: built and destroyed before its posted call runs
    }
    // The constructor makes the folder but leaves the installation to a posted call, so an
    // existing folder alone doesn't prove that its presets were installed.
    EXPECT_TRUE (folder.isDirectory());
    EXPECT_FALSE (folder.getChildFile ("Factory.kvox_preset").existsAsFile());

    TestProcessor first;
    // The editor has to exist before messages are pumped, so that its rebuild after the
    // installation can be counted.
    std::unique_ptr<juce::AudioProcessorEditor> editor (first.createEditorIfNeeded());
    pumpMessages();
    EXPECT_EQ (first.factoryInstalls, 1) << "the folder the scan left empty is filled by the next processor";
    EXPECT_TRUE (folder.getChildFile ("Factory.kvox_preset").existsAsFile());
    EXPECT_EQ (dynamic_cast<TestEditor&> (*editor).rebuilds, 1);
    // The processor keeps a pointer to its active editor, so it is told before the editor is
    // destroyed.
    first.editorBeingDeleted (editor.get());
    editor.reset();

    // Once installed, a preset the user deleted stays deleted.
    folder.getChildFile ("Factory.kvox_preset").deleteFile();
    TestProcessor second;
    pumpMessages();
    EXPECT_EQ (second.factoryInstalls, 0);
    folder.deleteRecursively();
}

TEST (PluginProcessor, UnknownDocumentsFolderGivesNoPresetFolderAndNothingAtTheRoot)
{
    const auto savedHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
    // An empty HOME gives an empty File as the preset folder, so nothing is installed. The old
    // value is restored before the checks, so later tests get it back.
    setenv ("HOME", "", 1);
    const auto folder = cmn::PluginProcessor::getPresetsFolder();
    {
        TestProcessor p;
        pumpMessages();
        EXPECT_EQ (p.factoryInstalls, 0);
    }
    setenv ("HOME", savedHome.toRawUTF8(), 1);

    EXPECT_EQ (folder, juce::File());
    EXPECT_FALSE (juce::File ("/Documents/Korvane").exists());
    EXPECT_FALSE (juce::File ("/Korvane").exists());
}

TEST (PluginProcessor, EditorIsClosedBeforeTheProductsMembersGo)
{
    WatchedProcessor::editorOpenWhenMembersWent = true;
    {
        auto p = std::make_unique<WatchedProcessor>();
        p->createEditorIfNeeded(); // owned by the processor's teardown from here, as a host that quits
        ASSERT_NE (p->getActiveEditor(), nullptr);
        // Leaves a dispatch waiting while the processor is destroyed; the pump at the end would
        // run it on a dead object if teardown hadn't cancelled it.
        p->parameter ("mix").setValueNotifyingHost (0.5f); // a dispatch still pending
    }
    EXPECT_FALSE (WatchedProcessor::editorOpenWhenMembersWent);
    pumpMessages(); // the cancelled dispatch never reaches the destroyed product
}
