/*
 * Drives a control panel and its frame inside a real editor window and checks scaling, collapsing,
 * dragging, long presses, painting and the about dialog. A test processor makes an editor, the
 * editor makes a panel that counts its context menu requests, and the fixture's open() picks the
 * three objects out of the window. Mouse input is synthetic: eventFor() builds an event that is
 * handed straight to a component's handler. The collapsed flag and the frame position live in the
 * processor, so a test can set them before open() or read them back afterwards. Button clicks,
 * timers and closing need the message loop pumped before their effect shows.
 */
#include "EditorTestProcessor.h"
#include "support/EditorFixture.h"

#include <framework/editor/FullClientDialog.h>
#include <framework/editor/ParamRotaryKnob.h>
#include <framework/editor/PluginAboutBox.h>
#include <framework/editor/PluginControlPanel.h>
#include <framework/editor/PluginControlPanelFrame.h>

#include <gtest/gtest.h>

using namespace cmn;
using namespace orvix::test;

namespace
{
/** A product panel: one knob placed by fractions, one control without a skin; counts its context menus. */
class TestControlPanel : public PluginControlPanel
{
public:
    TestControlPanel (PluginEditor& owner, PluginProcessor& p)
        : PluginControlPanel (owner, 0.4f), processor (p) {}

    bool initialise() override
    {
        // The four fractions are x, y, width and height relative to the panel, so the knob follows
        // the panel's size.
        knob = addControl (new ParamRotaryKnob (&processor, *processor.params.getParameter (EditorTestIds::threshold),
                                                new ControlImageStrip (6, { 0.1, 0.2, 0.25, 0.5 }, { 0, 0, 140, 140 })));
        plain = addControl (new ParamControlBase (&processor, nullptr));
        // JUCE calls resized() by itself only when the size changes, so controls added to a panel
        // that already has its size need this call to be placed.
        resized();
        return true;
    }
    // Counting in place of opening a menu lets the tests tell one request from two.
    void showContextMenu() override { ++contextMenus; }

    PluginProcessor& processor;
    ParamControlBase* knob = nullptr;
    ParamControlBase* plain = nullptr;
    int contextMenus = 0;
};

class PanelTestEditor : public PluginEditor
{
public:
    explicit PanelTestEditor (PluginProcessor& p)
        : PluginEditor (p) { setSize (1100, 700); }
    std::unique_ptr<juce::Component> createControlPanel() override { return std::make_unique<TestControlPanel> (*this, getProcessor()); }
    // The frame is the editor's default one.
};

class PanelTestProcessor : public EditorTestProcessor
{
public:
    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override
    {
        auto* editor = new PanelTestEditor (*this);
        // A virtual call made from the base class constructor would not reach this editor's
        // createControlPanel(), so initialise() runs on the finished object.
        editor->initialise();
        return editor;
    }
};

// Builds an event whose drag offset is now - down, both in the coordinates of c. Press time and
// event time are the same, so the event itself reports a press of zero length.
juce::MouseEvent eventFor (juce::Component& c, juce::Point<float> down, juce::Point<float> now, juce::ModifierKeys mods, int clicks = 1)
{
    const auto time = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), now, mods, juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, time, down, time, clicks, false);
}

const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);

class ControlPanelTest : public ::testing::Test
{
protected:
    // A separate call and not SetUp(), because some tests must change the processor or the touch
    // override before the editor exists. It returns void because the ASSERT macros need that.
    void open()
    {
        window = std::make_unique<EditorWindow> (processor);
        editor = dynamic_cast<PanelTestEditor*> (window->getEditor());
        ASSERT_NE (editor, nullptr);
        panel = dynamic_cast<TestControlPanel*> (editor->getControlPanel());
        frame = dynamic_cast<PluginControlPanelFrame*> (editor->getControlPanelFrame());
        ASSERT_NE (panel, nullptr);
        ASSERT_NE (frame, nullptr);
    }
    // The override outlives the fixture object, so it is cleared here to keep a touch test from
    // changing the tests that run after it.
    void TearDown() override { setTouchInputOverride (std::nullopt); }

