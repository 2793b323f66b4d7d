/*
 * These tests build the side-chain panel on a real processor and a framework editor and check its
 * layout, its links to the parameters and its meter read-outs. The layout and binding tests use
 * the panel without a window, since bounds and synchronous notifications need none. The read-out
 * tests put it in a desktop window, where clicks pass through the peer and the meters run. Text
 * and bar counts change some time after their cause, so those tests poll with the message pump
 * instead of reading once.
 */
#include "PanelTestSupport.h"

#include <editor/SideChainPanel.h>

#include <gtest/gtest.h>

using namespace orvix::test;

namespace
{
/** Makes the program look like the standalone application while it lives. */
struct StandaloneScope
{
    // JUCE decides whether it runs standalone by testing createInstance for null, so the
    // function's address is what matters and its null result is not used here.
    static juce::JUCEApplicationBase* makeNothing() { return nullptr; }
    StandaloneScope() { juce::JUCEApplicationBase::createInstance = &makeNothing; }
    // Writes null, not a remembered value, so two of these scopes must not overlap: the inner one
    // would end the standalone state early.
    ~StandaloneScope() { juce::JUCEApplicationBase::createInstance = nullptr; }
};

// The link label stands for the end of the control column; its bottom edge moves with all rows
// above it.
int bottomOfRows (SideChainPanel::ControlsPanel& controls)
{
    return controls.getLinkLabel().getBottom();
}
} // namespace

TEST (SideChainPanel, ControlsMetersAndEqualiserShareThePanel)
{
    EditorOnProcessor e;
    SideChainPanel panel (*e.editor);
    panel.setBounds (0, 0, 1200, 300);

    // Controls take the left 140 pixels. Everything starts at y = 1, which leaves 299 of the 300
    // pixels of height.
    EXPECT_EQ (panel.getControlsPanel().getBounds(), juce::Rectangle<int> (0, 1, 140, 299));
    const auto& pre = panel.getSlot (SideChainPanel::preEqSlot);
    const auto& post = panel.getSlot (SideChainPanel::postEqSlot);
    const auto& gr = panel.getSlot (SideChainPanel::grSlot);
    ASSERT_TRUE (pre.meter != nullptr && post.meter != nullptr && gr.meter != nullptr);

    EXPECT_EQ (pre.textArea, juce::Rectangle<int> (140, 1, 28, 14));
    // Below the 14 pixel text strip the meter runs from 15 to 286, so another 14 pixels stay free
    // at the bottom.
    EXPECT_EQ (pre.meter->getBounds(), juce::Rectangle<int> (140, 15, 28, 271));
    EXPECT_EQ (gr.textArea, juce::Rectangle<int> (1172, 1, 28, 14));
    EXPECT_EQ (gr.meter->getBounds(), juce::Rectangle<int> (1172, 15, 28, 271));
    EXPECT_EQ (post.meter->getBounds(), juce::Rectangle<int> (1144, 15, 28, 271));
    ASSERT_NE (panel.getEqPanel(), nullptr);
    // The equaliser fills what the strips leave: 140 + 28 = 168 on the left, and 1200 - 2 * 28 =
    // 1144 on the right, hence a width of 976.
    EXPECT_EQ (panel.getEqPanel()->getBounds(), juce::Rectangle<int> (168, 1, 976, 299));

    // The meters take the equaliser's analyser range and the panel's background.
    EXPECT_FLOAT_EQ (pre.meter->rangeTopDb.load(), 0.0f);
    EXPECT_FLOAT_EQ (pre.meter->rangeBottomDb.load(), -72.0f);
    EXPECT_EQ (gr.meter->meterColour, juce::Colour (0xff141009));
    EXPECT_TRUE (gr.meter->isReversed());
}

TEST (SideChainPanel, ControlRowsInThePluginAndInTheStandaloneProgram)
{
    EditorOnProcessor e;
    {
        SideChainPanel panel (*e.editor);
        panel.setBounds (0, 0, 1200, 300);
        auto& controls = panel.getControlsPanel();
        ASSERT_NE (controls.getInputSwitch(), nullptr);
        EXPECT_EQ (controls.getInputSwitch()->getBounds(), juce::Rectangle<int> (8, 40, 124, 24));
        EXPECT_EQ (controls.getLevelSlider().getY(), 76);
        EXPECT_EQ (bottomOfRows (controls), 268);
        EXPECT_EQ (controls.getProcessingCombo().getNumItems(), 5);
        EXPECT_EQ (controls.getProcessingCombo().getItemText (4), "Side to Mid");
    }
    {
        // Must come before the panel, whose controls are built without the input switch in this
        // state. The rows below then move up by 36 pixels: 76 becomes 40 and 268 becomes 232.
        StandaloneScope standalone;
        SideChainPanel panel (*e.editor);
        panel.setBounds (0, 0, 1200, 300);
        auto& controls = panel.getControlsPanel();
        EXPECT_EQ (controls.getInputSwitch(), nullptr);
        EXPECT_EQ (controls.getLevelSlider().getY(), 40);
        EXPECT_EQ (bottomOfRows (controls), 232);
    }
}

