#include "support/EditorFixture.h"
#include "support/TestPluginEditor.h"

#include <framework/editor/SpectrumPanel.h>

#include <gtest/gtest.h>

using namespace orvix::test;

namespace
{
/** Two instances, each editor showing a GPU view, as two plug-in windows of one host process. */
struct TwoInstances
{
    TwoInstances()
    {
        for (auto* p : { &first, &second })
        {
            p->analyserFlags = 35;
            p->beforeInitialise = [] (TestPluginEditor& e) {
                e.mainPanelFactory = [] (cmn::PluginEditor& editor) { return std::make_unique<cmn::SpectrumPanel> (editor); };
            };
        }
    }

    ShellTestProcessor first, second;
};
} // namespace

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

namespace
{
/** A main panel that notes, when it is deleted, whether it could still be painted. */
struct DeletionProbePanel : cmn::PluginPanel
{
    DeletionProbePanel (cmn::PluginEditor& owner, int& showingWhenDeleted)
        : cmn::PluginPanel (owner),
          showing (showingWhenDeleted)
    {
    }

    ~DeletionProbePanel() override { showing = isShowing() ? 1 : 0; }

    int& showing;
};
} // namespace

TEST (EditorLifecycle, PartsAreHiddenBeforeTheEditorDeletesThem)
{
    // Unregistering a view from the render manager may serve the message loop, and the OpenGL thread paints
    // the editor meanwhile: a part still shown while it is half deleted would be painted.
    int showingWhenDeleted = -1;
    ShellTestProcessor processor;
    processor.beforeInitialise = [&showingWhenDeleted] (TestPluginEditor& e) {
        e.mainPanelFactory = [&showingWhenDeleted] (cmn::PluginEditor& editor) { return std::make_unique<DeletionProbePanel> (editor, showingWhenDeleted); };
    };
    EditorWindow window (processor);
    ASSERT_NE (window.getEditor(), nullptr);
    ASSERT_TRUE (window.getEditor()->isShowing());

    EXPECT_TRUE (window.close());
    EXPECT_EQ (showingWhenDeleted, 0);
}

TEST (EditorLifecycle, ClosingOneEditorLeavesAnotherEditorsDialogOpen)
{
    ShellTestProcessor processorA, processorB;
    juce::Component dialogA, dialogB; // outlive the editors that show them
    EditorWindow windowA (processorA, { 20, 20 });
    EditorWindow windowB (processorB, { 300, 60 });
    ASSERT_NE (windowA.getEditor(), nullptr);
    ASSERT_NE (windowB.getEditor(), nullptr);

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
    // Both editors show the analyser display, so each close happens while the OpenGL thread reads the
    // analysers and draws the other instance's view.
    TwoInstances instances;
    auto& processor = instances.first;
    auto& other = instances.second;
    AudioFeeder audio (processor);
    AudioFeeder otherAudio (other);
    EditorWindow otherWindow (other, { 500, 40 });

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        SCOPED_TRACE (cycle);
        EditorWindow window (processor);
        ASSERT_NE (window.getEditor(), nullptr);
        ASSERT_TRUE (audio.waitForBlocks (2));
        pumpFor (10 * (cycle % 4)); // closed at varied points, from before its context is up to while it draws
        EXPECT_TRUE (window.close());
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
    }
    EXPECT_TRUE (otherAudio.waitForBlocks (2));
    EXPECT_NE (other.getActiveEditor(), nullptr);
}

// Two instances whose editors each draw a GPU view, closed in both orders and once while the other editor's
// context is still coming up (JUCE 7.0.5 shares one OpenGL thread between all contexts of the process).
TEST (EditorLifecycle, TwoEditorsWithGPUViewsCloseInEitherOrder)
{
    TwoInstances instances;
    enum Case
    {
        firstClosesWhileSecondComesUp,
        firstClosesWhileBothDraw,
        secondClosesWhileBothDraw,
        numCases
    };

    for (int cycle = 0; cycle < 6 * numCases; ++cycle)
    {
        const auto which = (Case) (cycle % numCases);
        SCOPED_TRACE (testing::Message() << "cycle " << cycle << ", case " << (int) which);
        auto windowA = std::make_unique<EditorWindow> (instances.first, juce::Point<int> { 20, 20 });
        ASSERT_NE (windowA->getEditor(), nullptr);
        if (which == firstClosesWhileSecondComesUp)
            pumpFor (40 + 7 * (cycle % 5)); // the first editor draws; the second is closed in on at varied points
        auto windowB = std::make_unique<EditorWindow> (instances.second, juce::Point<int> { 500, 40 });
        ASSERT_NE (windowB->getEditor(), nullptr);
        if (which != firstClosesWhileSecondComesUp)
            pumpFor (100); // both contexts up and drawing

        auto& closesFirst = which == secondClosesWhileBothDraw ? windowB : windowA;
        auto& closesLast = which == secondClosesWhileBothDraw ? windowA : windowB;
        EXPECT_TRUE (closesFirst->close());
        closesFirst.reset();
        pumpFor (5 * (cycle % 4));
        EXPECT_TRUE (closesLast->close());
        closesLast.reset();
    }
}