    // Declared before the window so that it is destroyed after it: the editor in the window refers
    // to this processor.
    PanelTestProcessor processor;
    std::unique_ptr<EditorWindow> window;
    // These three point into the window's content and dangle once the window has closed.
    PanelTestEditor* editor = nullptr;
    TestControlPanel* panel = nullptr;
    PluginControlPanelFrame* frame = nullptr;
};
} // namespace

TEST (PluginControlPanelOverlay, SeasonalPictureOnlyInTheLastElevenDaysOfOctoberAndDecember)
{
    const struct
    {
        // Months count from 0 as in juce::Time, so 11 is December and 9 is October. Days 20 and 21
        // probe the first edge of the period, day 31 its last day.
        int month, day, id;
    } cases[] = { { 11, 21, 64031 }, { 11, 31, 64031 }, { 11, 20, 0 }, { 9, 21, 64032 }, { 9, 31, 64032 }, { 9, 20, 0 }, { 10, 1, 0 }, { 10, 25, 0 }, { 0, 25, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.month + 1) + "/" + juce::String (c.day));
        EXPECT_EQ (PluginControlPanel::getSeasonalOverlayId (juce::Time (2026, c.month, c.day, 12, 0, 0, 0, true)), c.id);
    }
}

TEST_F (ControlPanelTest, PanelTakesTheScaledBackgroundSizeAndPlacesControlsByFractions)
{
    open();
    // 2084 x 0.4 = 833.6 and 531 x 0.4 = 212.4, each rounded to the nearest pixel.
    EXPECT_EQ (panel->getWidth(), 834); // 2084 x 531 at 0.4
    EXPECT_EQ (panel->getHeight(), 212);
    // Across, 83.4 to 291.9 becomes 83 to 292, which is 209 wide; down, 42.4 to 148.4 becomes 42
    // to 149, which is 107 high.
    EXPECT_EQ (panel->knob->getBounds(), juce::Rectangle<int> (83, 42, 209, 107)); // widened to whole pixels
    // Without an image strip there are no fractions to place it by, so it keeps empty bounds.
    EXPECT_EQ (panel->plain->getBounds(), juce::Rectangle<int>());

    panel->setSize (400, 200);
    EXPECT_EQ (panel->knob->getBounds(), juce::Rectangle<int> (40, 40, 100, 100));
    // The frame still has the size made for the 834 x 212 panel: 4 px more in width, and a 20 px
    // title strip plus 4 px in height. Resizing the panel alone does not change it.
    EXPECT_EQ (frame->getWidth(), 838);
    EXPECT_EQ (frame->getHeight(), 20 + 212 + 4);
    EXPECT_EQ (panel->getPosition(), juce::Point<int> (0, 20));
}

TEST_F (ControlPanelTest, CollapsingKeepsTheRightEdgeAndStoresTheFlag)
{
    open();
    editor->getProcessor().ctrlPanelX = 0.5f;
    editor->getProcessor().ctrlPanelY = 0.5f;
    editor->updateControlPanelPosition();
    const auto right = frame->getRight();
    const auto y = frame->getY();
    EXPECT_EQ (frame->getCollapseButton().getCurrentText(), "Collapse");

    // triggerClick() only posts the click, so the collapse happens while the loop is pumped.
    frame->getCollapseButton().triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return frame->isCollapsed(); }));
    EXPECT_TRUE (processor.ctrlPanelCollapsed.load());
    EXPECT_FALSE (panel->isVisible());
    EXPECT_EQ (frame->getRight(), right);
    EXPECT_EQ (frame->getY(), y);
    // The title strip of 20, a logo area of 100 and the border of 4.
    EXPECT_EQ (frame->getHeight(), 124);
    EXPECT_EQ (frame->getWidth(), juce::jmax (124, frame->getCollapseButton().getBestWidth (20) + 40));
    EXPECT_EQ (frame->getCollapseButton().getCurrentText(), "Expand");
    // The stored position follows the new centre.
    EXPECT_NEAR (processor.ctrlPanelX.load(), editor->getControlPanelRelativePosition (frame->localPointToGlobal (frame->getLocalBounds().getCentre())).x, 0.01f);

    frame->mouseDoubleClick (eventFor (*frame, {}, {}, leftButton, 2));
    EXPECT_FALSE (frame->isCollapsed());
    EXPECT_TRUE (panel->isVisible());
    EXPECT_FALSE (processor.ctrlPanelCollapsed.load());

    // A double-click on the panel inside goes to the frame.
    panel->mouseDoubleClick (eventFor (*panel, {}, {}, leftButton, 2));
    EXPECT_TRUE (frame->isCollapsed());
}

