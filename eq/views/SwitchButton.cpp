/*
 * Draws a button split into two halves, where a click moves the selection from one to the other.
 * The base class's toggle state holds the choice: off selects the left half, on the right. Each
 * repaint reads that state, paints the faces if they are wanted, then writes the texts over them.
 */
#include "SwitchButton.h"

#include "ControlColours.h"

namespace bdx
{
SwitchButton::SwitchButton (const juce::StringArray& texts, ViewStyle& s)
    : juce::Button ({}), style (s), segments (texts)
{
    setOpaque (false);
    setClickingTogglesState (true);
}

void SwitchButton::paintButton (juce::Graphics& g, bool isHighlighted, bool)
{
    const bool enabled = isEnabled();
    const bool over = isHighlighted && enabled;
    const bool toggled = getToggleState();
    const int width = getWidth(), height = getHeight();
    // An odd width gives its spare pixel to the right half: 101 splits into 50 and 51.
    const int half = juce::jmin (width, width / 2);

    if (backgroundColour.getAlpha() != 0)
        g.fillAll (backgroundColour);

    const auto off = makeControlColours (style, false, over);
    // The text overrides go into on alone, because both segments take their text colour from it.
    auto on = makeControlColours (style, true, over);
    if (! offTextColour.isTransparent())
        on.text = offTextColour;
    if (! onTextColour.isTransparent())
        on.textOn = onTextColour;

    if (drawFaces)
    {
        style.drawControlFace (g, juce::Rectangle<int> (0, 0, half, height).toFloat(), toggled ? off : on);
        style.drawControlFace (g, juce::Rectangle<int> (half, 0, width - half, height).toFloat(), toggled ? on : off);
        // This strip covers the left face's right border, so the seam is dark while the right half
        // is pressed and light otherwise.
        const auto s = juce::jmin ((float) half, off.edgeThickness);
        g.setColour (toggled ? off.darkEdge : off.lightEdge);
        g.fillRect (juce::Rectangle<float> ((float) half - s, 0.0f, s, (float) height));
    }

    if (segments.isEmpty())
        return;

    constexpr float selectedScale = 1.15f;
    g.setFont (juce::Font (off.fontHeight * (toggled ? 1.0f : selectedScale), juce::Font::plain));
    g.setColour (on.getTextColour (enabled, ! toggled, over));
    g.drawText (segments[0], 0, 0, half, height, juce::Justification::centred, true);

    if (segments.size() > 1)
    {
        g.setFont (juce::Font (off.fontHeight * (toggled ? selectedScale : 1.0f), juce::Font::plain));
        g.setColour (on.getTextColour (enabled, toggled, over));
        g.drawText (segments[1], half, 0, width - half, height, juce::Justification::centred, true);
    }
}
} // namespace bdx
