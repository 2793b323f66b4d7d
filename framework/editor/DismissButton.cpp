/*
 * Draws a small cross over a flat background and, after a click, puts the button back to its
 * normal look. The cross is built once in a unit square and fitted on each paint into a square
 * taken from the button's height.
 */
#include "DismissButton.h"

#include "PluginLookAndFeel.h"

namespace cmn
{
DismissButton::DismissButton()
    : juce::Button ("dismiss_btn")
{
    cross.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.15f);
    cross.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, 0.15f);
}

void DismissButton::clicked()
{
    // The click usually closes the owner; the button must not stay highlighted should it be shown again.
    setState (juce::Button::buttonNormal);
    repaint();
}

void DismissButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto background = shouldDrawButtonAsHighlighted ? PluginLookAndFeel::getInstance()->frameOverColour : PluginLookAndFeel::getInstance()->frameColour;
    auto crossColour = shouldDrawButtonAsHighlighted ? PluginLookAndFeel::getInstance()->textColour : PluginLookAndFeel::getInstance()->iconColour;

    g.fillAll (background);

    if (! isEnabled() || shouldDrawButtonAsDown)
        crossColour = crossColour.withAlpha (juce::jlimit (0.0f, 1.0f, dimmedAlpha));

    // The cross takes the middle 40% of the height and is centred across the width: a 40 by 22
    // button gives a square of 8.8 at x = 9 + 6.6 = 15.6, y = 6.6.
    const auto h = (float) getHeight();
    const auto inset = 0.3f * h;
    const auto size = juce::jmax (0.0f, h - 0.6f * h);
    const juce::Rectangle<float> area ((float) (getWidth() - getHeight()) / 2.0f + inset, inset, size, size);

    if (g.getClipBounds().isEmpty() || cross.isEmpty() || area.isEmpty())
        return;

    g.setColour (crossColour);
    g.fillPath (cross, cross.getTransformToScaleToFit (area, true, juce::Justification::centred));
}
} // namespace cmn
