/*
 * Exercises the editor shell through a test product: panel layout, frame placement, size limits,
 * saved state, keyboard shortcuts, the update checker and dropped preset files. Editors are made
 * through the processor with createEditorIfNeeded() and are reported back through
 * editorBeingDeleted() before they are destroyed, as a host does it. Size and frame position are
 * held by the processor, which is why they can outlive an editor and pass through a saved state
 * into another processor. Options must be in the processor before the editor is made, and the
 * preset tests pump posted calls before they count presets.
 */
#include "support/EditorFixture.h"
#include "support/TestPluginEditor.h"

#include <plugin/WebAddresses.h>

#include <gtest/gtest.h>

using namespace orvix::test;

namespace
{
/** A prepared test product and its editor, made the way a host makes them (not shown on the display). */
struct EditorUnderTest
{
    explicit EditorUnderTest (TestEditorOptions options = {})
    {
        // The options come first, since open() makes the editor from them.
        processor.editorOptions = options;
        processor.prepareToPlay (48000.0, 512);
        open();
    }

    ~EditorUnderTest() { close(); }

    void open() { editor.reset (dynamic_cast<TestPluginEditor*> (processor.createEditorIfNeeded())); }
    // Reports the editor to the processor before deleting it, as JUCE requires; otherwise the
    // processor would keep a dead editor as its active one. The null check allows a second call,
    // which happens when a test closes early and the destructor closes again.
    void close()
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Declared first, so it outlives the editor that refers to it.
    ShellTestProcessor processor;
    std::unique_ptr<TestPluginEditor> editor;
};

TestEditorOptions withoutControlPanel()
{
    TestEditorOptions options;
    // An empty size means no panel, and the editor then has no frame either.
    options.controlPanelSize = {};
    return options;
}
} // namespace

TEST (PluginEditor, LaysOutStripsMainPanelAndRightPanel)
{
    EditorUnderTest t;
    auto& editor = *t.editor;
    ASSERT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 0, 1024, 700));

    // The strips above and below take 30 px each: 700 - 60 = 640.
    EXPECT_EQ (editor.getMainPanel()->getBounds(), juce::Rectangle<int> (0, 30, 1024, 640));
    // Its place at 1024 - 250 = 774 is already set while it is hidden, but the main panel gives up
    // that width only once it is shown.
    EXPECT_EQ (editor.getRightPanel().getBounds(), juce::Rectangle<int> (774, 30, 250, 640));
    EXPECT_FALSE (editor.getRightPanel().isVisible());

    editor.getRightPanel().setVisible (true);
    EXPECT_EQ (editor.getMainPanel()->getBounds(), juce::Rectangle<int> (0, 30, 774, 640));

    // The close button hands the width back to the main panel.
    editor.getRightPanel().getCloseButton().triggerClick();
    // The click is posted, so the panel closes only after the loop has run.
    EXPECT_TRUE (pumpUntil ([&] { return ! editor.getRightPanel().isVisible(); }, 1000));
    EXPECT_EQ (editor.getMainPanel()->getBounds(), juce::Rectangle<int> (0, 30, 1024, 640));

    // setSize() does not pass through the constrainer, so the layout must cope with sizes below
    // the minimum. With 20 px for strips of 30 px the panel height stops at 0.
    editor.setSize (1024, 20); // lower than the toolbar strip
    EXPECT_EQ (editor.getMainPanel()->getHeight(), 0);
}

