/*
 * Draws a dismiss button into an image and compares single pixels with the colours expected when
 * it is normal, hovered or under a disabled parent. A last test clicks it through the message loop
 * and checks its callback count and final state.
 */
#include <framework/editor/DismissButton.h>

#include <gtest/gtest.h>

using namespace cmn;

namespace
{
juce::Colour blend (juce::Colour base, juce::Colour over, float alpha)
{
    return base.interpolatedWith (over, alpha);
}

// Compares red, green and blue separately and leaves alpha out; the wider tolerance of 40 is used
// for the cross's corner pixels.
void expectNear (juce::Colour expected, juce::Colour actual, int tolerance = 3)
{
    EXPECT_NEAR (expected.getRed(), actual.getRed(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (expected.getGreen(), actual.getGreen(), tolerance) << actual.toDisplayString (true);
    EXPECT_NEAR (expected.getBlue(), actual.getBlue(), tolerance) << actual.toDisplayString (true);
}
} // namespace

TEST (DismissButton, CrossFillsTheCentredSquareOfTwoFifthsOfTheHeight)
{
    DismissButton button;
    // A height of 30 gives a square of 30 * 2 / 5 = 12, centred at x = (100 - 12) / 2 = 44 and y =
    // (30 - 12) / 2 = 9.
    button.setSize (100, 30);
    EXPECT_EQ (button.getName(), "dismiss_btn");

    const auto image = button.createComponentSnapshot (button.getLocalBounds());
    const juce::Colour frame (0xff17212b), icon (0xff708499);
    // The cross spans the 12 x 12 square at (44, 9): its centre and corners are drawn, the outside is not.
    expectNear (icon, image.getPixelAt (50, 15));
    expectNear (icon, image.getPixelAt (45, 10), 40);
    expectNear (icon, image.getPixelAt (54, 20), 40);
    for (auto p : { juce::Point<int> (42, 15), juce::Point<int> (58, 15), juce::Point<int> (50, 7), juce::Point<int> (50, 22), juce::Point<int> (2, 2) })
        expectNear (frame, image.getPixelAt (p.x, p.y));
}

TEST (DismissButton, StatesChangeBackgroundAndCrossColour)
{
    juce::Component parent;
    DismissButton button;
    parent.addAndMakeVisible (button);
    button.setSize (100, 30);

    const juce::Colour frame (0xff17212b), frameOver (0xff2c3847), icon (0xff708499), text (0xfffcfcfc);
    button.setState (juce::Button::buttonOver);
    auto image = button.createComponentSnapshot (button.getLocalBounds());
    expectNear (frameOver, image.getPixelAt (2, 2));
    expectNear (text, image.getPixelAt (50, 15));

    button.setState (juce::Button::buttonNormal);
    parent.setEnabled (false); // a disabled parent dims the cross to alpha 153
    image = button.createComponentSnapshot (button.getLocalBounds());
    expectNear (frame, image.getPixelAt (2, 2));
    // 153 / 255 is 0.6, so red, for example, goes from 23 in the frame towards 112 in the icon and
    // ends near 76.
    expectNear (blend (frame, icon, 153.0f / 255.0f), image.getPixelAt (50, 15));
}

TEST (DismissButton, ClickLeavesTheButtonInItsNormalState)
{
    DismissButton button;
    button.setSize (40, 22);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    // Starting from the hovered state makes the return to normal a real change.
    button.setState (juce::Button::buttonOver);
    button.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal);
}
