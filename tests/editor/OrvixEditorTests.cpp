/*
 * Tests the whole compressor editor as a processor makes it: its panels and sizes, the work a
 * plug-in does ahead of opening, the mix slider and the default look-and-feel. Tests open it with
 * openEditor and end it with closeEditor, which tells the processor before deleting. Sizes are
 * kept in the processor, so they pass from one editor to the next. The font scan, the driver's
 * loading and the default look-and-feel belong to the process, not to one editor, so the order of
 * steps matters in the tests that touch them.
 */
#include "PanelTestSupport.h"
#include "support/EditorFixture.h"
#include "support/MessagePump.h"

#include <compressor/OrvixProcessor.h>
#include <editor/OrvixCtrlPanel.h>
#include <editor/OrvixEditor.h>
#include <editor/OrvixPanel.h>
#include <editor/OrvixPanel_PlotPanel.h>
#include <framework/editor/FontScanAhead.h>
#include <framework/editor/OpenGLDriverAhead.h>
#include <framework/editor/PluginControlPanelFrame.h>

#include <gtest/gtest.h>

#include <memory>

using namespace orvix::test;

namespace
{
// The caller owns the result. It is null if the processor made no editor or one of another type,
// so tests assert on it first.
std::unique_ptr<OrvixEditor> openEditor (OrvixProcessor& processor)
{
    return std::unique_ptr<OrvixEditor> (dynamic_cast<OrvixEditor*> (processor.createEditorIfNeeded()));
}

// Tells the processor while the editor still exists, then deletes it. The caller's pointer ends up
// null and can take the next editor.
void closeEditor (OrvixProcessor& processor, std::unique_ptr<OrvixEditor>& editor)
{
    processor.editorBeingDeleted (editor.get());
    editor.reset();
}

/** A processor made as the given wrapper makes it. */
std::unique_ptr<OrvixProcessor> makeProcessorAs (juce::AudioProcessor::WrapperType wrapper)
{
    // JUCE reads this type while the processor is being constructed, so it has to be set before
    // that and cannot be changed on the finished object.
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<OrvixProcessor>();
    // Put back so that processors made later do not pass for this wrapper.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

} // namespace

TEST (OrvixEditor, ProcessorMakesTheCompressorEditorWithItsPanelsAtTheSavedSize)
{
    OrvixProcessor processor;
    // Set before opening, because the editor takes its size from the processor when it is made.
    processor.savedEditorWidth = 1200;
    processor.savedEditorHeight = 800;
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isInitialised());
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 800);
    EXPECT_NE (dynamic_cast<OrvixPanel*> (editor->getMainPanel()), nullptr);
    EXPECT_EQ (editor->getOrvixPanel(), editor->getMainPanel());
    EXPECT_NE (dynamic_cast<OrvixCtrlPanel*> (editor->getControlPanel()), nullptr);
    EXPECT_NE (dynamic_cast<cmn::PluginControlPanelFrame*> (editor->getControlPanelFrame()), nullptr);
    EXPECT_EQ (editor->getLogoImageId(), 1);
    closeEditor (processor, editor);
}

// The scan and the driver's loading are once per process, and no scan starts after an editor opened: this test
// needs a process of its own, as ctest gives each test.
TEST (OrvixEditor, OnlyAPlugInScansTheFontsAndLoadsTheOpenGLDriverAheadWhenItsHostPreparesIt)
{
    // A program's windows (or a test's) may make typefaces at any time, which JUCE's font list does not take
    // from two threads.
    for (const auto wrapper : { juce::AudioProcessor::wrapperType_Standalone, juce::AudioProcessor::wrapperType_Undefined })
    {
        auto processor = makeProcessorAs (wrapper);
        processor->prepareToPlay (48000.0, 512);
        processor->releaseResources();
    }
    EXPECT_FALSE (cmn::hasFontScanAheadStarted());
    cmn::waitForOpenGLDriverAhead(); // none under way: returns at once
    EXPECT_EQ (cmn::getKnownRasteriser(), cmn::KnownRasteriser::unknown);

    auto processor = makeProcessorAs (juce::AudioProcessor::wrapperType_VST3);
    // Gives the processor its stereo layout, rate and block size before it is prepared, as a host
    // does.
    processor->setPlayConfigDetails (2, 2, 48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    EXPECT_TRUE (cmn::hasFontScanAheadStarted());
    EXPECT_FALSE (cmn::startFontScanAhead());    // at most one per process
    EXPECT_FALSE (cmn::loadOpenGLDriverAhead()); // under way since the host prepared the plug-in
    // Loading runs in the background, so the rasteriser can be relied on to be known after this
    // wait and not before.
    cmn::waitForOpenGLDriverAhead();
    EXPECT_NE (cmn::getKnownRasteriser(), cmn::KnownRasteriser::unknown); // Mesa tells without a context

    auto editor = openEditor (*processor);
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->isInitialised());
    closeEditor (*processor, editor);
    processor->releaseResources();
}