TEST (PluginEditor, PlacesTheFrameFromTheStoredFractionsInsideTheMainPanel)
{
    // x and y are where the frame's centre lies as fractions of the main panel. The frame is then
    // pushed back inside: at (0.5, 0) the centre is (512, 30), which gives a left edge of 312 and
    // a top of -70, raised to 30.
    struct Case
    {
        float x, y;
        juce::Point<int> expected;
    };
    // Main panel (0, 30, 1024, 640), frame 400 x 200.
    const Case cases[] = {
        { 0.5f, 0.0f, { 312, 30 } },  // centred, touching the top
        { 1.0f, 1.0f, { 624, 470 } }, // flush with the right and bottom edges, never beyond
        { 0.0f, 0.5f, { 0, 250 } },
        { 0.25f, 0.25f, { 56, 90 } },
    };
    EditorUnderTest t;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        t.processor.ctrlPanelX = c.x;
        t.processor.ctrlPanelY = c.y;
        t.editor->updateControlPanelPosition();
        EXPECT_EQ (t.editor->getControlPanelFrame()->getBounds(), juce::Rectangle<int> (c.expected.x, c.expected.y, 400, 200));
    }

    // Moving the frame to a screen point stores that point's fractions and places the frame there.
    auto& panel = *t.editor->getMainPanel();
    // The call takes a screen point, hence the conversion. (512, 320) is the middle of the 1024 x
    // 640 panel, so both fractions become 0.5 and the 400 x 200 frame starts at (312, 250).
    t.editor->moveControlPanelTo (panel.localPointToGlobal (juce::Point<int> (512, 320)));
    EXPECT_FLOAT_EQ (t.processor.ctrlPanelX.load(), 0.5f);
    EXPECT_FLOAT_EQ (t.processor.ctrlPanelY.load(), 0.5f);
    EXPECT_EQ (t.editor->getControlPanelFrame()->getPosition(), juce::Point<int> (312, 250));

    // Points outside the panel are held to its edges.
    t.editor->moveControlPanelTo (panel.localPointToGlobal (juce::Point<int> (-300, 5000)));
    // -300 is left of the panel and gives 0; 5000 is below it and gives 1.
    EXPECT_EQ (t.editor->getControlPanelRelativePosition (panel.localPointToGlobal (juce::Point<int> (-300, 5000))), juce::Point<float> (0.0f, 1.0f));
}

TEST (PluginEditor, SizeLimitsFollowTheControlPanel)
{
    // The minimum follows the panel: 300 + 120 = 420 by 150 + 200 = 350 for the small one. Without
    // a panel a fixed 1024 x 600 applies.
    struct Case
    {
        TestEditorOptions options;
        juce::Rectangle<int> expectedMin;
    };
    TestEditorOptions small;
    small.controlPanelSize = { 0, 0, 300, 150 };
    const Case cases[] = {
        { {}, { 0, 0, 520, 400 } },                     // panel 400 x 200: + 120 wide, + 200 high in a plug-in
        { small, { 0, 0, 420, 350 } },                  //
        { withoutControlPanel(), { 0, 0, 1024, 600 } }, //
    };
    for (const auto& c : cases)
    {
        EditorUnderTest t (c.options);
        int minW = 0, minH = 0, maxW = 0, maxH = 0;
        t.editor->getSizeLimits (minW, minH, maxW, maxH);
        EXPECT_EQ (juce::Rectangle<int> (minW, minH), c.expectedMin);
        EXPECT_EQ (maxW, 10000);
        EXPECT_EQ (maxH, 10000);
        // The constrainer is what limits resizing by the user, so it must carry the same numbers
        // that getSizeLimits() reports.
        auto* constrainer = t.editor->getConstrainer();
        ASSERT_NE (constrainer, nullptr);
        EXPECT_EQ (constrainer->getMinimumWidth(), minW);
        EXPECT_EQ (constrainer->getMaximumHeight(), 10000);
    }
}

TEST (PluginEditor, GrowsToTheLimitsAtInitialiseAndStoresTheSizeOnlyAfterIt)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> expected;
    };
    // Without a control panel the minimum is 1024 x 600, and each direction grows on its own: 1100
    // x 500 keeps its width and gains only height.
    const Case cases[] = {
        { 300, 300, { 1024, 600 } },  // too small both ways
        { 1100, 500, { 1100, 600 } }, // too low only
        { 1100, 700, { 1100, 700 } }, // large enough: only laid out
    };
    for (const auto& c : cases)
    {
        auto options = withoutControlPanel();
        options.width = c.width;
        options.height = c.height;
        ShellTestProcessor processor;
        processor.editorOptions = options;
        int widthBeforeInitialise = 0;
        // The hook runs inside createEditorIfNeeded(), so the locals it captures by reference are
        // still alive.
        processor.beforeInitialise = [&] (TestPluginEditor& e) {
            // Two different widths make sure a real resize happens, as setting the present size
            // again would trigger no layout.
            e.setSize (c.width + 1, c.height); // layouts before initialise leave the processor alone
            e.setSize (c.width, c.height);
            widthBeforeInitialise = processor.savedEditorWidth.load();
        };
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        // -1 means that no size has been stored yet.
        EXPECT_EQ (widthBeforeInitialise, -1);
        EXPECT_EQ (editor->getLocalBounds(), c.expected);
        EXPECT_EQ (processor.savedEditorWidth.load(), -1) << "growing at initialise is not a resize by the user";

        // From here on a resize counts as the user's and must reach the processor.
        editor->setSize (1300, 900);
        EXPECT_EQ (processor.savedEditorWidth.load(), 1300);
        EXPECT_EQ (processor.savedEditorHeight.load(), 900);
        processor.editorBeingDeleted (editor.get());
    }
}

