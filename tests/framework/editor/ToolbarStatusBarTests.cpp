/*
 * Tests the toolbar, the status bar and the level faders of a plug-in editor against a running
 * test processor. Most tests open an editor through OpenEditor, act on a button or a parameter and
 * then pump the message loop, because clicks and many state changes reach the controls a turn or
 * more later. Where a test wants the controls refreshed at once, it calls the toolbar's change
 * callback itself. The fader tests go partly without an editor: the level law is checked by plain
 * calls, and the bars by feeding blocks to a measurer and calling updateLevels once per tick.
 */
#include "support/EditorFixture.h"
#include "support/MessagePump.h"
#include "support/TestPluginEditor.h"

#include <framework/editor/LevelFader.h>
#include <framework/editor/PluginStatusBar.h>
#include <framework/editor/PluginToolbar.h>
#include <online/DesktopLauncher.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace orvix::test;

namespace
{
// An editor on a prepared processor, with no window around it. The teardown order matters: the
// processor hears of the editor's end first, then the editor goes, and the processor last.
struct OpenEditor
{
    OpenEditor()
    {
        processor.prepareToPlay (48000.0, 512);
        editor.reset (dynamic_cast<TestPluginEditor*> (processor.createEditorIfNeeded()));
        // Gives messages posted during construction time to arrive, so that tests start from
        // settled controls.
        pumpFor (30);
    }
    ~OpenEditor()
    {
        // A test may already have closed the editor itself; then there is nothing left to report.
        // Otherwise the processor must drop its active editor before the object is deleted, which
        // JUCE asserts in the editor's destructor.
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    cmn::PluginToolbar& toolbar() { return *editor->getToolbar(); }
    cmn::PluginStatusBar& statusBar() { return *editor->getStatusBar(); }

    // Declared before the editor, so that it is destroyed after it.
    ShellTestProcessor processor;
    std::unique_ptr<TestPluginEditor> editor;
};

/** Counts gesture starts and ends and value changes of one parameter, as a host sees them. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // Listens from construction to destruction, so the parameter has to outlive the counter, and
    // gestures made before the counter exists are not counted.
    explicit GestureCounter (juce::AudioProcessorParameter& p)
        : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    // The conditional yields the counter itself, not a copy, so the increment lands in the chosen
    // field.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
};

// triggerClick only posts the click, so the loop has to run before the button's handler has done
// its work.
void click (juce::Button& button)
{
    button.triggerClick();
    pumpFor (20);
}
} // namespace

TEST (PluginToolbar, LaysOutItsButtonsAroundTheCentredCombo)
{
    OpenEditor t;
    auto& bar = t.toolbar();
    // Shown so that its place can be checked along with the others.
    bar.setInputMutedIndicatorVisible (true);

    struct Row
    {
        int width;
        int save, saveAs, undo, redo, a, b, sync, previous, next, remove, indicator, help;
    };
    // From 1024 to 1200 the bar grows by 176 px. Help keeps to the right edge and moves by all of
    // it, the buttons from A to delete move by half, 88, with the centre. Save to redo move by 44
    // and the indicator by 132, the midpoints of the shifts on either side of them.
    const Row rows[] = {
        { 1024, 55, 98, 154, 193, 244, 270, 309, 348, 646, 702, 860, 992 },
        { 1200, 99, 142, 198, 237, 332, 358, 397, 436, 734, 790, 992, 1168 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.width);
        bar.setSize (row.width, 30);
        const std::pair<juce::Component*, int> expected[] = {
            { &bar.getSavePresetButton(), row.save },
            { &bar.getSavePresetAsButton(), row.saveAs },
            { &bar.getUndoButton(), row.undo },
            { &bar.getRedoButton(), row.redo },
            { &bar.getStateAButton(), row.a },
            { &bar.getStateBButton(), row.b },
            { &bar.getSyncButton(), row.sync },
            { &bar.getPrevPresetButton(), row.previous },
            { &bar.getNextPresetButton(), row.next },
            { &bar.getDeletePresetButton(), row.remove },
            { &bar.getInputMutedButton(), row.indicator },
            { &bar.getHelpButton(), row.help },
        };
        for (auto& [component, x] : expected)
        {
            // The tooltip tells in a failure message which button is out of place.
            EXPECT_EQ (component->getX(), x) << dynamic_cast<juce::Button*> (component)->getTooltip();
            EXPECT_EQ (component->getY(), 2);
            EXPECT_EQ (component->getHeight(), 26);
        }
        EXPECT_EQ (bar.getMenuButton().getBounds(), juce::Rectangle<int> (6, 2, 30, 26));
        EXPECT_EQ (bar.getPrevPresetButton().getWidth(), 30);
        EXPECT_EQ (bar.getNextPresetButton().getWidth(), 30);
    }
}

TEST (PluginToolbar, EnablesWhatIsPossibleAndLightsTheActiveState)
{
    OpenEditor t;
    auto& bar = t.toolbar();
    auto& processor = t.processor;
    // Called directly, as if the undo manager had just broadcast a change; the checks below need
    // not wait for its asynchronous message.
    bar.changeListenerCallback (&processor.undoManager);

    // The start-up preset is no user preset and there is no history yet.
    EXPECT_FALSE (bar.getDeletePresetButton().isEnabled());
    EXPECT_FALSE (bar.getSavePresetButton().isEnabled());
    EXPECT_TRUE (bar.getSavePresetAsButton().isEnabled());
    EXPECT_FALSE (bar.getUndoButton().isEnabled());
    EXPECT_FALSE (bar.getSyncButton().isEnabled()) << "A and B hold the same settings";
    EXPECT_TRUE (bar.getStateAButton().getToggleState());
    EXPECT_FALSE (bar.getStateBButton().getToggleState());

    // A user preset with an undoable change can be saved.
    ASSERT_TRUE (t.editor->getPresetManager()->saveNewPreset ("Mine"));
    auto& parameter = *processor.params.getParameter ("in_level");
    // A complete gesture marks this as a user's edit, in contrast to automation, which comes
    // without one.
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (0.3f);
    parameter.endChangeGesture();
    ASSERT_TRUE (processor.canUndo()) << "the user's edit is recorded as it is made";
    bar.changeListenerCallback (&processor.undoManager);
    EXPECT_TRUE (bar.getDeletePresetButton().isEnabled());
    EXPECT_TRUE (bar.getUndoButton().isEnabled());
    EXPECT_TRUE (bar.getSavePresetButton().isEnabled());

    // The lit A does nothing; the unlit B switches through the undo history, and the lights follow.
    const auto undoBefore = processor.undoManager.getNumActionsInCurrentTransaction();
    // Performing a new undoable action would either lengthen the transaction or clear the redo
    // list, so both are noted before the click on A and compared after it.
    const bool couldRedo = processor.canRedo();
    click (bar.getStateAButton());
    EXPECT_FALSE (processor.isBStateActive());
    EXPECT_EQ (processor.undoManager.getNumActionsInCurrentTransaction(), undoBefore);
    EXPECT_EQ (processor.canRedo(), couldRedo);

    click (bar.getStateBButton());
    EXPECT_TRUE (processor.isBStateActive());
    // The switch may need several turns of the loop to settle, so the buttons are refreshed in
    // each round until B is lit and sync is possible.
    EXPECT_TRUE (pumpUntil ([&] {
        bar.changeListenerCallback (&processor.undoManager);
        return bar.getStateBButton().getToggleState() && bar.getSyncButton().isEnabled();
    }));
    EXPECT_TRUE (bar.getStateBButton().getToggleState());
    EXPECT_FALSE (bar.getStateAButton().getToggleState());
    EXPECT_TRUE (bar.getSyncButton().isEnabled()) << "A kept the change, B has the state before it";
}

// Unlike the test before, this one never calls the change callback: the buttons have to update
// from messages the toolbar receives by itself.
TEST (PluginToolbar, FollowsTheListAndTheCurrentPresetThroughTheMessageLoop)
{
    OpenEditor t;
    auto& bar = t.toolbar();
    auto* manager = t.editor->getPresetManager();
    ASSERT_TRUE (pumpUntil ([&] { return ! bar.getPrevPresetButton().isEnabled(); })) << "the start-up preset is the first";
    EXPECT_FALSE (bar.getDeletePresetButton().isEnabled());

    // A Save As changes the list and the current preset but not the undo history: the buttons follow anyway.
    ASSERT_TRUE (manager->saveNewPreset ("Followed"));
    EXPECT_TRUE (pumpUntil ([&] { return bar.getDeletePresetButton().isEnabled(); })) << "a user preset can be deleted";
    EXPECT_TRUE (bar.getPrevPresetButton().isEnabled());
    // Whether a next preset exists depends on where the new one lands in the list, so the editor's
    // own answer is the yardstick.
    EXPECT_EQ (bar.getNextPresetButton().isEnabled(), t.editor->canSelectNextPreset());
    EXPECT_FALSE (t.processor.canUndo());
}

TEST (PluginToolbar, SaveThatCannotWriteSaysSoAndKeepsTheFile)
{
    OpenEditor t;
    auto& bar = t.toolbar();
    auto& manager = *t.editor->getPresetManager();
    juce::StringArray writeErrors;
    // Collects the paths of failed saves, so that both the report and the number of reports can be
    // checked.
    manager.showWriteError = [&] (const juce::File& f) { writeErrors.add (f.getFullPathName()); };

    ASSERT_TRUE (manager.saveNewPreset ("Unwritable"));
    cmn::PresetInfo saved;
    ASSERT_TRUE (manager.findPresetByUid (t.processor.getCurrentPresetUid(), saved));
    // The contents before the edit: the failed save must leave exactly these, the later successful
    // one must not.
    const auto before = saved.presetFile.loadFileAsString();
    auto& parameter = *t.processor.params.getParameter ("in_level");
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (0.3f);
    parameter.endChangeGesture();
    // The save button enables only once the toolbar has noticed the edit, and a disabled button
    // would ignore the click.
    ASSERT_TRUE (pumpUntil ([&] { return bar.getSavePresetButton().isEnabled(); }));

    // A folder the user may not write to: the last step of the save, moving the new file over the old, fails.
    manager.renameFile = [] (const juce::File&, const juce::File&) { return false; };
    click (bar.getSavePresetButton());
    EXPECT_EQ (writeErrors, juce::StringArray (saved.presetFile.getFullPathName())) << "the failed save is reported";
    EXPECT_EQ (saved.presetFile.loadFileAsString(), before);
    EXPECT_TRUE (manager.currentPresetHasChanges());

    // With the hook cleared, the same pending change is saved by the same click. The error count
    // staying at 1 shows that the second save reported nothing.
    manager.renameFile = nullptr;
    click (bar.getSavePresetButton());
    EXPECT_EQ (writeErrors.size(), 1);
    EXPECT_NE (saved.presetFile.loadFileAsString(), before);
    EXPECT_FALSE (manager.currentPresetHasChanges());
}

TEST (PluginToolbar, TheHostsAutomationLightsSyncAndLeavesUndoAlone)
{
    OpenEditor t;
    auto& bar = t.toolbar();
    auto& processor = t.processor;
    ASSERT_TRUE (pumpUntil ([&] { return ! bar.getSyncButton().isEnabled(); }));

    // As the plug-in wrapper hands the host's automation over on the audio thread.
    std::thread host ([&] {
        auto& parameter = *processor.params.getParameter ("in_level");
        for (int i = 1; i <= 100; ++i)
        {
            parameter.setValue ((float) i / 200.0f);
            parameter.sendValueChangedMessageToListeners ((float) i / 200.0f);
        }
    });
    host.join();

    // The toolbar hears of it through the message loop alone.
    EXPECT_TRUE (pumpUntil ([&] { return bar.getSyncButton().isEnabled(); })) << "A now differs from B";
    // That no undo step appears cannot be waited for, so the loop gets another 100 ms in which a
    // wrongly recorded one would turn up.
    pumpFor (100);
    EXPECT_FALSE (processor.canUndo());
    EXPECT_FALSE (bar.getUndoButton().isEnabled()) << "an undo would take back the host's automation";
}

TEST (PluginToolbar, HelpOpensTheManualLaterAndNotAfterTheToolbarIsGone)
{
    juce::StringArray launched;
    // Takes the launch calls for the length of the test and answers true, so no browser is
    // started. The list it writes to is declared first and therefore outlives it.
    cmn::DesktopLauncher::ScopedOverride recorder ([&] (const juce::StringArray& arguments) {
        launched = arguments;
        return true;
    });

    {
        OpenEditor t;
        t.toolbar().getHelpButton().triggerClick();
        EXPECT_TRUE (launched.isEmpty()) << "the browser opens a message-loop turn later";
        EXPECT_TRUE (pumpUntil ([&] { return ! launched.isEmpty(); }));
        const juce::StringArray expected { juce::String ("xdg-open"), t.processor.getManualUrl() };
        EXPECT_EQ (launched, expected);
    }

    // Emptied, since the second half proves its point by the list staying empty.
    launched.clear();
    {
        OpenEditor t;
        t.toolbar().getHelpButton().triggerClick();
        // The editor goes while the click is still queued. The null pointer left behind keeps the
        // OpenEditor destructor from reporting the editor a second time.
        t.processor.editorBeingDeleted (t.editor.get());
        t.editor.reset();
    }
    ASSERT_TRUE (pumpPostedCalls()); // the click, then the call it would post
    EXPECT_TRUE (launched.isEmpty());
}

TEST (PluginToolbar, PreviousAndNextStopAtTheEndsOfTheList)
{
    OpenEditor t;
    auto& bar = t.toolbar();
    auto* manager = t.editor->getPresetManager();
    ASSERT_TRUE (manager->saveNewPreset ("One"));
    ASSERT_TRUE (manager->saveNewPreset ("Two"));
    const auto count = manager->getNumPresets();
    ASSERT_GE (count, 2);
    // The combo serves as the source handed to the change callback, which sets off the enabling
    // pass for the preset buttons.
    auto* comboChanges = dynamic_cast<juce::ChangeBroadcaster*> (bar.getPresetCombo());
    ASSERT_NE (comboChanges, nullptr);

    // Item ids count from 1 to the number of presets; -1 stands for a current preset that is not
    // in the list and so matches neither end.
    auto currentItem = [&] {
        cmn::PresetInfo info;
        return manager->findPresetByUid (t.processor.getCurrentPresetUid(), info) ? info.itemId : -1;
    };

    // Nothing happens at the ends; the next enabling pass disables the button there.
    ASSERT_TRUE (manager->loadPreset (1));
    // Forced on, because a disabled button would swallow the click and the handler's own stop at
    // the end of the list would go untested.
    bar.getPrevPresetButton().setEnabled (true);
    click (bar.getPrevPresetButton());
    EXPECT_EQ (currentItem(), 1);
    bar.changeListenerCallback (comboChanges);
    EXPECT_FALSE (bar.getPrevPresetButton().isEnabled());
    EXPECT_TRUE (bar.getNextPresetButton().isEnabled());

    ASSERT_TRUE (manager->loadPreset (count));
    bar.changeListenerCallback (comboChanges);
    EXPECT_FALSE (bar.getNextPresetButton().isEnabled());
    EXPECT_TRUE (bar.getPrevPresetButton().isEnabled());
    bar.getNextPresetButton().setEnabled (true);
    click (bar.getNextPresetButton());
    EXPECT_EQ (currentItem(), count);

    // Away from the end the button does step: from the last item to the one before it.
    click (bar.getPrevPresetButton());
    EXPECT_TRUE (pumpUntil ([&] { return currentItem() == count - 1; }));
}

//==============================================================================
TEST (PluginStatusBar, LaysOutFadersBypassAndSlider)
{
    OpenEditor t;
    auto& bar = t.statusBar();
    bar.createSlider ("Mix");
    bar.createSlider ("Mix"); // a second call replaces the first
    bar.setSize (1024, 30);

    // The faders and the slider are 180 px wide with gaps of 30. From the right of 1024, the
    // output fader starts at 1024 - 30 - 180 = 814 and the slider at 814 - 30 - 180 = 604. On the
    // left, the bypass switch starts at 180 + 30 = 210.
    EXPECT_EQ (bar.getInputFader()->getBounds(), juce::Rectangle<int> (0, 0, 180, 30));
    EXPECT_EQ (bar.getOutputFader()->getBounds(), juce::Rectangle<int> (814, 0, 180, 30));
    EXPECT_EQ (bar.getSlider()->getBounds(), juce::Rectangle<int> (604, 0, 180, 30));
    // Measured with the live font, because text widths differ between machines; rounded up to
    // whole pixels before it is tripled.
    const auto captionWidth = (int) std::ceil (cmn::PluginLookAndFeel::getInstance()->mainFont.getStringWidthFloat ("Bypass:"));
    EXPECT_EQ (bar.getBypassSwitch()->getBounds(), juce::Rectangle<int> (210, 0, 3 * captionWidth, 30));
    // Two faders, the switch and one slider: a fifth child would mean that the first slider was
    // left behind.
    EXPECT_EQ (bar.getNumChildComponents(), 4);

    bar.setSize (100, 30); // too narrow: every child gets what is left, never a negative width
    for (auto* child : bar.getChildren())
        EXPECT_GE (child->getWidth(), 0);
}

TEST (PluginStatusBar, BypassFollowsTheHostAndDrawsWithoutItsImage)
{
    OpenEditor t;
    auto& bypass = *t.statusBar().getBypassSwitch();
    EXPECT_FALSE (bypass.getToggleState());
    t.processor.params.getParameter ("bypass")->setValueNotifyingHost (1.0f);
    pumpFor (30);
    EXPECT_TRUE (bypass.getToggleState());

    bypass.setSize (150, 30);
    const auto on = bypass.createComponentSnapshot (bypass.getLocalBounds());
    // Without its image the switch has to draw by other means. The test asks for a valid snapshot,
    // not for particular pixels.
    bypass.switchImage = {};
    const auto fallback = bypass.createComponentSnapshot (bypass.getLocalBounds());
    EXPECT_TRUE (on.isValid());
    EXPECT_TRUE (fallback.isValid());
}

//==============================================================================
TEST (LevelFader, LawTextAndSnapping)
{
    // The expected values fit position = exp ((dB - 6) / 20). 0 dB gives exp (-0.3) = 0.7408, and
    // position 0.1 gives 20 ln (0.1) + 6 = -40.05 dB. The formula would give about 0.005 at -100
    // dB, but there the fader is at exactly 0.
    EXPECT_NEAR (cmn::LevelFader::levelToPosition (0.0), 0.7408, 1.0e-4);
    EXPECT_NEAR (cmn::LevelFader::positionToLevel (0.1), -40.05, 0.01);
    EXPECT_EQ (cmn::LevelFader::levelToPosition (-100.0), 0.0);

    cmn::LevelFader::VolumeSlider slider;
    // 0.7412 is about +0.01 dB, which rounds to zero and must then read "0 dB" without a sign. 0.5
    // is -7.86 dB and shows as -7.9.
    const std::pair<double, const char*> texts[] = {
        { 1.0, "+6.0 dB" },
        { std::exp (-0.3), "0 dB" },
        { 0.7412, "0 dB" },
        { 0.5, "-7.9 dB" },
        { 0.0, "-inf" },
    };
    for (auto& [position, text] : texts)
        EXPECT_EQ (slider.getTextFromValue (position), text) << position;

    // Close to 0 dB a drag sticks: 0.12 dB lands exactly on the zero position. A position a hair
    // above the bottom drops to 0, and elsewhere levels round to tenths, -12.34 dB becoming -12.3.
    EXPECT_EQ (slider.snapValue (cmn::LevelFader::levelToPosition (0.12), juce::Slider::absoluteDrag), cmn::LevelFader::zeroDbPosition());
    EXPECT_EQ (slider.snapValue (cmn::LevelFader::levelToPosition (-100.04) + 1.0e-12, juce::Slider::absoluteDrag), 0.0);
    EXPECT_NEAR (cmn::LevelFader::positionToLevel (slider.snapValue (cmn::LevelFader::levelToPosition (-12.34), juce::Slider::absoluteDrag)), -12.3, 1.0e-9);
}

TEST (LevelFader, DoubleClickIsOneGestureAndOneUndoStep)
{
    OpenEditor t;
    auto& processor = t.processor;
    auto& parameter = *processor.params.getParameter ("in_level");
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (0.3f);
    parameter.endChangeGesture();
    // The tree takes the value on its own timer; the reset must land in a transaction of its own.
    auto storedValue = [&] { return (float) processor.params.state.getChildWithProperty ("id", "in_level").getProperty ("value"); };
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (storedValue() - parameter.convertFrom0to1 (0.3f)) < 1.0e-4f; }));
    processor.undoManager.beginNewTransaction();

    // Attached after the set-up edit, so that the gesture of that edit is not counted.
    GestureCounter counter (parameter);
    auto& slider = t.statusBar().getInputFader()->getVolumeSlider();
    slider.setSize (150, 26);
    // The event is built by hand with a click count of 2 and passed straight to the slider, so no
    // real mouse input is involved.
    slider.mouseDoubleClick (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                               &slider, &slider, juce::Time::getCurrentTime(), {}, juce::Time::getCurrentTime(), 2, false));
    // Undo works on what the tree has recorded, so the reset has to arrive there before it can be
    // taken back.
    ASSERT_TRUE (pumpUntil ([&] { return std::abs (storedValue() - parameter.convertFrom0to1 (0.3f)) > 1.0e-3f; }));
    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    // The fader's position is the parameter's real value, so it is normalised before it is
    // compared with getValue.
    EXPECT_NEAR (parameter.getValue(), parameter.convertTo0to1 ((float) cmn::LevelFader::zeroDbPosition()), 1.0e-4);

    processor.undo();
    EXPECT_NEAR (parameter.getValue(), 0.3f, 1.0e-4) << "one undo step takes the reset back";
}

TEST (LevelFader, BarsFollowTheMeasurersChannelsAndLevels)
{
    cmn::LevelFader fader (nullptr);
    fader.setSize (200, 30);
    cmn::LevelMeasurer::Ptr measurer (new cmn::LevelMeasurer());
    fader.setLevelMeasurer (measurer.get());
    EXPECT_TRUE (fader.isPolling());

    // Fills all channels with one constant, so the peak of a block equals the gain: 1.0 is 0 dB
    // and 2.0 about +6.02 dB.
    auto feed = [&] (int channels, float gain) {
        juce::AudioBuffer<float> block (channels, 64);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), gain, 64);
        measurer->process (block, 64);
    };

    // Mono gets one bar and stereo two; six channels still share two. The blocks are silent
    // because only the channel count matters here.
    const std::pair<int, int> channelsToBars[] = { { 1, 1 }, { 2, 2 }, { 6, 2 } };
    for (auto [channels, expectedBars] : channelsToBars)
    {
        feed (channels, 0.0f);
        fader.updateLevels();
        EXPECT_EQ (fader.getNumBars(), expectedBars) << channels;
    }

    // A step to 0 dB lights the bar to 0.7408 at once; then it falls by 0.97 a tick.
    feed (2, 1.0f);
    fader.updateLevels();
    EXPECT_NEAR (fader.getBar (0)->level.load(), 0.7408f, 1.0e-4f);
    // No block was fed since the last tick, so there is no new peak to hold the bar up: 0.7408 *
    // 0.97 = 0.7186.
    fader.updateLevels();
    EXPECT_NEAR (fader.getBar (0)->level.load(), 0.7408f * 0.97f, 1.0e-4f);

    // A peak above +5.6 dB lights the lamp for 22 more ticks.
    feed (2, 2.0f);
    fader.updateLevels();
    EXPECT_GT (fader.getBar (1)->clip.load(), 0.5f);
    // One tick past the hold time, so that the lamp is seen going out too: lit through tick 22,
    // dark at 23.
    for (int tick = 1; tick <= 23; ++tick)
    {
        fader.updateLevels();
        EXPECT_EQ (fader.getBar (1)->clip.load() > 0.5f, tick <= 22) << tick;
    }

    // Without a measurer there is nothing to show, so the bars go and polling ends.
    fader.setLevelMeasurer (nullptr);
    EXPECT_EQ (fader.getNumBars(), 0);
    EXPECT_FALSE (fader.isPolling());
}

TEST (LevelFader, BarsShownAgainFallAsIfTheyHadGoneOnAndShowNothingThatCameUnseen)
{
    // The window unmapped while the bars stand high, then a burst and silence: shown again, the bars stand where
    // the missed ticks would have left them, and the burst nobody saw does not light them.
    ShellTestProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    // This test needs a real window, because polling depends on whether the editor is showing.
    EditorWindow window (processor);
    auto& editor = dynamic_cast<cmn::PluginEditor&> (*window.getEditor());
    auto& manager = *editor.getRenderManager();
    auto& fader = *editor.getStatusBar()->getInputFader();
    auto feed = [&] (float gain) {
        juce::AudioBuffer<float> block (2, 64);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), gain, 64);
        // Goes straight to the measurer the input fader reads, without the processor's audio
        // callback in between.
        processor.inputMeasurer->process (block, 64);
    };
    auto level = [&] { return fader.getBar (0)->level.load(); };

    ASSERT_TRUE (pumpUntil ([&] { return manager.isEditorShowing(); }));
    feed (1.0f);
    ASSERT_TRUE (pumpUntil ([&] { return fader.getNumBars() == 2 && level() > 0.7f; }));

    auto& peer = *window.getWindow().getPeer();
    peer.setVisible (false);
    // Polling has to have stopped before the level is noted and the burst is fed; a late tick
    // would change the one or show the other.
    ASSERT_TRUE (pumpUntil ([&] { return ! manager.isEditorShowing() && fader.getPollIntervalMs() == 0; }));
    const auto levelWhenHidden = level();
    feed (1.0f);
    feed (0.0f);
    // At least 15 ticks unseen; the bars are to have fallen by 10 of them, well clear of the clock's grain.
    pumpFor (600);
    // Ten ticks leave 0.97^10, about 0.74 of the height, so a bar hidden at 0.74 must come back
    // below roughly 0.55. A bar lit by the burst would stand at 0.7408 and fail.
    const auto fallen = levelWhenHidden * std::pow (cmn::LevelFader::decayPerTick, 10.0f);

    peer.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return manager.isEditorShowing(); }));
    EXPECT_LT (level(), fallen) << "the first frame";
    float highest = 0.0f;
    const auto shownAt = juce::Time::getMillisecondCounterHiRes();
    // Used as a sampler: the condition turns true only when five update intervals have passed, and
    // until then each round records the highest level seen.
    pumpUntil ([&] {
        highest = juce::jmax (highest, level());
        return juce::Time::getMillisecondCounterHiRes() - shownAt > 5 * cmn::LevelFader::updateIntervalMs;
    });
    EXPECT_LT (highest, fallen) << "the following ticks";
    // An interval above 0 shows that the fader polls again after the pause.
    EXPECT_GT (fader.getPollIntervalMs(), 0);
}