TEST_F (ControlPanelTest, CtrlUpCollapsesAndCtrlDownExpands)
{
    open();
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (frame->isCollapsed());
    // An already collapsed frame leaves the key unconsumed, so it can travel on to whoever else
    // handles it.
    EXPECT_FALSE (editor->keyPressed (juce::KeyPress (juce::KeyPress::upKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_TRUE (editor->keyPressed (juce::KeyPress (juce::KeyPress::downKey, juce::ModifierKeys::ctrlModifier, 0)));
    EXPECT_FALSE (frame->isCollapsed());
}

TEST_F (ControlPanelTest, LeftDragMovesTheFrameAndRightDragMovesNothing)
{
    open();
    editor->getProcessor().ctrlPanelX = 0.5f;
    editor->getProcessor().ctrlPanelY = 0.5f;
    editor->updateControlPanelPosition();
    const auto start = frame->getPosition();

    // The casts give both entries the one type a braced list needs, and the same steps then run on
    // the frame and on the panel.
    for (auto* target : { static_cast<juce::Component*> (frame), static_cast<juce::Component*> (panel) })
    {
        target->mouseDown (eventFor (*target, { 50, 50 }, { 50, 50 }, rightButton));
        target->mouseDrag (eventFor (*target, { 50, 50 }, { 10, 10 }, rightButton));
        EXPECT_EQ (frame->getPosition(), start);
    }
    EXPECT_EQ (panel->contextMenus, 1); // the right press on the panel

    panel->mouseDown (eventFor (*panel, { 50, 50 }, { 50, 50 }, leftButton));
    panel->mouseDrag (eventFor (*panel, { 50, 50 }, { 20, 40 }, leftButton));
    EXPECT_EQ (frame->getPosition(), start + juce::Point<int> (-30, -10));
    EXPECT_EQ (panel->contextMenus, 1);

    // A host on a dense display scales the editor: the frame still stays under the mouse, moving as far as
    // the mouse does in the editor's own units (not two thirds of that at 1.5).
    editor->setScaleFactor (1.5f);
    for (auto* target : { static_cast<juce::Component*> (frame), static_cast<juce::Component*> (panel) })
    {
        // Measured afresh for each target, because the frame stays where the previous drag left
        // it.
        const auto before = frame->getPosition();
        target->mouseDown (eventFor (*target, { 50, 50 }, { 50, 50 }, leftButton));
        target->mouseDrag (eventFor (*target, { 50, 50 }, { 20, 40 }, leftButton));
        const auto moved = frame->getPosition() - before;
        // One pixel of tolerance covers rounding between scaled screen points and whole editor
        // units.
        EXPECT_NEAR (moved.x, -30, 1) << moved.toString();
        EXPECT_NEAR (moved.y, -10, 1) << moved.toString();
    }
}

TEST_F (ControlPanelTest, SavedCollapsedStateOpensCollapsedWithoutFocusingTheHiddenPanel)
{
    processor.ctrlPanelCollapsed = true;
    open();
    EXPECT_TRUE (frame->isCollapsed());
    EXPECT_FALSE (panel->isVisible());
    EXPECT_EQ (frame->getHeight(), 124);
    ASSERT_TRUE (pumpPastTimers (1000)); // the frame's deferred focus has had its turn
    // The true argument counts the panel's child controls too.
    EXPECT_FALSE (panel->hasKeyboardFocus (true));
}

TEST_F (ControlPanelTest, TouchPressHeldOpensTheContextMenuOnceAndAMoveCancelsIt)
{
    setTouchInputOverride (true);
    open();
    panel->mouseDown (eventFor (*panel, { 100, 100 }, { 100, 100 }, leftButton));
    EXPECT_EQ (panel->contextMenus, 0);
    EXPECT_TRUE (pumpUntil ([&] { return panel->contextMenus == 1; }));
    panel->mouseUp (eventFor (*panel, { 100, 100 }, { 100, 100 }, {}));

    panel->mouseDown (eventFor (*panel, { 100, 100 }, { 100, 100 }, leftButton));
    // A move of 6 px is enough to call off the pending long press.
    panel->mouseDrag (eventFor (*panel, { 100, 100 }, { 106, 100 }, leftButton));
    ASSERT_TRUE (pumpPastTimers (cmn::PluginControlPanel::longPressMs)); // the long press would have fired by then
    EXPECT_EQ (panel->contextMenus, 1);
}

TEST_F (ControlPanelTest, NarrowFrameShrinksTheCollapseButton)
{
    open();
    frame->setSize (50, 124);
    // The width is what remains after 20 px: 50 - 20 = 30. At 15 px that would be negative, so it
    // stops at 0.
    EXPECT_EQ (frame->getCollapseButton().getBounds(), juce::Rectangle<int> (0, 0, 30, 20));
    frame->setSize (15, 124);
    EXPECT_EQ (frame->getCollapseButton().getWidth(), 0);
}

TEST_F (ControlPanelTest, FramePaintsTitleStripAndTheLogoWhenCollapsed)
{
    open();
    const auto strip = juce::Colour (0xff17212b).brighter (0.1f);
    auto image = frame->createComponentSnapshot (frame->getLocalBounds());
    // This is x = 838 / 2 - 200 = 219, halfway down the 20 px strip. The point has to stay clear
    // of the title text and the button.
    EXPECT_EQ (image.getPixelAt (frame->getWidth() / 2 - 200, 10), strip);

    frame->setCollapsed (true);
    image = frame->createComponentSnapshot (frame->getLocalBounds());
    EXPECT_EQ (image.getPixelAt (2, 30), juce::Colour (0xff17212b));
    // The middle of the area without the 4 px border, 50 px below the title strip, which is the
    // centre of the 100 px logo area.
    const auto centre = image.getPixelAt ((frame->getWidth() - 4) / 2, 20 + 50);
    EXPECT_NE (centre, juce::Colour (0xff17212b)); // the logo
}

TEST_F (ControlPanelTest, AboutDialogOverTheEditorGoesWhenTheEditorCloses)
{
    open();
    auto dialog = FullClientDialog::show (editor, "About", std::make_unique<PluginAboutBox> (*editor), true, true, 0.25f);
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getBounds(), editor->getLocalBounds());
    EXPECT_EQ (dialog->getContent()->getLocalBounds(), juce::Rectangle<int> (400, 400));
    EXPECT_TRUE (panel->isCurrentlyBlockedByAnotherModalComponent());
    pumpFor (50); // painted once over the editor

    window->close();
    // This wait relies on show() returning a pointer that clears itself when the dialog is
    // deleted. It is also the one pointer still usable here, since editor, panel and frame went
    // with the window.
    EXPECT_TRUE (pumpUntil ([&] { return dialog == nullptr; }, 1000));
    // The modal count is global to the process; a leftover dialog would block input in later
    // tests.
    EXPECT_EQ (juce::Component::getNumCurrentlyModalComponents(), 0);
}