TEST (PluginEditor, SizeAndFramePositionSurviveSaveLoadAndReopen)
{
    // Both values live outside the inner block, so they outlast the first processor and its
    // editor.
    juce::MemoryBlock state;
    juce::Rectangle<int> framePlace;
    {
        EditorUnderTest t;
        t.editor->setSize (1200, 800);
        // In the 1200 x 740 main panel the 400 x 200 frame spans 700 to 1100 and 400 to 600, clear
        // of the edges. A frame held at an edge could hide a wrongly restored fraction.
        t.editor->moveControlPanelTo (t.editor->getMainPanel()->localPointToGlobal (juce::Point<int> (900, 500)));
        framePlace = t.editor->getControlPanelFrame()->getBounds();
        // Closed before saving, so the state has to come from what the processor kept and not from
        // a live editor.
        t.close();
        t.processor.getStateInformation (state);
    }

    ShellTestProcessor restored;
    // Loaded before the editor is made, because the editor takes its size and frame place from the
    // processor when it opens.
    restored.setStateInformation (state.getData(), (int) state.getSize());
    restored.prepareToPlay (48000.0, 512);
    std::unique_ptr<juce::AudioProcessorEditor> editor (restored.createEditorIfNeeded());
    EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1200, 800));
    auto* testEditor = dynamic_cast<TestPluginEditor*> (editor.get());
    EXPECT_EQ (testEditor->getControlPanelFrame()->getBounds(), framePlace);
    restored.editorBeingDeleted (editor.get());
}

TEST (PluginEditor, DamagedStoredSizeAndPositionStayInsideTheLimits)
{
    // Not a number, infinite, far too large, negative and zero: text that parses badly or parses
    // to a value outside the limits.
    const char* values[] = { "NaN", "1e30", "-5", "0", "100000", "-1e30", "inf" };
    for (auto* value : values)
    {
        SCOPED_TRACE (value);
        ShellTestProcessor processor;
        juce::MemoryBlock state;
        // Starting from a genuine state keeps the rest of the document valid, so only the four
        // changed attributes are put to the test.
        processor.getStateInformation (state);
        auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
        ASSERT_NE (xml, nullptr);
        // Child elements count from 0, so this is the second one.
        auto* other = xml->getChildElement (1);
        for (auto* attribute : { "wnd.x", "wnd.y", "ctrl.x", "ctrl.y" })
            other->setAttribute (attribute, value);
        juce::MemoryBlock damaged;
        juce::AudioProcessor::copyXmlToBinary (*xml, damaged);
        processor.setStateInformation (damaged.getData(), (int) damaged.getSize());

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        // A cast to a reference throws if the editor has another type, so no null check is needed.
        auto& e = dynamic_cast<TestPluginEditor&> (*editor);
        // 520 x 400 is the minimum for the default 400 x 200 control panel.
        EXPECT_GE (e.getWidth(), 520);
        EXPECT_GE (e.getHeight(), 400);
        EXPECT_LE (e.getWidth(), 10000);
        EXPECT_LE (e.getHeight(), 10000);
        EXPECT_TRUE (e.getMainPanel()->getBounds().contains (e.getControlPanelFrame()->getBounds()))
            << e.getControlPanelFrame()->getBounds().toString() << " in " << e.getMainPanel()->getBounds().toString();
        processor.editorBeingDeleted (editor.get());
    }
}

