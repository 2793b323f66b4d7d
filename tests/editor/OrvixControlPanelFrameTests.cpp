/*
 * Tests the four view toggles in the control panel's frame and the bit mask they share with the
 * plot host. The frame takes its starting state from the host, and a click on an enabled toggle
 * sends the whole new mask back, which HostEditor stores and logs in order. FrameFixture therefore
 * settles the mask, easy mode and collapsed state before it makes the frame. Tests then click
 * through the window or read bounds and colours from the toggles.
 */
#include "PanelTestSupport.h"

#include <editor/OrvixControlPanelFrame.h>
#include <editor/PlotViewHost.h>

#include <gtest/gtest.h>

using namespace orvix::test;

namespace
{
/** The test editor as a plot host: it shows what it is told and records each change. */
class HostEditor : public PanelTestEditor, public PlotViewHost
{
public:
    using PanelTestEditor::PanelTestEditor;

    int getShownViews() override { return shown; }
    void setShownViews (int mask) override
    {
        // Stored as well as logged, so that a later getShownViews() answers with the mask sent
        // last.
        shown = mask;
        sent.add (mask);
    }

    int shown = 0;
    juce::Array<int> sent;
};

struct FrameFixture
{
    explicit FrameFixture (int shownViews, bool easyMode = false, bool collapsed = false)
    {
        if (easyMode)
            processor.params.getParameter ("easy_power")->setValueNotifyingHost (1.0f);
        processor.ctrlPanelCollapsed = collapsed;
        editor = std::make_unique<HostEditor> (processor);
        // Must come before the frame is made, since the toggles take their starting state from it.
        editor->shown = shownViews;
        auto made = std::make_unique<OrvixControlPanelFrame> (*editor, nullptr);
        frame = made.get();
        // A collapsed frame keeps the size it gave itself, which the layout test checks.
        if (! collapsed)
            made->setSize (600, 60); // as wide as a control panel would make it
        const auto size = made->getBounds().withZeroOrigin();
        window.show (std::move (made), size);
    }
    ~FrameFixture()
    {
        // The frame was built on a reference to the editor, so the window lets go of it first. The
        // processor is told next, while the editor still exists.
        window.content = nullptr;
        processor.editorBeingDeleted (editor.get());
    }

    bool isOn (int viewId) const { return frame->getToggle (viewId)->getToggleState(); }
    void click (int viewId)
    {
        auto* toggle = frame->getToggle (viewId);
        // The toggle's bounds serve as window coordinates because the frame is shown at the
        // window's origin.
        window.click (toggle->getBounds().getCentre().toFloat());
    }

    // Declared before the editor, so it outlives the editor that was made on it.
    OrvixProcessor processor;
    std::unique_ptr<HostEditor> editor;
    GpuWindow window { 600, 200 };
    OrvixControlPanelFrame* frame = nullptr;
};
} // namespace

TEST (OrvixControlPanelFrame, TogglesStartFromTheShownViewsAndSendTheWholeMask)
{
    // 5 is 1 | 4, so the first and third toggles start on.
    FrameFixture f (5);
    EXPECT_TRUE (f.isOn (1));
    EXPECT_FALSE (f.isOn (2));
    EXPECT_TRUE (f.isOn (4));
    EXPECT_FALSE (f.isOn (8));
    EXPECT_EQ (f.frame->getToggle (8)->getButtonText(), "Knee");
    // The ids are single bits from 1 to 8; an id without a toggle gives null.
    EXPECT_EQ (f.frame->getToggle (16), nullptr);

    f.click (8); // 1 | 4 | 8
    f.click (1); // 4 | 8
    f.click (2); // 2 | 4 | 8
    f.click (4); // 2 | 8
    f.click (8); // 2
    EXPECT_EQ (f.editor->sent, juce::Array<int> ({ 13, 12, 14, 10, 2 }));
}

