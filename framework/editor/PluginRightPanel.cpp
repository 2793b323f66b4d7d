/*
 * Fills its area with the panel colour and keeps an icon button in the top right corner that hides
 * the panel without deleting it.
 */
#include "PluginRightPanel.h"

#include "ImageHelpers.h"
#include "PluginLookAndFeel.h"

namespace cmn
{
PluginRightPanel::PluginRightPanel (PluginEditor& owner)
    : editor (&owner),
      closeButton (createIconButton (closeIconId, 1.0f))
{
    closeButton->onClick = [this] { setVisible (false); };
    addAndMakeVisible (*closeButton);
    setOpaque (true);
    setSize (250, 250);
}

PluginRightPanel::~PluginRightPanel() = default;

void PluginRightPanel::paint (juce::Graphics& g)
{
    g.fillAll (PluginLookAndFeel::getInstance()->panelColour);
}

void PluginRightPanel::resized()
{
    if (closeButton->getEdgeIndent() != 7)
        closeButton->setEdgeIndent (7);
    // At the initial width of 250 the button spans x 222 to 248.
    closeButton->setBounds (getWidth() - 28, 2, 26, 26);
}
} // namespace cmn