TEST (PluginEditor, CtrlUpCollapsesAndCtrlDownExpandsTheFrame)
{
    // The consumed flag follows the change of state: a shortcut that finds the frame already as
    // asked returns false. Shift held together with Ctrl does not stop it.
    struct Case
    {
        bool collapsedBefore;
        juce::KeyPress key;
        bool consumed;
        bool collapsedAfter;
    };
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const Case cases[] = {
        { false, juce::KeyPress (juce::KeyPress::upKey, ctrl, 0), true, true },
        { true, juce::KeyPress (juce::KeyPress::downKey, ctrl, 0), true, false },
        { true, juce::KeyPress (juce::KeyPress::upKey, ctrl, 0), false, true },     // already collapsed
        { false, juce::KeyPress (juce::KeyPress::downKey, ctrl, 0), false, false }, // already expanded
        { false, juce::KeyPress (juce::KeyPress::upKey, ctrl | juce::ModifierKeys::shiftModifier, 0), true, true },
        { false, juce::KeyPress (juce::KeyPress::upKey), false, false }, // no Ctrl
        { false, juce::KeyPress ('a', ctrl, 'a'), false, false },
    };
    EditorUnderTest t;
    auto& frame = dynamic_cast<TestControlPanelFrame&> (*t.editor->getControlPanelFrame());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        // Sets the start state for each case, so no case depends on the one before it.
        frame.setCollapsed (c.collapsedBefore);
        EXPECT_EQ (t.editor->keyPressed (c.key), c.consumed);
        EXPECT_EQ (frame.isCollapsed(), c.collapsedAfter);
    }

    EditorUnderTest bare (withoutControlPanel());
    EXPECT_EQ (bare.editor->getControlPanelFrame(), nullptr);
    EXPECT_FALSE (bare.editor->keyPressed (juce::KeyPress (juce::KeyPress::upKey, ctrl, 0)));
    EXPECT_FALSE (bare.editor->keyPressed (juce::KeyPress (juce::KeyPress::downKey, ctrl, 0)));
    // Without a frame the relative position falls back to (0, 0).
    EXPECT_EQ (bare.editor->getControlPanelRelativePosition ({ 100, 100 }), juce::Point<float>());
}

TEST (PluginEditor, MakesItsUpdateCheckerOnTheVersionFileOfTheAddressTable)
{
    auto addresses = orvix::product::getWebAddresses();
    // A loopback address, so that nothing leaves the machine. The table has to be changed before
    // the editor is made, since the checker takes its address from it.
    addresses.versionFile = "http://127.0.0.1:9/KV_Orvix.json";
    orvix::product::setWebAddresses (addresses);

    EditorUnderTest t;
    ASSERT_NE (t.editor->getVersionChecker(), nullptr);
    EXPECT_EQ (t.editor->getVersionChecker()->getVersionFileUrl(), "http://127.0.0.1:9/KV_Orvix.json");
    // Opening the editor alone does not start a check.
    EXPECT_FALSE (t.editor->getVersionChecker()->isCheckInProgress());
}