TEST (OrvixControlPanelFrame, OpenedInEasyModeTheKneeToggleIsDisabled)
{
    FrameFixture f (15, true);
    EXPECT_FALSE (f.frame->getToggle (8)->isEnabled());
    EXPECT_TRUE (f.frame->getToggle (1)->isEnabled());
    // A click on the disabled toggle must neither switch it off nor send a mask.
    f.click (8);
    EXPECT_TRUE (f.isOn (8));
    EXPECT_TRUE (f.editor->sent.isEmpty());
    f.click (1);
    // 15 without bit 1. Bit 8 stays in the mask although its toggle is disabled.
    EXPECT_EQ (f.editor->sent, juce::Array<int> ({ 14 }));

    FrameFixture full (15, false);
    EXPECT_TRUE (full.frame->getToggle (8)->isEnabled());
}

TEST (OrvixControlPanelFrame, CollapsedFrameStacksTheTogglesUnderTheHeader)
{
    FrameFixture f (15, false, true);
    const int tw = f.frame->getToggleWidth();
    EXPECT_EQ (f.frame->getHeight(), 164);
    // Four rows of 25 below the header's 40 make 140.
    EXPECT_EQ (f.frame->getCollapsedHeight(), 140);
    EXPECT_EQ (f.frame->getCollapsedWidth(), juce::jmax (120, tw + 20));
    // The toggles are centred in a width 4 less than the frame's, here and in the expanded row,
    // where 600 becomes 596.
    const int d = f.frame->getWidth() - 4;
    for (int i = 0; i < 4; ++i)
    {
        auto* toggle = f.frame->getToggle (1 << i);
        EXPECT_EQ (toggle->getBounds(), juce::Rectangle<int> ((d - tw) / 2, 40 + 25 * i, tw, 25));
    }
    // Neighbours join without a gap: the end toggles connect on one side, the inner ones on both.
    EXPECT_EQ (f.frame->getToggle (1)->getConnectedEdgeFlags(), juce::Button::ConnectedOnBottom);
    EXPECT_EQ (f.frame->getToggle (2)->getConnectedEdgeFlags(), juce::Button::ConnectedOnTop | juce::Button::ConnectedOnBottom);
    EXPECT_EQ (f.frame->getToggle (8)->getConnectedEdgeFlags(), juce::Button::ConnectedOnTop);

    // Expanded: one segmented row in the header strip.
    f.frame->setCollapsed (false);
    f.frame->setSize (600, 232);
    const int x0 = (596 - 4 * tw) / 2;
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (f.frame->getToggle (1 << i)->getBounds(), juce::Rectangle<int> (x0 + i * tw, 0, tw, 20));
    EXPECT_EQ (f.frame->getToggle (1)->getConnectedEdgeFlags(), juce::Button::ConnectedOnRight);
    EXPECT_EQ (f.frame->getToggle (8)->getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft);
}

TEST (OrvixControlPanelFrame, ToggleColoursFollowTheStateThroughTheirOwnLookAndFeel)
{
    struct Case
    {
        int viewId;
        juce::uint32 on, down, over;
    };
    const Case cases[] = {
        { 1, 0x803e82a6, 0x802c5c76, 0x8075a5bf },
        { 2, 0x80ffcc02, 0x80b69101, 0x80ffda4a },
        { 4, 0x80f75555, 0x80b03c3c, 0x80f98585 },
        { 8, 0x80008080, 0x80005b5b, 0x8048a4a4 },
    };
    FrameFixture f (15);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.viewId);
        auto& toggle = *f.frame->getToggle (c.viewId);
        auto& lf = toggle.getOwnLookAndFeel();
        // With a look-and-feel of its own, a toggle can change colour without touching its
        // neighbours.
        EXPECT_EQ (&toggle.getLookAndFeel(), &lf);
        EXPECT_EQ (lf.getButtonColour(), juce::Colour (c.on));
        EXPECT_EQ (lf.getButtonDownColour(), juce::Colour (c.down));
        EXPECT_EQ (lf.getButtonOverColour(), juce::Colour (c.over));
        EXPECT_EQ (lf.getButtonTextColour(), juce::Colour (0xa6fcfcfc));
        // Sends no notification, so the colours have to follow the state itself and not a click
        // handler.
        toggle.setToggleState (false, juce::dontSendNotification);
        EXPECT_EQ (lf.getButtonColour(), lf.buttonColour);
        EXPECT_EQ (lf.getButtonOverColour(), lf.buttonOverColour);
    }
}
