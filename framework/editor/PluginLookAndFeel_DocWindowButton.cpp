/*
 * Paints a title-bar button as a flat fill with a centred symbol, looking its colours up in the
 * window's look-and-feel at each paint.
 */
#include "PluginLookAndFeel_DocWindowButton.h"

#include "PluginLookAndFeel.h"

namespace cmn
{
PluginLookAndFeel_DocWindowButton::PluginLookAndFeel_DocWindowButton (int type, const juce::String& name, juce::Colour c,
                                                                      const juce::Path& normal, const juce::Path& toggled)
    : juce::Button (name), buttonType (type), colour (c), normalShape (normal), toggledShape (toggled)
{
}

void PluginLookAndFeel_DocWindowButton::paintButton (juce::Graphics& g, bool isHighlighted, bool isDown)
{
    juce::Colour background (0xff808080);
    auto symbol = colour;

    // Without a ResizableWindow parent, or under another look-and-feel, lf is null: the grey fill
    // and the constructor's colour stay, hovered or not.
    auto* window = findParentComponentOfClass<juce::ResizableWindow>();
    if (auto* lf = window != nullptr ? dynamic_cast<PluginLookAndFeel*> (&window->getLookAndFeel()) : nullptr)
    {
        if (isHighlighted)
        {
            background = buttonType == juce::DocumentWindow::closeButton ? lf->warningColour : lf->frameOverColour;
            symbol = lf->textColour;
        }
        else
        {
            background = lf->frameColour;
            symbol = lf->iconColour;
        }
    }

    g.fillAll (background);

    // Replaces the symbol's alpha with 60 %; the background stays as it is.
    if (! isEnabled() || isDown)
        symbol = symbol.withAlpha ((juce::uint8) 0x99);
    g.setColour (symbol);

    const auto side = (float) getHeight();
    // A button 30 px high loses 9 px per side, leaving a centred 12 px square whatever its width;
    // the shape keeps its proportions.
    const auto area = juce::Rectangle<float> (side, side).withCentre (getLocalBounds().toFloat().getCentre()).reduced (0.3f * side);
    const auto& shape = getToggleState() ? toggledShape : normalShape;
    g.fillPath (shape, shape.getTransformToScaleToFit (area, true));
}
} // namespace cmn
