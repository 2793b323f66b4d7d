/*
 * Paints the label's text afresh from the style and the public settings at each repaint, so a new
 * alpha, font scale or inset shows only once someone repaints the label.
 */
#include "LabelLookAndFeel.h"

#include "ControlColours.h"

namespace bdx
{
LabelLookAndFeel::LabelLookAndFeel (ViewStyle& s, juce::Label& l)
    : style (s), label (l)
{
}

void LabelLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& l)
{
    // The editor shows the text while it is being edited; drawing here too would show it twice.
    if (l.isBeingEdited())
        return;

    const auto c = makeControlColours (style, false, false);
    auto colour = l.isEnabled() ? c.textOver : c.textDisabled;
    // A colour alpha of 200 with factor 0.5 gives 100; the limit keeps other factors from wrapping
    // in the 8-bit cast.
    const auto scaledAlpha = juce::roundToInt ((float) colour.getAlpha() * alpha.load());
    colour = colour.withAlpha ((juce::uint8) juce::jlimit (0, 255, scaledAlpha));

    auto area = l.getLocalBounds().toFloat();
    area.removeFromTop (juce::jmin (area.getHeight(), topInset));
    area.removeFromBottom (juce::jmin (area.getHeight(), bottomInset));
    area.removeFromLeft (juce::jmin (area.getWidth(), leftInset));
    area.removeFromRight (juce::jmin (area.getWidth(), rightInset));

    g.setColour (colour);
    g.setFont (juce::Font (c.fontHeight * fontScale.load(), juce::Font::plain));
    g.drawText (l.getText(), area, l.getJustificationType(), true);
}
} // namespace bdx
