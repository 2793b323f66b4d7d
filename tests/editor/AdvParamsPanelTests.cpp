/*
 * Tests the knee slider panel on an editor with a real processor behind it: layout and painting at
 * two widths, the link from parameter to slider, and the link back from a mouse drag to the
 * parameter. Parameter changes reach the sliders through the message loop, so that test pumps
 * messages before it reads them.
 */
#include "PanelTestSupport.h"

#include <editor/AdvParamsPanel.h>

#include <gtest/gtest.h>

using namespace orvix::test;

TEST (AdvParamsPanel, SlidersStandInARowRightOfTheCaption)
{
    EditorOnProcessor e;
    AdvParamsPanel panel (*e.editor);

    panel.setBounds (0, 0, 1500, 36);
    // Each slider is 140 wide with a gap of 20, so the left edges step by 160; y is (36 - 24) / 2
    // = 6.
    EXPECT_EQ (panel.getDepthSlider().getBounds(), juce::Rectangle<int> (100, 6, 140, 24));
    EXPECT_EQ (panel.getSlopeSlider().getBounds(), juce::Rectangle<int> (260, 6, 140, 24));
    EXPECT_EQ (panel.getRangeSlider().getBounds(), juce::Rectangle<int> (420, 6, 140, 24));

    // Narrower than the caption box: the sliders get no width and the caption still draws.
    panel.setBounds (0, 0, 80, 36);
    for (auto* slider : { &panel.getDepthSlider(), &panel.getSlopeSlider(), &panel.getRangeSlider() })
        EXPECT_EQ (slider->getWidth(), 0);
    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    // Red, for example, blends to 23 + (116 - 23) * 64 / 255 = 46, which is 0x2e; the near match
    // allows for rounding.
    EXPECT_TRUE (GLTestHarness::isNear (image.getPixelAt (40, 0), juce::Colour (0xff2e353d))); // top line 0x40747175 over the bar colour
    EXPECT_EQ (image.getPixelAt (2, 30), juce::Colour (0xff17212b));
}

TEST (AdvParamsPanel, SlidersAreBoundToTheKneeParametersWithTheirTexts)
{
    EditorOnProcessor e;
    AdvParamsPanel panel (*e.editor);

    EXPECT_EQ (panel.getDepthSlider().getTooltip(), "Knee Depth");
    EXPECT_EQ (panel.getSlopeSlider().getTooltip(), "Knee Slope");
    EXPECT_EQ (panel.getRangeSlider().getTooltip(), "Knee Range");
    EXPECT_EQ (panel.getDepthSlider().getNameLabel().getText(), "Depth");
    EXPECT_TRUE (panel.getDepthSlider().isOpaque());

    // The setter takes a normalised value, hence the conversion from 12 dB.
    e.processor.params.getParameter ("knee_range")->setValueNotifyingHost (e.processor.params.getParameter ("knee_range")->convertTo0to1 (12.0f));
    pumpUntil ([&] { return panel.getRangeSlider().slider.getValue() == 12.0; });
    EXPECT_EQ (panel.getRangeSlider().getValueText (panel.getRangeSlider().slider), "+12 dB");
}

TEST (AdvParamsPanel, DraggingDepthSetsTheParameterInOneGesture)
{
    EditorOnProcessor e;
    GpuWindow window (600, 36);
    // The panel is built on the editor, so e is declared before the window and outlives it.
    window.show (std::make_unique<AdvParamsPanel> (*e.editor), { 0, 0, 600, 36 });
    auto& panel = static_cast<AdvParamsPanel&> (*window.content);
    GestureCounter gestures (*e.processor.params.getParameter ("knee_depth"));
    const auto before = e.plainValue ("knee_depth");

    // All three points lie on the depth slider, x 100 to 240; presses without a release between
    // them continue one drag.
    window.press ({ 110.0f, 18.0f });
    window.press ({ 180.0f, 18.0f });
    window.press ({ 230.0f, 18.0f });
    window.release ({ 230.0f, 18.0f });

    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_GT (gestures.changes, 0);
    EXPECT_GT (e.plainValue ("knee_depth"), before);
    EXPECT_NEAR (e.plainValue ("knee_depth"), panel.getDepthSlider().slider.getValue(), 1.0e-3);
}
