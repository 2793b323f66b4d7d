/*
 * Derives a control's look from the view style: makeControlColours fills a set for one mouse
 * state, and getTextColour picks among its four text colours.
 */
#include "ControlColours.h"

namespace bdx
{
juce::Colour ControlColours::getTextColour (bool enabled, bool on, bool over) const
{
    if (! enabled)
        return textDisabled;
    if (on)
        return over ? textOn.brighter (0.25f) : textOn;
    return over ? textOver : text;
}

ControlColours makeControlColours (const ViewStyle& style, bool down, bool over)
{
    ControlColours c;
    c.faceTop = down ? style.faceDownTop : (over ? style.faceOverTop : style.faceTop);
    c.faceBottom = down ? style.faceDownBottom : (over ? style.faceOverBottom : style.faceBottom);

    const auto schemeText = style.getColourScheme().getTextColour();
    // withAlpha replaces the scheme colour's own alpha, so the four texts share one colour at
    // about 50, 75, 100 and 25 percent opacity.
    c.text = schemeText.withAlpha ((juce::uint8) 0x80);
    c.textOver = schemeText.withAlpha ((juce::uint8) 0xbf);
    c.textOn = schemeText.withAlpha ((juce::uint8) 0xff);
    c.textDisabled = schemeText.withAlpha ((juce::uint8) 0x40);

    c.fontHeight = style.fontHeight.load (std::memory_order_relaxed);
    // Scales with the text: a font height of 20 gives 1.2.
    c.edgeThickness = 0.06f * c.fontHeight;
    return c;
}
} // namespace bdx