TEST (SideChainPanel, ControlsAreBoundToTheSideChainParameters)
{
    EditorOnProcessor e;
    SideChainPanel panel (*e.editor);
    auto& controls = panel.getControlsPanel();

    // Synchronous notification makes the parameter change before the next line reads it, so no
    // message pump is needed.
    controls.getInputSwitch()->setToggleState (true, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (e.plainValue ("ext-side-chain"), 1.0f);
    // The zero-based item index equals the parameter's plain value.
    controls.getProcessingCombo().setSelectedItemIndex (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (e.plainValue ("sc_processing"), 3.0f);
    controls.getLevelSlider().slider.setValue (6.0, juce::sendNotificationSync);
    // The value passes through the normalised 0 to 1 range and back, so it is compared with a
    // tolerance.
    EXPECT_NEAR (e.plainValue ("sc_level"), 6.0f, 1.0e-3f);
    controls.getLinkSlider().slider.setValue (40.0, juce::sendNotificationSync);
    EXPECT_NEAR (e.plainValue ("sc_ch_link"), 40.0f, 1.0e-3f);

    // The audition button only toggles its own look.
    auto& audition = controls.getAuditionButton();
    EXPECT_FALSE (audition.getPath().isEmpty());
    // triggerClick() posts a message and returns, so the toggle state changes only once messages
    // are pumped.
    audition.triggerClick();
    pumpUntil ([&] { return audition.getToggleState(); });
    EXPECT_TRUE (audition.getToggleState());
}

TEST (SideChainPanel, ClickOnAReadoutStripSwitchesTheReadoutsOnAndOff)
{
    EditorOnProcessor e;
    GpuWindow window (1200, 300, { 100, 500 });
    // The panel sits at the window's origin, so click positions below are also panel coordinates.
    window.show (std::make_unique<SideChainPanel> (*e.editor), { 0, 0, 1200, 300 });
    auto& panel = static_cast<SideChainPanel&> (*window.content);

    window.click ({ 600.0f, 100.0f }); // on the equaliser: nothing
    EXPECT_FALSE (panel.areReadoutsOn());

    // Inside the gain-reduction text strip, which spans x 1172 to 1200 and y 1 to 15.
    window.click ({ 1180.0f, 8.0f });
    EXPECT_TRUE (panel.areReadoutsOn());
    // The processor is not prepared: its sources measure nothing yet. (The read-outs say -120 until a
    // meter's first update with its bars in place, which may come after the first read-out: with the
    // OpenGL context's start-up, seconds under the thread sanitizer on a loaded machine.)
    auto text = [&] (SideChainPanel::SlotIndex i) { return panel.getSlot (i).text; };
    EXPECT_TRUE (pumpUntil ([&] { return text (SideChainPanel::grSlot) == "0.0" && text (SideChainPanel::preEqSlot) == "-96.0"
                                         && text (SideChainPanel::postEqSlot) == "-96.0"; }))
        << text (SideChainPanel::grSlot) << " " << text (SideChainPanel::preEqSlot) << " " << text (SideChainPanel::postEqSlot);

    // This is the strip of the other side's meter, x 140 to 168. One switch serves the strips: a
    // click here turns off what the gain-reduction strip turned on, and clears the texts.
    window.click ({ 150.0f, 8.0f });
    EXPECT_FALSE (panel.areReadoutsOn());
    EXPECT_TRUE (panel.getSlot (SideChainPanel::grSlot).text.isEmpty());
    EXPECT_TRUE (panel.getSlot (SideChainPanel::preEqSlot).text.isEmpty());
}

TEST (SideChainPanel, GainReductionReadoutShowsTheLargestChannelReduction)
{
    EditorOnProcessor e;
    auto& gr = *e.processor.grMeter;
    gr.prepare (2, 48000.0);
    {
        // The meter's lock is held for both channel updates and released at the end of the block,
        // before the window exists and messages are pumped.
        const juce::ScopedLock sl (gr.getLock());
        gr.updateChannel (0, 0.01f, -2.0f, 0.0f, 0.0f, 0);
        gr.updateChannel (1, 0.01f, -6.2f, 0.0f, 0.0f, 0);
    }
    GpuWindow window (1200, 300, { 100, 500 });
    window.show (std::make_unique<SideChainPanel> (*e.editor), { 0, 0, 1200, 300 });
    auto& panel = static_cast<SideChainPanel&> (*window.content);
    const auto& slot = panel.getSlot (SideChainPanel::grSlot);
    // The panel has to pick up the two channels first; until the bars are in place the read-out
    // does not reflect the values set above.
    ASSERT_TRUE (pumpUntil ([&] { return slot.meter->getNumBars() == 2; }));

    window.click ({ 1180.0f, 8.0f });
    // The deeper of -2.0 and -6.2 is shown, neither their sum nor their mean.
    ASSERT_TRUE (pumpUntil ([&] { return slot.text == "-6.2"; })) << slot.text;
}
