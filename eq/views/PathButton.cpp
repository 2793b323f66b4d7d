/*
 * Paints a button in layers: an optional background, an optional control face, then an icon path
 * in a colour chosen by the button's state. Setting the path data parses the icon once and keeps
 * its bounds; each paint maps those bounds onto the current button area, so the icon follows a
 * resize without being read again.
 */
#include "PathButton.h"

#include "ControlColours.h"

namespace bdx
{
PathButton::PathButton (const juce::String& name, ViewStyle& s)
    : juce::Button (name), style (s)
{
}

void PathButton::setPathData (const void* data, size_t size, juce::Colour colour)
{
    path.clear();
    // Loading appends to the path, so without the clear above a second icon would be drawn over
    // the first.
    path.loadPathFromData (data, size);
    pathBounds = path.isEmpty() ? juce::Rectangle<float>() : path.getBounds();
    restColour = colour;
    if (isVisible())
        repaint();
}

void PathButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    const bool enabled = isEnabled();
    const bool over = isHighlighted && enabled;
    // A button that is toggled on looks the same as one held down; a disabled one shows neither
    // state.
    const bool pressed = (isDown || getToggleState()) && enabled;

    if (backgroundColour.getAlpha() != 0)
        g.fillAll (backgroundColour);

    auto c = makeControlColours (style, pressed, over);
    if (! restColour.isTransparent())
        c.text = restColour;
    if (! onColour.isTransparent())
        c.textOn = onColour;

    const auto bounds = getLocalBounds().toFloat();
    if (drawFace)
        style.drawControlFace (g, bounds, c);

    if (path.isEmpty())
        return;

    // With the default insets a 60 by 24 button gets a centred 24 by 24 square and an icon of 16.8
    // by 16.8.
    const auto iconArea = stretchIcon ? bounds : bounds.withSizeKeepingCentre (juce::jmin (bounds.getWidth(), bounds.getHeight()), juce::jmin (bounds.getWidth(), bounds.getHeight()));

    juce::Colour colour;
    if (! enabled)
        colour = c.textDisabled;
    else if (! pressed)
        colour = over ? c.textOver : c.text;
    else
        colour = over ? c.textOn.brighter (0.25f) : c.textOn;

    const auto target = iconArea.withSizeKeepingCentre (iconArea.getWidth() * (1.0f - iconInsetX), iconArea.getHeight() * (1.0f - iconInsetY));
    // Three corner pairs fix the mapping, so width and height scale separately and the icon's own
    // proportions are not kept.
    const auto transform = juce::AffineTransform::fromTargetPoints (pathBounds.getTopLeft(), target.getTopLeft(), pathBounds.getTopRight(),
                                                                    target.getTopRight(), pathBounds.getBottomRight(), target.getBottomRight());
    g.setColour (colour);
    if (strokeIcon)
    {
        if (c.edgeThickness > 0.0f)
            g.strokePath (path, juce::PathStrokeType (c.edgeThickness), transform);
    }
    else
    {
        g.fillPath (path, transform);
    }
}
} // namespace bdx
