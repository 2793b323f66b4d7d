/*
 * Fills in the band colours, guards the choice of colour scheme and paints the face of a control.
 * The painting takes its colours and edge thickness from the caller's ControlColours; the style
 * adds only the corner radius, through its font height.
 */
#include "ViewStyle.h"

#include "ControlColours.h"

namespace bdx
{
ViewStyle::ViewStyle (float initialFontHeight)
    : fontHeight (initialFontHeight)
{
    for (auto argb : { 0xff4bff32u, 0xff3091e3u, 0xffc42fe4u, 0xfff51e1eu, 0xff561ef5u, 0xffc0ff14u, 0xff14baffu, 0xff14ffaeu,
                       0xff6bb55eu, 0xff5d8eb6u, 0xffa65cb7u, 0xffbf5454u, 0xff0b54bfu, 0xffa7c44fu, 0xff4fa2c4u, 0xff4fc49bu })
        bandColours.add (juce::Colour (argb));
}

void ViewStyle::setColourScheme (int index) noexcept
{
    jassert (index == 0 || index == 1);
    // The assertion stops debug builds only; this test keeps the stored index at 0 or 1 in release
    // builds too.
    if (index == 0 || index == 1)
        colourScheme.store (index, std::memory_order_relaxed);
}

void ViewStyle::drawControlFace (juce::Graphics& g, juce::Rectangle<float> area, const ControlColours& colours) const
{
    const auto t = colours.edgeThickness;
    const auto radius = 0.15f * fontHeight.load (std::memory_order_relaxed);

    if (colours.faceTop == colours.faceBottom)
        g.setColour (colours.faceTop);
    else
        g.setGradientFill (juce::ColourGradient::vertical (colours.faceTop, area.getY(), colours.faceBottom, area.getBottom()));

    // The face's fill was set before this save, so it stays set in g after the return, while the
    // clip and the edge colours are undone.
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                        juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()));
    g.fillRoundedRectangle (area, radius);

    if (t > 0.0f)
    {
        // Both edges are 2t shorter than the area, so the shifted pair still fits: with t = 1 and
        // a height of 20, the light edge covers 1 to 20 and the dark one, drawn last, 0 to 19.
        const auto edgeWidth = area.getWidth() - t;
        const auto edgeHeight = area.getHeight() - 2.0f * t;
        if (! colours.lightEdge.isTransparent())
        {
            g.setColour (colours.lightEdge);
            g.drawRoundedRectangle (area.getX() + 0.5f * t, area.getY() + 1.5f * t, edgeWidth, edgeHeight, radius, t);
        }
        if (! colours.darkEdge.isTransparent())
        {
            g.setColour (colours.darkEdge);
            g.drawRoundedRectangle (area.getX() + 0.5f * t, area.getY() + 0.5f * t, edgeWidth, edgeHeight, radius, t);
        }
    }
}
} // namespace bdx
