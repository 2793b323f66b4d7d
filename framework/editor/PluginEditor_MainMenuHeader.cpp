/*
 * Paints a coloured strip with the product logo at its left. The constructor fetches the logo
 * before it sets the size, because setSize() leads straight to resized(), which makes the scaled
 * copy that paint() draws.
 */
#include "PluginEditor_MainMenuHeader.h"

#include "ImageHelpers.h"
#include "PluginLookAndFeel.h"

#include <framework/processor/BinaryResources.h>

namespace cmn
{
PluginEditor::MainMenuHeader::MainMenuHeader (PluginEditor& editor)
    : logo (getSharedResourceImage (editor.getLogoImageId()))
{
    setSize (250, 60);
}

juce::Rectangle<int> PluginEditor::MainMenuHeader::getLogoArea() const
{
    if (! logo.isValid())
        return {};
    // At the initial 60 px height the logo is 30 high and starts at x = 15. At a height of 25 it
    // shrinks to 10 high at x = 5, still 30 wide.
    const int top = juce::jmin (getHeight(), 15);
    const int logoHeight = juce::jmin (getHeight() - top, 30);
    const int left = juce::jmin (getWidth(), logoHeight / 2);
    return { left, top, 30, logoHeight };
}

void PluginEditor::MainMenuHeader::resized()
{
    // Resampled here, once per size, from the full-size logo, so that painting only draws.
    const auto area = getLogoArea();
    if (area.isEmpty())
        scaledLogo = {};
    else if (scaledLogo.getWidth() != area.getWidth() || scaledLogo.getHeight() != area.getHeight())
        scaledLogo = resizeImageHighQuality (logo, area.getWidth(), area.getHeight());
}

void PluginEditor::MainMenuHeader::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->accentColour);
    if (scaledLogo.isValid())
        g.drawImage (scaledLogo, getLogoArea().toFloat());
}
} // namespace cmn
