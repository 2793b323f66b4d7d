#include "support/EditorFixture.h"
#include "support/TestPluginEditor.h"

#include <framework/editor/SpectrumPanel.h>

#include <gtest/gtest.h>

using namespace orvix::test;

TEST (EditorLifecycle, ClosingRightAfterTheDrawerHidesIsSafe)
{
    ShellTestProcessor processor;
    {
        EditorWindow window (processor);
        auto* editor = dynamic_cast<TestPluginEditor*> (window.getEditor());
        ASSERT_NE (editor, nullptr);
        auto& drawer = editor->getMainMenuPanel();
        drawer.animate = false;
        drawer.showOrHide (true);
        drawer.showOrHide (false); // the editor re-lays itself out 250 ms later
        EXPECT_TRUE (window.close());
    }
    pumpFor (400);
}

TEST (EditorLifecycle, ClosingOneEditorLeavesAnotherEditorsDialogOpen)
{
    ShellTestProcessor processorA, processorB;
    juce::Component dialogA, dialogB; // outlive the editors that show them
    EditorWindow windowA (processorA, { 20, 20 });
    EditorWindow windowB (processorB, { 300, 60 });
    ASSERT_NE (windowA.getEditor(), nullptr);
    ASSERT_NE (windowB.getEditor(), nullptr);
    pumpFor (150); // both contexts up before one closes (see below)

    windowA.getEditor()->addAndMakeVisible (dialogA);
    windowB.getEditor()->addAndMakeVisible (dialogB);
    dialogB.enterModalState (false);
    dialogA.enterModalState (false); // A's is the newest

    EXPECT_TRUE (windowA.close());
    EXPECT_FALSE (dialogA.isCurrentlyModal());
    EXPECT_TRUE (dialogB.isCurrentlyModal());

    EXPECT_TRUE (windowB.close());
    EXPECT_FALSE (dialogB.isCurrentlyModal());
    pumpFor (20);
}

TEST (EditorLifecycle, OpensAndClosesWhileAudioRunsWithAnotherInstanceOpen)
{
    ShellTestProcessor processor, other;
    processor.analyserFlags = 35;
    other.analyserFlags = 35;
    // The closing editor shows the analyser display, so each close happens while the OpenGL thread reads the
    // analysers. (With GPU views in both editors, closes race inside Mesa's software driver on JUCE's shared
    // render thread now and then: see the note below.)
    processor.beforeInitialise = [] (TestPluginEditor& e) {
        e.mainPanelFactory = [] (cmn::PluginEditor& editor) { return std::make_unique<cmn::SpectrumPanel> (editor); };
    };
    AudioFeeder audio (processor);
    AudioFeeder otherAudio (other);
    EditorWindow otherWindow (other, { 500, 40 });

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        SCOPED_TRACE (cycle);
        EditorWindow window (processor);
        ASSERT_NE (window.getEditor(), nullptr);
        ASSERT_TRUE (audio.waitForBlocks (2));
        // Frames drawn before the close. Closing while JUCE's shared render thread is still bringing up this
        // editor's context, with another instance's context rendering, can crash inside Mesa's software driver.
        pumpFor (150);
        EXPECT_TRUE (window.close (2000));
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }
    EXPECT_TRUE (otherAudio.waitForBlocks (2));
    EXPECT_NE (other.getActiveEditor(), nullptr);
}