TEST (PluginEditor, AcceptsDroppedPresetFilesAndStepsWithinTheList)
{
    EditorUnderTest t (withoutControlPanel());
    auto& editor = *t.editor;
    auto* manager = editor.getPresetManager();
    ASSERT_NE (manager, nullptr);
    // Presets arriving after the count below would break the comparison with presetsBefore + 1.
    ASSERT_TRUE (pumpPostedCalls()); // the factory presets arrive through a call the processor posted
    manager->rebuildPresetList();
    const int presetsBefore = manager->getNumPresets();

    // The random part of the name keeps runs at the same time out of each other's folder.
    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvix-drop-" + juce::Uuid().toDashedString());
    folder.createDirectory();
    const auto notes = folder.getChildFile ("notes.txt");
    notes.replaceWithText ("hello");
    // The extension is in capitals here and in lower case in the next test; both have to be
    // accepted.
    const auto preset = folder.getChildFile ("Dropped.KVOX_PRESET");
    ASSERT_TRUE (manager->makePresetXml ("dropped-uid", "Dropped")->writeTo (preset));

    EXPECT_FALSE (editor.isInterestedInFileDrag ({ notes.getFullPathName() }));
    // One preset among the files is enough to accept the drag. The drop then takes the preset and
    // passes over the text file, so the list grows by exactly one.
    EXPECT_TRUE (editor.isInterestedInFileDrag ({ notes.getFullPathName(), preset.getFullPathName() }));

    editor.filesDropped ({ notes.getFullPathName(), preset.getFullPathName() }, 10, 10);
    EXPECT_TRUE (pumpUntil ([&] { return manager->getNumPresets() == presetsBefore + 1; }));
    // Pumped once more before counting again, so a second import still waiting in the queue would
    // show up.
    ASSERT_TRUE (pumpPostedCalls());
    const int count = manager->getNumPresets();
    EXPECT_EQ (count, presetsBefore + 1);
    folder.deleteRecursively();

    // The dropped preset is selected, in its place in the list (after the factory presets arrived, not always
    // the last one).
    cmn::PresetInfo info;
    ASSERT_TRUE (manager->findPresetByUid (t.processor.getCurrentPresetUid(), info));
    EXPECT_EQ (t.processor.getCurrentPresetUid(), juce::String ("dropped-uid"));
    // itemId counts from 1: the first preset has no previous one, and the one whose id equals the
    // count has no next one.
    EXPECT_EQ (editor.canSelectNextPreset(), info.itemId < count);
    EXPECT_EQ (editor.canSelectPreviousPreset(), info.itemId > 1);

    ASSERT_TRUE (manager->loadPreset (1));
    EXPECT_FALSE (editor.canSelectPreviousPreset());
    EXPECT_EQ (editor.canSelectNextPreset(), count > 1);

    // A current preset missing from the list has no neighbours, so neither step is offered.
    t.processor.setCurrentPresetUid ("not in the list");
    EXPECT_FALSE (editor.canSelectPreviousPreset());
    EXPECT_FALSE (editor.canSelectNextPreset());
}

TEST (PluginEditor, TakesAPresetDroppedWhereAnotherFileWasRefusedBefore)
{
    // Drops arrive through the window, as the desktop's drag and drop delivers them: first a file that is
    // not a preset, refused, then a preset at the same place.
    EditorUnderTest t (withoutControlPanel());
    auto& editor = *t.editor;
    editor.setVisible (true);
    // Gives the editor a native window, and with it the peer that drops are delivered to.
    editor.addToDesktop (0);
    auto* peer = editor.getPeer();
    ASSERT_NE (peer, nullptr);
    auto* manager = editor.getPresetManager();
    ASSERT_NE (manager, nullptr);
    ASSERT_TRUE (pumpPostedCalls());

    auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("orvix-drop-" + juce::Uuid().toDashedString());
    folder.createDirectory();
    const auto notes = folder.getChildFile ("notes.txt");
    notes.replaceWithText ("hello");
    const auto preset = folder.getChildFile ("Dropped.kvox_preset");
    const auto uid = juce::Uuid().toString();
    ASSERT_TRUE (manager->makePresetXml (uid, "Dropped")->writeTo (preset));

    // Both drags use the same point, since the test is about a second drop over a component that
    // has just refused one.
    const juce::Point<int> place (editor.getWidth() / 2, editor.getHeight() / 2);
    const juce::ComponentPeer::DragInfo refused { { notes.getFullPathName() }, {}, place };
    const juce::ComponentPeer::DragInfo wanted { { preset.getFullPathName() }, {}, place };
    EXPECT_FALSE (peer->handleDragMove (refused));
    EXPECT_FALSE (peer->handleDragDrop (refused));

    // A refusal remembered by the window for this spot would make this move fail as well.
    EXPECT_TRUE (peer->handleDragMove (wanted));
    EXPECT_TRUE (peer->handleDragDrop (wanted));
    // The import finishes later. The uid is new in each run, so a preset left by an earlier one
    // cannot satisfy the wait.
    EXPECT_TRUE (pumpUntil ([&] { return t.processor.getCurrentPresetUid() == uid; }));
    folder.deleteRecursively();
}