TEST (OrvixEditor, FirstSizeFollowsThePrimaryDisplayAndTheLimitsHoldTheControlPanel)
{
    // A large display gives the preferred 1500 by 870. A smaller one gives its own size less 40
    // each way: 1280 - 40 = 1240 and 680 - 40 = 640.
    EXPECT_EQ (OrvixEditor::getFirstSize ({ 0, 0, 1920, 1040 }), juce::Point<int> (1500, 870));
    EXPECT_EQ (OrvixEditor::getFirstSize ({ 0, 0, 1280, 680 }), juce::Point<int> (1240, 640));

    OrvixProcessor processor;
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    // The virtual display is 1920 x 1080.
    EXPECT_EQ (editor->getWidth(), 1500);
    EXPECT_EQ (editor->getHeight(), 870);

    ASSERT_NE (editor->getControlPanel(), nullptr);
    EXPECT_EQ (editor->getControlPanel()->getWidth(), 834);
    EXPECT_EQ (editor->getControlPanel()->getHeight(), 212);
    int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    editor->getSizeLimits (minWidth, minHeight, maxWidth, maxHeight);
    // The rectangle merely carries the four limits so that one comparison covers them. The least
    // width of 954 leaves 120 beyond the control panel's 834.
    EXPECT_EQ (juce::Rectangle<int> (minWidth, minHeight, maxWidth, maxHeight), juce::Rectangle<int> (954, 600, 10000, 10000));
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The constrainer is what holds the limits while a window is being resized, so it must agree
    // with getSizeLimits.
    EXPECT_EQ (constrainer->getMinimumWidth(), 954);
    EXPECT_EQ (constrainer->getMinimumHeight(), 600);
    EXPECT_TRUE (editor->isResizable());

    // The size the user gave is the next editor's.
    editor->setSize (1100, 700);
    // The processor lives on between the two editors, so the new size has to be kept there.
    closeEditor (processor, editor);
    editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 1100);
    EXPECT_EQ (editor->getHeight(), 700);
    closeEditor (processor, editor);
}

TEST (OrvixEditor, MixSliderMovesDryWetAndFollowsIt)
{
    OrvixProcessor processor;
    auto editor = openEditor (processor);
    ASSERT_NE (editor, nullptr);
    auto* mix = editor->getStatusBar()->getSlider();
    ASSERT_NE (mix, nullptr);
    EXPECT_EQ (mix->captionColour, juce::Colour (0xbffcfcfc));
    auto& slider = mix->getSlider();
    EXPECT_EQ (slider.getTextValueSuffix(), "%");
    EXPECT_DOUBLE_EQ (slider.getMinimum(), 0.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 100.0);

    auto* dryWet = processor.params.getRawParameterValue ("dry_wet");
    // A synchronous notification runs the listeners inside this call, so the parameter can be read
    // on the next line without pumping messages.
    slider.setValue (40.0, juce::sendNotificationSync);
    EXPECT_NEAR (dryWet->load(), 40.0f, 1.0e-3f);
    EXPECT_TRUE (slider.getTextFromValue (slider.getValue()).endsWith ("%"));

    setPlain (processor, "dry_wet", 75.0f);
    // The other direction goes through the message loop, so the slider follows a little later.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (slider.getValue() - 75.0) < 1.0e-3; }));
    closeEditor (processor, editor);
}

TEST (OrvixEditor, EachEditorOwnsTheDefaultLookAndFeelWhileOpenAndTheSharedOneComesBack)
{
    // Fetched before an editor opens, to compare with the default after the editors have closed.
    auto* shared = cmn::PluginLookAndFeel::getInstance();
    struct Order
    {
        bool firstClosesFirst;
    };
    // Both closing orders are tried, since the default must come out right whichever editor goes
    // first.
    for (const auto order : { Order { true }, Order { false } })
    {
        SCOPED_TRACE (order.firstClosesFirst);
        // New processors for each round, so nothing carries over from the other closing order.
        OrvixProcessor first, second;
        auto a = openEditor (first);
        ASSERT_NE (a, nullptr);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &a->getLookAndFeel());
        EXPECT_NE (dynamic_cast<OrvixLookAndFeel*> (&a->getLookAndFeel()), nullptr);
        auto b = openEditor (second);
        ASSERT_NE (b, nullptr);
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &b->getLookAndFeel());
        EXPECT_NE (&a->getLookAndFeel(), &b->getLookAndFeel());

        if (order.firstClosesFirst)
        {
            closeEditor (first, a);
            // The first editor's look-and-feel was no longer the default, so closing it must leave
            // the second one's in place.
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), &b->getLookAndFeel());
            closeEditor (second, b);
        }
        else
        {
            // The framework made the shared one the default before the second editor took over.
            closeEditor (second, b);
            // The default goes back to the shared one and not to the first editor's, although that
            // editor is still open.
            EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
            closeEditor (first, a);
        }
        EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), shared);
        // Something drawn with the default now must not reach a deleted look-and-feel.
        juce::Label label ("probe", "text");
        juce::Image image (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (image);
        label.setSize (40, 20);
        // The label has no parent and no look-and-feel of its own, so painting it uses the current
        // default. Drawing into an image does this without a window.
        label.paintEntireComponent (g, false);
    }
}
